/*
 * Passes each creation request to the factory of the matching layer kind. Building a style layer
 * looks the factory up by type text and can fail with a message; layouts, buckets and render
 * layers are looked up by the address of the type info that the bucket parameters or the
 * implementation carry. The fill, line and background factories are registered once, when get
 * first builds the shared instance. For fill and line, a group's first layer decides between a
 * plain and a sorted layout.
 */
#include "map/style/LayerManager.h"

#include "map/render/RenderLayers.h"

#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"

#include <spdlog/spdlog.h>

namespace map {
namespace {

// The two overloads give both sort keys one name, so sortedOrNot can be written once for fill and
// line.
const style::PropertyValue<float>& sortKeyOf(const style::FillLayerImpl& impl) {
    return impl.layout.fillSortKey;
}
const style::PropertyValue<float>& sortKeyOf(const style::LineLayerImpl& impl) {
    return impl.layout.lineSortKey;
}

/// A fill or line layout, sorted when the leader defines a sort key.
template <class Kind, class Unsorted, class Sorted>
std::unique_ptr<Layout> sortedOrNot(const LayoutParameters& parameters,
                                    std::unique_ptr<GeometryTileLayer> layer, const LayerGroup& group) {
    // The first layer speaks for the whole group, so the group must not be empty. The cast needs
    // its implementation to be of this Kind, the one whose type info selected the factory.
    const auto& leader = static_cast<const typename Kind::Impl&>(*group.front()->layerImpl);
    const auto& bucket = parameters.bucketParameters;
    if (sortKeyOf(leader).isUndefined())
        return std::make_unique<Unsorted>(bucket, group, std::move(layer), parameters);
    return std::make_unique<Sorted>(bucket, group, std::move(layer), parameters);
}

/// Fill and line layers need a "source" text.
template <class Kind>
class SourcedLayerFactory final : public LayerFactory {
public:
    const style::LayerTypeInfo* getTypeInfo() const noexcept override {
        return &Kind::Impl::staticTypeInfo;
    }
    std::unique_ptr<style::Layer> createLayer(
        const std::string& id, const style::conversion::Convertible& value) noexcept override {
        // A missing source, or one that toString rejects, gives null, which
        // LayerManager::createLayer turns into its parsing error.
        const auto source = style::conversion::objectMember(value, "source");
        if (!source)
            return nullptr;
        auto text = style::conversion::toString(*source);
        if (!text)
            return nullptr;
        return std::make_unique<Kind>(id, *text);
    }
    std::unique_ptr<RenderLayer> createRenderLayer(Immutable<style::Layer::Impl> impl) noexcept override {
        // The choice is fill or else line, here and in createLayout, so a third Kind would be sent
        // down the line branch unless both places gain a case for it.
        if constexpr (std::is_same_v<Kind, style::FillLayer>)
            return makeRenderFillLayer(std::move(impl));
        else
            return makeRenderLineLayer(std::move(impl));
    }
    std::unique_ptr<Layout> createLayout(const LayoutParameters& parameters,
                                         std::unique_ptr<GeometryTileLayer> layer,
                                         const LayerGroup& group) noexcept override {
        if constexpr (std::is_same_v<Kind, style::FillLayer>)
            return sortedOrNot<Kind, FillLayout, SortedFillLayout>(parameters, std::move(layer), group);
        else
            return sortedOrNot<Kind, LineLayoutOfFeatures, SortedLineLayout>(parameters,
                                                                             std::move(layer), group);
    }
};

class BackgroundLayerFactory final : public LayerFactory {
public:
    const style::LayerTypeInfo* getTypeInfo() const noexcept override {
        return &style::BackgroundLayer::Impl::staticTypeInfo;
    }
    std::unique_ptr<style::Layer> createLayer(const std::string& id,
                                              const style::conversion::Convertible&) noexcept override {
        // The value is not looked at: a background layer needs no source, and the id alone is
        // enough to build it.
        return std::make_unique<style::BackgroundLayer>(id);
    }
    std::unique_ptr<RenderLayer> createRenderLayer(Immutable<style::Layer::Impl> impl) noexcept override {
        return makeRenderBackgroundLayer(std::move(impl));
    }
};

}  // namespace

LayerManager* LayerManager::get() noexcept {
    static LayerManagerDefault instance;
    return &instance;
}

std::unique_ptr<style::Layer> LayerManager::createLayer(const std::string& type,
                                                        const std::string& id,
                                                        const style::conversion::Convertible& value,
                                                        style::conversion::Error& error) noexcept {
    // The type is free text from the caller, so an unknown one is an expected result: id "a" with
    // type "x" gives "'a': Unsupported layer type: x".
    LayerFactory* factory = getFactory(std::string_view(type));
    if (!factory) {
        error.message = "'" + id + "': Unsupported layer type: " + type;
        return nullptr;
    }
    auto layer = factory->createLayer(id, value);
    if (!layer)
        error.message = "Error parsing layer " + id + " of type: " + type;
    return layer;
}

std::unique_ptr<Layout> LayerManager::createLayout(const LayoutParameters& parameters,
                                                  std::unique_ptr<GeometryTileLayer> layer,
                                                  const LayerGroup& group) noexcept {
    // The parameters must carry the type info of a registered factory, for which the lookup gives
    // a non-null result.
    return getFactory(parameters.bucketParameters.typeInfo)->createLayout(parameters, std::move(layer), group);
}

std::unique_ptr<Bucket> LayerManager::createBucket(const BucketParameters& parameters,
                                                  const LayerGroup& group) noexcept {
    // The factories above do not override createBucket, so for their kinds the base class answers
    // this call.
    return getFactory(parameters.typeInfo)->createBucket(parameters, group);
}

std::unique_ptr<RenderLayer> LayerManager::createRenderLayer(Immutable<style::Layer::Impl> impl) noexcept {
    // The lookup reads the type info through impl, so it has to come before impl is moved into the
    // factory.
    LayerFactory* factory = getFactory(impl->getTypeInfo());
    return factory->createRenderLayer(std::move(impl));
}

LayerManagerDefault::LayerManagerDefault() {
    addLayerType(std::make_unique<SourcedLayerFactory<style::FillLayer>>());
    addLayerType(std::make_unique<SourcedLayerFactory<style::LineLayer>>());
    addLayerType(std::make_unique<BackgroundLayerFactory>());
}

// The vector owns the factories and the name map only points at them. The raw pointer is taken
// before the move and stays valid after it, since moving a unique_ptr leaves the object where it
// is.
void LayerManagerDefault::addLayerType(std::unique_ptr<LayerFactory> factory) {
    const std::string name = factory->getTypeInfo()->type;
    if (name.empty())
        spdlog::warn(
            "map.style: Failure adding layer factory. getTypeInfo() returned an empty type string.");
    else
        typeToFactory.emplace(name, factory.get());
    factories.push_back(std::move(factory));
}

LayerFactory* LayerManagerDefault::getFactory(std::string_view type) const noexcept {
    const auto it = typeToFactory.find(type);
    return it == typeToFactory.end() ? nullptr : it->second;
}

LayerFactory* LayerManagerDefault::getFactory(const style::LayerTypeInfo* info) const noexcept {
    // Compares addresses, not contents: the info must be the very object the factory returns, and
    // a copy with equal fields finds nothing and gives null.
    for (const auto& factory : factories) {
        if (factory->getTypeInfo() == info)
            return factory.get();
    }
    return nullptr;
}

}  // namespace map
