/*
 * Translates between style enumerations and the names used for them in text. One name array per
 * type serves as the single source: lookup turns a matching position into an enumerator, and
 * enumName uses the enumerator as a position.
 */
#include "map/style/Types.h"

#include <iterator>

namespace map::style {
namespace {

// Compares exactly, including case, and casts the index of the match: "butt" stands at position 1
// and gives LineCapType::Butt. An unknown name gives nullopt.
template <class T, std::size_t N>
std::optional<T> lookup(const char* const (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i])
            return static_cast<T>(i);
    }
    return std::nullopt;
}

// Each array must follow the order of its enumerators in Types.h; a swapped pair would still
// compile but translate wrongly.
constexpr const char* visibilityNames[] = {"visible", "none"};
constexpr const char* anchorNames[] = {"map", "viewport"};
constexpr const char* capNames[] = {"round", "butt", "square"};
constexpr const char* joinNames[] = {"miter", "bevel", "round", "fakeround", "flipbevel"};

}  // namespace

template <>
std::optional<VisibilityType> enumFromName<VisibilityType>(std::string_view name) {
    return lookup<VisibilityType>(visibilityNames, name);
}
template <>
std::optional<TranslateAnchorType> enumFromName<TranslateAnchorType>(std::string_view name) {
    return lookup<TranslateAnchorType>(anchorNames, name);
}
template <>
std::optional<LineCapType> enumFromName<LineCapType>(std::string_view name) {
    return lookup<LineCapType>(capNames, name);
}
template <>
std::optional<LineJoinType> enumFromName<LineJoinType>(std::string_view name) {
    return lookup<LineJoinType>(joinNames, name);
}
// There is no range check, so the value must be a declared enumerator.
template <>
const char* enumName<TranslateAnchorType>(TranslateAnchorType value) {
    return anchorNames[static_cast<std::size_t>(value)];
}
template <>
const char* enumName<LineCapType>(LineCapType value) {
    return capNames[static_cast<std::size_t>(value)];
}
template <>
const char* enumName<LineJoinType>(LineJoinType value) {
    return joinNames[static_cast<std::size_t>(value)];
}

}  // namespace map::style
