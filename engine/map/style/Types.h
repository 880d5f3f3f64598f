/*
 * Declares the enumerations of the style and the two templates that convert them from and to their
 * names. The numeric values matter, because Types.cpp uses them as positions in its name arrays.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace map::style {

// Enumerators count up from zero without gaps. A new one needs its name at the same position in
// Types.cpp.
enum class VisibilityType : uint8_t { Visible, None };
enum class TranslateAnchorType : uint8_t { Map, Viewport };
enum class LineCapType : uint8_t { Round, Butt, Square };
enum class LineJoinType : uint8_t { Miter, Bevel, Round, FakeRound, FlipBevel };

// The primary templates have no definition; only the types specialised below can be converted.
template <class T>
std::optional<T> enumFromName(std::string_view name);
template <class T>
const char* enumName(T value);

template <>
std::optional<VisibilityType> enumFromName<VisibilityType>(std::string_view name);
template <>
std::optional<TranslateAnchorType> enumFromName<TranslateAnchorType>(std::string_view name);
template <>
std::optional<LineCapType> enumFromName<LineCapType>(std::string_view name);
template <>
std::optional<LineJoinType> enumFromName<LineJoinType>(std::string_view name);
template <>
const char* enumName<TranslateAnchorType>(TranslateAnchorType value);
template <>
const char* enumName<LineCapType>(LineCapType value);
template <>
const char* enumName<LineJoinType>(LineJoinType value);

}  // namespace map::style

namespace map::style::expression {
using map::style::LineCapType;
using map::style::LineJoinType;
using map::style::TranslateAnchorType;
}  // namespace map::style::expression
