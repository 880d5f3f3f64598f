/*
 * Builds a layer from one element of a style's "layers". The converter checks id and type, lets
 * LayerManager create the layer, then applies the remaining members to it through
 * Layer::setProperty. The first failure stops the work and drops the half-configured layer, as the
 * unique_ptr is local until it is returned.
 */
#include "map/style/conversion/Layer.h"

#include "map/style/LayerManager.h"

namespace map::style::conversion {
namespace {

/// Every member of the object through setProperty, in document order; the first error ends it.
std::optional<Error> setObjectProperties(Layer& layer, const Convertible& object) {
    return eachMember(object, [&](const std::string& name, const Convertible& member) {
        return layer.setProperty(name, member);
    });
}

}  // namespace

// A missing "paint" counts as success. Properties set before an error stay set, so a caller
// passing an existing layer may find it partly changed.
std::optional<Error> setPaintProperties(Layer& layer, const Convertible& value) {
    const auto paint = objectMember(value, "paint");
    if (!paint)
        return std::nullopt;
    if (!isObject(*paint))
        return Error{"paint must be an object"};
    return setObjectProperties(layer, *paint);
}

std::optional<std::unique_ptr<Layer>> Converter<std::unique_ptr<Layer>>::operator()(
    const Convertible& value, Error& error) const {
    if (!isObject(value)) {
        error.message = "layer must be an object";
        return std::nullopt;
    }
    const auto idMember = objectMember(value, "id");
    if (!idMember) {
        error.message = "layer must have an id";
        return std::nullopt;
    }
    const auto id = toString(*idMember);
    if (!id) {
        error.message = "layer id must be a string";
        return std::nullopt;
    }
    const auto typeMember = objectMember(value, "type");
    if (!typeMember) {
        error.message = "layer must have a type";
        return std::nullopt;
    }
    const auto type = toString(*typeMember);
    if (!type) {
        error.message = "layer type must be a string";
        return std::nullopt;
    }
    // createLayer receives the error object, so a null result is returned without writing a
    // message here.
    std::unique_ptr<Layer> layer = LayerManager::get()->createLayer(*type, *id, value, error);
    if (!layer)
        return std::nullopt;

    // Absent members are skipped and leave the layer as created. False means a refused value, with
    // the setter's error already moved into the result.
    auto apply = [&](const char* name) -> bool {
        const auto member = objectMember(value, name);
        if (!member)
            return true;
        if (auto failure = layer->setProperty(name, *member)) {
            error = std::move(*failure);
            return false;
        }
        return true;
    };
    if (!apply("minzoom") || !apply("maxzoom") || !apply("filter"))
        return std::nullopt;
    // "source-layer" is applied only for types that require a source; for other types the member
    // is ignored, even if it is malformed.
    if (layer->getTypeInfo()->source == LayerTypeInfo::Requirement::Required &&
        !apply("source-layer")) {
        return std::nullopt;
    }
    if (const auto layout = objectMember(value, "layout")) {
        if (!isObject(*layout)) {
            error.message = "layout must be an object";
            return std::nullopt;
        }
        if (auto failure = setObjectProperties(*layer, *layout)) {
            error = std::move(*failure);
            return std::nullopt;
        }
    }
    // Returns an error instead of filling the parameter, so it has to be moved across, as for
    // layout above.
    if (auto failure = setPaintProperties(*layer, value)) {
        error = std::move(*failure);
        return std::nullopt;
    }
    return layer;
}

}  // namespace map::style::conversion
