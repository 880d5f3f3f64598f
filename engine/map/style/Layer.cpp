/*
 * Holds what the layer kinds share: changing common settings, setting them by name, and turning a
 * layer into a generic value or a layout key. A setter compares with the current value, takes a
 * mutable implementation from the kind, edits it and passes it to install. setProperty asks the
 * kind first and otherwise ends in the same setters. Filter, visibility and zoom changes notify
 * the observer; source and source layer changes do not.
 */
#include "map/style/Layer.h"

#include "map/style/conversion/Constant.h"
#include "map/style/conversion/Filter.h"
#include "map/util/FeatureValueWriter.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace map::style {
namespace {

// One shared observer that does nothing stands in for none, so install can call the observer
// without a null check.
LayerObserver& nullObserver() {
    static LayerObserver observer;
    return observer;
}

}  // namespace

// The anchor holds this layer's address without owning the layer; makeWeakPtr hands out weak
// references to the anchor.
Layer::Layer(Immutable<Impl> impl)
    : baseImpl(std::move(impl)),
      observer(&nullObserver()),
      weakAnchor(std::make_shared<Layer*>(this)) {}

Layer::~Layer() {
    // Weak references find the anchor gone; nothing waits for their holders.
    weakAnchor.reset();
}

void Layer::setObserver(LayerObserver* observer_) {
    observer = observer_ ? observer_ : &nullObserver();
}

void Layer::install(std::shared_ptr<Impl> impl, bool notify) {
    // The swap comes first so that an observer reading the layer through its getters sees the new
    // values.
    baseImpl = std::move(impl);
    if (notify)
        observer->onLayerChanged(*this);
}

void Layer::setSourceID(const std::string& source) {
    if (source == baseImpl->source)
        return;
    auto impl = mutableBaseImpl();
    impl->source = source;
    install(std::move(impl), false);
}

void Layer::setSourceLayer(const std::string& sourceLayer) {
    if (sourceLayer == baseImpl->sourceLayer)
        return;
    auto impl = mutableBaseImpl();
    impl->sourceLayer = sourceLayer;
    install(std::move(impl), false);
}

void Layer::setFilter(const Filter& filter) {
    // Compares expression pointers, not content: an equal expression held in another object counts
    // as a change and notifies the observer.
    if (filter.sameExpression(baseImpl->filter))
        return;
    auto impl = mutableBaseImpl();
    impl->filter = filter;
    install(std::move(impl), true);
}

void Layer::setVisibility(VisibilityType visibility) {
    if (visibility == baseImpl->visibility)
        return;
    auto impl = mutableBaseImpl();
    impl->visibility = visibility;
    install(std::move(impl), true);
}

void Layer::setMinZoom(float zoom) {
    if (zoom == baseImpl->minZoom)
        return;
    auto impl = mutableBaseImpl();
    impl->minZoom = zoom;
    install(std::move(impl), true);
}

void Layer::setMaxZoom(float zoom) {
    if (zoom == baseImpl->maxZoom)
        return;
    auto impl = mutableBaseImpl();
    impl->maxZoom = zoom;
    install(std::move(impl), true);
}

std::optional<conversion::Error> Layer::setProperty(const std::string& name,
                                                    const conversion::Convertible& value) {
    using namespace conversion;
    // The kind gets the name first. The layer's own names are tried only when it reports an error,
    // and a name that matches none of them returns that error unchanged.
    auto error = setPropertyInternal(name, value);
    if (!error)
        return std::nullopt;

    if (name == "visibility") {
        if (isUndefined(value)) {
            setVisibility(VisibilityType::Visible);
            return std::nullopt;
        }
        Error conversionError;
        const auto visibility = convert<VisibilityType>(value, conversionError);
        if (!visibility)
            return conversionError;
        setVisibility(*visibility);
        return std::nullopt;
    }
    if (name == "minzoom" || name == "maxzoom") {
        // The kind's error object is reused, so a failed conversion reports through it and a
        // success drops it.
        const auto zoom = convert<float>(value, *error);
        if (!zoom)
            return error;
        if (name == "minzoom")
            setMinZoom(*zoom);
        else
            setMaxZoom(*zoom);
        return std::nullopt;
    }
    if (name == "filter") {
        const auto filter = convert<Filter>(value, *error);
        if (!filter)
            return error;
        setFilter(*filter);
        return std::nullopt;
    }
    if (name == "source-layer" || name == "source") {
        const auto text = convert<std::string>(value, *error);
        if (!text)
            return error;
        // Checked after the conversion, so a value that fails to convert is still an error, while
        // good text for a kind without a source is logged and ignored, and the call reports
        // success.
        if (getTypeInfo()->source == LayerTypeInfo::Requirement::NotRequired) {
            spdlog::debug("map.style: '{}' property cannot be set to the layer {}", name,
                          baseImpl->id);
            return std::nullopt;
        }
        if (name == "source-layer")
            setSourceLayer(*text);
        else
            setSourceID(*text);
        return std::nullopt;
    }
    return error;
}

FeatureValue Layer::serialize() const {
    PropertyMap result;
    result.emplace("id", baseImpl->id);
    result.emplace("type", std::string(getTypeInfo()->type));
    if (!baseImpl->source.empty())
        result.emplace("source", baseImpl->source);
    if (!baseImpl->sourceLayer.empty())
        result.emplace("source-layer", baseImpl->sourceLayer);
    const Filter& filter = baseImpl->filter;
    // The legacy form wins over the expression, so a filter that came in the old syntax is written
    // back in it.
    if (filter.legacyFilter)
        result.emplace("filter", *filter.legacyFilter);
    else if (filter.expression)
        result.emplace("filter", filter.expression->serialize());
    // Leaves out only the default, minus infinity; plus infinity would be written. The maxzoom
    // test mirrors this.
    if (!std::isinf(baseImpl->minZoom) || baseImpl->minZoom > 0)
        result.emplace("minzoom", static_cast<double>(baseImpl->minZoom));
    if (!std::isinf(baseImpl->maxZoom) || baseImpl->maxZoom < 0)
        result.emplace("maxzoom", static_cast<double>(baseImpl->maxZoom));
    if (baseImpl->visibility == VisibilityType::None)
        result.emplace("layout", PropertyMap{{"visibility", FeatureValue("none")}});
    return result;
}

void Layer::serializeProperty(FeatureValue& out, const StyleProperty& property,
                              std::string_view name, bool isPaint) {
    auto& object = std::get<PropertyMap>(out);
    // Reuses an object that is already there: when serialize has put visibility "none" under
    // "layout", a layout property joins it instead of replacing it.
    auto [it, inserted] = object.try_emplace(isPaint ? "paint" : "layout", PropertyMap{});
    if (!std::holds_alternative<PropertyMap>(it->second))
        it->second = PropertyMap{};
    std::get<PropertyMap>(it->second).emplace(std::string(name), property.value);
}

std::string layoutKey(const Layer::Impl& impl) {
    rapidjson::StringBuffer buffer;
    JSONWriter writer(buffer);
    writer.StartArray();
    // The type info's address stands for the kind, so a key has meaning only within the running
    // process. The id is not written, so layers that differ only by id get equal keys.
    writer.Uint64(reinterpret_cast<uintptr_t>(impl.getTypeInfo()));
    writer.String(impl.source.data(), static_cast<rapidjson::SizeType>(impl.source.size()));
    writer.String(impl.sourceLayer.data(),
                  static_cast<rapidjson::SizeType>(impl.sourceLayer.size()));
    // An infinite zoom writes nothing, so its separators stand next to each other.
    writer.Double(impl.minZoom);
    writer.Double(impl.maxZoom);
    writer.Uint(static_cast<unsigned>(impl.visibility));
    if (impl.filter.expression)
        util::writeFeatureValue(writer, impl.filter.expression->serialize());
    else
        writer.Null();
    impl.stringifyLayout(writer);
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace map::style
