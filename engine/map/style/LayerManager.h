#pragma once

// The registry of the layer kinds this system draws; a type without a factory is refused.
// Every kind-dependent creation goes through it: style layers, their render layers and
// the layouts that lay a tile's features into buckets.

#include "map/style/Layer.h"
#include "map/style/conversion/Convertible.h"
#include "map/render/RenderLayers.h"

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
    virtual std::unique_ptr<RenderLayer> createRenderLayer(
        Immutable<style::Layer::Impl> impl) noexcept = 0;
    /// No factory here makes buckets without a layout.
    virtual std::unique_ptr<Bucket> createBucket(const BucketParameters&, const LayerGroup&) noexcept {
        return nullptr;
    }
    virtual std::unique_ptr<Layout> createLayout(const LayoutParameters&,
                                                 std::unique_ptr<GeometryTileLayer>,
                                                 const LayerGroup&) noexcept {
        return nullptr;
    }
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
    /// These look the factory up by the kind's description: only kinds that
    /// createLayer accepted reach them.
    std::unique_ptr<Layout> createLayout(const LayoutParameters& parameters,
                                         std::unique_ptr<GeometryTileLayer> layer,
                                         const LayerGroup& group) noexcept;
    std::unique_ptr<Bucket> createBucket(const BucketParameters& parameters,
                                         const LayerGroup& group) noexcept;
    std::unique_ptr<RenderLayer> createRenderLayer(Immutable<style::Layer::Impl> impl) noexcept;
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
