#include "map/style/LayerManager.h"

#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"

#include <spdlog/spdlog.h>

namespace map {
namespace {

/// Fill and line layers need a "source" text.
template <class Kind>
class SourcedLayerFactory final : public LayerFactory {
public:
    const style::LayerTypeInfo* getTypeInfo() const noexcept override {
        return &Kind::Impl::staticTypeInfo;
    }
    std::unique_ptr<style::Layer> createLayer(
        const std::string& id, const style::conversion::Convertible& value) noexcept override {
        const auto source = style::conversion::objectMember(value, "source");
        if (!source)
            return nullptr;
        auto text = style::conversion::toString(*source);
        if (!text)
            return nullptr;
        return std::make_unique<Kind>(id, *text);
    }
};

class BackgroundLayerFactory final : public LayerFactory {
public:
    const style::LayerTypeInfo* getTypeInfo() const noexcept override {
        return &style::BackgroundLayer::Impl::staticTypeInfo;
    }
    std::unique_ptr<style::Layer> createLayer(const std::string& id,
                                              const style::conversion::Convertible&) noexcept override {
        return std::make_unique<style::BackgroundLayer>(id);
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

LayerManagerDefault::LayerManagerDefault() {
    addLayerType(std::make_unique<SourcedLayerFactory<style::FillLayer>>());
    addLayerType(std::make_unique<SourcedLayerFactory<style::LineLayer>>());
    addLayerType(std::make_unique<BackgroundLayerFactory>());
}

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
    for (const auto& factory : factories) {
        if (factory->getTypeInfo() == info)
            return factory.get();
    }
    return nullptr;
}

}  // namespace map
