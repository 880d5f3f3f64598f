/*
 * Selects a converter at compile time from the wanted result type. Callers go through convert,
 * which creates the matching Converter and hands it the value and the error. The fixed types are
 * specialised here and defined in Constant.cpp, while enumerations share one partial
 * specialisation whose body has to stay in the header.
 */
#pragma once

// The basic conversions of style values: booleans, numbers, texts, colours, enumerations,
// number pairs, image references and transition options.

#include "map/style/Color.h"
#include "map/style/PropertyValue.h"
#include "map/style/Types.h"
#include "map/style/conversion/Convertible.h"
#include "map/style/expression/Image.h"

#include <array>
#include <optional>
#include <string>

namespace map::style::conversion {

/// One converter per target type; each sets the error's message on failure.
template <class T, class Enable = void>
struct Converter;

// T has to be named by the caller, as it appears only in the result. Extra arguments are forwarded
// to the converter's call operator, so a converter that needs more context can take it there.
template <class T, class... Args>
std::optional<T> convert(const Convertible& value, Error& error, Args&&... args) {
    return Converter<T>()(value, error, std::forward<Args>(args)...);
}

template <>
struct Converter<bool> {
    std::optional<bool> operator()(const Convertible& value, Error& error) const;
};
template <>
struct Converter<float> {
    std::optional<float> operator()(const Convertible& value, Error& error) const;
};
template <>
struct Converter<std::string> {
    std::optional<std::string> operator()(const Convertible& value, Error& error) const;
};
template <>
struct Converter<Color> {
    std::optional<Color> operator()(const Convertible& value, Error& error) const;
};
template <>
struct Converter<std::array<float, 2>> {
    std::optional<std::array<float, 2>> operator()(const Convertible& value, Error& error) const;
};
template <>
struct Converter<expression::Image> {
    std::optional<expression::Image> operator()(const Convertible& value, Error& error) const;
};
template <>
struct Converter<TransitionOptions> {
    std::optional<TransitionOptions> operator()(const Convertible& value, Error& error) const;
};

// Chosen for every enumeration type through the Enable parameter. It works only for types with an
// enumFromName specialisation, such as those in Types.h. The view is read before the lookup, so a
// value that is no text and an unknown name give different messages.
template <class T>
struct Converter<T, std::enable_if_t<std::is_enum_v<T>>> {
    std::optional<T> operator()(const Convertible& value, Error& error) const {
        const auto text = toStringView(value);
        if (!text) {
            error.message = "value must be a string";
            return std::nullopt;
        }
        const auto result = enumFromName<T>(*text);
        if (!result) {
            error.message = "value must be a valid enumeration value";
            return std::nullopt;
        }
        return result;
    }
};

}  // namespace map::style::conversion
