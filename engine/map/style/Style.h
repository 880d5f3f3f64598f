#pragma once

#include "map/style/Layer.h"
#include "map/style/Observer.h"
#include "map/style/Source.h"
#include "map/util/Immutable.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map::style {

/// A loaded map style: its sources and its layers in drawing order.
class Style {
public:
    class Impl;

    explicit Style(float pixelRatio);
    ~Style();

    /// Loads a document; a defective one is reported through the log and the observer.
    void loadJSON(const std::string& json);
    /// The layers in drawing order; valid until the next successful load.
    std::vector<Layer*> getLayers();

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class Style::Impl : public SourceObserver, public LayerObserver {
public:
    Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() override;

    void loadJSON(const std::string& json);
    std::vector<Layer*> getLayers();

    /// Takes the source; throws std::runtime_error when its id is taken.
    void addSource(std::unique_ptr<Source> source);
    /// Takes the layer and inserts it before the layer named before (the end when absent);
    /// throws std::runtime_error when its source cannot feed it or its id is taken.
    Layer* addLayer(std::unique_ptr<Layer> layer,
                    const std::optional<std::string>& before = std::nullopt);

    void setObserver(Observer* observer_) { observer = observer_ ? observer_ : &nullObserver; }

    const std::string& getJSON() const { return json; }
    const std::string& getName() const { return name; }
    bool isLoaded() const { return loaded; }
    std::exception_ptr getLastError() const { return lastError; }
    const std::vector<std::unique_ptr<Source>>& getSources() const { return sources; }
    /// Snapshots: the sources' implementations sorted by id, the layers' in drawing order.
    Immutable<std::vector<Immutable<Source::Impl>>> getSourceImpls() const { return sourceImpls; }
    Immutable<std::vector<Immutable<Layer::Impl>>> getLayerImpls() const { return layerImpls; }

    void onSourceLoaded(Source& source) override;
    void onSourceChanged(Source& source) override;
    void onSourceError(Source& source, std::exception_ptr error) override;
    void onSourceChangedWithoutUpdate(Source& source) override;
    void onLayerChanged(Layer& layer) override;

private:
    void clear();
    void refreshSource(const Source& source);
    /// Checks a layer before it is added; throws std::runtime_error as addLayer does.
    void checkLayer(const Layer& layer) const;

    std::string json;
    std::string name;
    std::vector<std::unique_ptr<Source>> sources;
    Immutable<std::vector<Immutable<Source::Impl>>> sourceImpls;
    std::vector<std::unique_ptr<Layer>> layers;
    Immutable<std::vector<Immutable<Layer::Impl>>> layerImpls;
    Observer nullObserver;
    Observer* observer = &nullObserver;
    std::exception_ptr lastError;
    bool loaded = false;
};

}  // namespace map::style
