#pragma once

// The registry of the layer kinds this system draws; a type without a factory is refused.
// (Layouts, buckets and render layers join the factories with the tile renderer.)

#include "map/style/Layer.h"
#include "map/style/conversion/Convertible.h"

#include <map>
#include <memory>
#include <vector>

namespace map {

class LayerFactory {
public:
    virtual ~LayerFactory() = default;
    virtual const style::LayerTypeInfo* getTypeInfo() const noexcept = 0;
    /// A style layer with the id from the layer object, or null when the object is unusable.
    virtual std::unique_ptr<style::Layer> createLayer(
        const std::string& id, const style::conversion::Convertible& value) noexcept = 0;
};

class LayerManager {
public:
    virtual ~LayerManager() = default;
    virtual LayerFactory* getFactory(std::string_view type) const noexcept = 0;
    virtual LayerFactory* getFactory(const style::LayerTypeInfo* info) const noexcept = 0;

    /// The process-wide manager.
    static LayerManager* get() noexcept;

    std::unique_ptr<style::Layer> createLayer(const std::string& type, const std::string& id,
                                              const style::conversion::Convertible& value,
                                              style::conversion::Error& error) noexcept;
};

class LayerManagerDefault final : public LayerManager {
public:
    LayerManagerDefault();
    LayerFactory* getFactory(std::string_view type) const noexcept override;
    LayerFactory* getFactory(const style::LayerTypeInfo* info) const noexcept override;
    void addLayerType(std::unique_ptr<LayerFactory> factory);

private:
    std::vector<std::unique_ptr<LayerFactory>> factories;
    std::map<std::string, LayerFactory*, std::less<>> typeToFactory;
};

}  // namespace map
