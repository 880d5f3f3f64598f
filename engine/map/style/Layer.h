#pragma once

#include "map/style/Filter.h"
#include "map/style/Types.h"
#include "map/style/conversion/Convertible.h"
#include "map/util/Geometry.h"
#include "map/util/Immutable.h"
#include "map/util/Rapidjson.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace map::style {

class Layer;

/// Told when a layer's filter, visibility, zoom range or a property value changes.
class LayerObserver {
public:
    virtual ~LayerObserver() = default;
    virtual void onLayerChanged(Layer&) {}
};

/// The static description of one layer kind; its address identifies the kind.
struct LayerTypeInfo {
    enum class Requirement : uint32_t { Required = 0, NotRequired = 1 };
    enum class TileKind : uint8_t { Geometry = 0, NotRequired = 3 };

    const char* type;
    Requirement source;
    Requirement pass3d;  // not read here
    Requirement layout;
    Requirement crossTileIndex;  // not read here
    Requirement tileDependencies;  // not read here
    TileKind tileKind;
};

/// A property's current setting as the layer reports it.
struct StyleProperty {
    enum class Kind : uint8_t { Undefined, Constant, Expression, Transition };
    Kind kind = Kind::Undefined;
    FeatureValue value;
};

using JSONWriter = rapidjson::Writer<rapidjson::StringBuffer>;

/// A style layer: how the features of one source layer are drawn. Its state lives in an
/// implementation object that is replaced, never changed, on every change.
class Layer {
public:
    class Impl {
    public:
        Impl(std::string id_, std::string source_) : id(std::move(id_)), source(std::move(source_)) {}
        Impl(const Impl&) = default;
        Impl& operator=(const Impl&) = delete;
        virtual ~Impl() = default;

        /// Whether buckets built for this implementation could not serve the other.
        virtual bool hasLayoutDifference(const Impl& other) const = 0;
        /// Writes the kind's layout properties (part of the layout key).
        virtual void stringifyLayout(JSONWriter& writer) const = 0;
        virtual const LayerTypeInfo* getTypeInfo() const noexcept = 0;

        std::string id;
        std::string source;
        std::string sourceLayer;
        Filter filter;
        float minZoom = -std::numeric_limits<float>::infinity();
        float maxZoom = std::numeric_limits<float>::infinity();
        VisibilityType visibility = VisibilityType::Visible;
    };

    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    virtual ~Layer();

    std::string getID() const { return baseImpl->id; }
    std::string getSourceID() const { return baseImpl->source; }
    const std::string& getSourceLayer() const { return baseImpl->sourceLayer; }
    const Filter& getFilter() const { return baseImpl->filter; }
    VisibilityType getVisibility() const { return baseImpl->visibility; }
    float getMinZoom() const { return baseImpl->minZoom; }
    float getMaxZoom() const { return baseImpl->maxZoom; }
    const LayerTypeInfo* getTypeInfo() const noexcept { return baseImpl->getTypeInfo(); }
    const Immutable<Impl>& getImpl() const noexcept { return baseImpl; }

    void setObserver(LayerObserver* observer);

    void setSourceID(const std::string& source);
    void setSourceLayer(const std::string& sourceLayer);
    void setFilter(const Filter& filter);
    void setVisibility(VisibilityType visibility);
    void setMinZoom(float zoom);
    void setMaxZoom(float zoom);

    /// Sets a property of the kind, or one of the layer's own (visibility, zoom range, filter,
    /// source, source layer), by name.
    std::optional<conversion::Error> setProperty(const std::string& name,
                                                 const conversion::Convertible& value);

    /// The current value of a property of the kind; Undefined for a name the kind lacks.
    virtual StyleProperty getProperty(std::string_view name) const = 0;
    /// The layer as a generic value: id, type, source, filter, zoom range, visibility and the
    /// properties that are set.
    virtual FeatureValue serialize() const;
    /// A layer of the same kind under a new id, with its paint properties back at their
    /// defaults.
    virtual std::unique_ptr<Layer> cloneRef(const std::string& id) const = 0;

    /// A reference that no longer reaches the layer once it is destroyed.
    std::weak_ptr<Layer*> makeWeakPtr() const { return weakAnchor; }

protected:
    explicit Layer(Immutable<Impl> impl);

    virtual std::shared_ptr<Impl> mutableBaseImpl() const = 0;
    virtual std::optional<conversion::Error> setPropertyInternal(
        const std::string& name, const conversion::Convertible& value) = 0;

    /// Adds one property to the "paint" or "layout" object of a generic value being built.
    static void serializeProperty(FeatureValue& out, const StyleProperty& property,
                                  std::string_view name, bool isPaint);

    /// Publishes a changed copy; tells the observer when notify is set.
    void install(std::shared_ptr<Impl> impl, bool notify);

    Immutable<Impl> baseImpl;
    LayerObserver* observer;

private:
    std::shared_ptr<Layer*> weakAnchor;
};

/// Text that is equal for layers whose features are laid out alike.
std::string layoutKey(const Layer::Impl& impl);

}  // namespace map::style
