/*
 * Declares the converters that read a style's source object and a tileset description; both return
 * nothing on failure and describe the problem in the error parameter.
 */
#pragma once

#include "map/style/Source.h"
#include "map/style/conversion/Constant.h"

#include <memory>

namespace map::style::conversion {

// The id is passed in separately because it is not read from the source object; it names the
// source and appears in the message for a refused one.
template <>
struct Converter<std::unique_ptr<Source>> {
    std::optional<std::unique_ptr<Source>> operator()(const Convertible& value, Error& error,
                                                      const std::string& id) const;
};

// Can be used on its own as well as by the source converter for inline tiles.
template <>
struct Converter<Tileset> {
    std::optional<Tileset> operator()(const Convertible& value, Error& error) const;
};

}  // namespace map::style::conversion
