#pragma once

#include "map/style/Layer.h"
#include "map/style/conversion/Constant.h"

#include <memory>

namespace map::style::conversion {

/// One element of a style's "layers" as a layer of its kind.
template <>
struct Converter<std::unique_ptr<Layer>> {
    std::optional<std::unique_ptr<Layer>> operator()(const Convertible& value, Error& error) const;
};

/// Applies the object's "paint" member through the layer's property setter.
std::optional<Error> setPaintProperties(Layer& layer, const Convertible& value);

}  // namespace map::style::conversion
