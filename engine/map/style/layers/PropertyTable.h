#pragma once

// The constant property tables of the layer kinds and the reading of property values back
// into generic values.

#include "map/style/Layer.h"
#include "map/style/PropertyValue.h"
#include "map/style/expression/Hash.h"
#include "map/util/FeatureValueWriter.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace map::style {

enum class PropertyPlacement : uint8_t { Paint, Layout, Transition };

/// One name a layer kind accepts: the property it designates (an id of the kind) and whether
/// the name sets its value or its transition.
struct PropertyEntry {
    std::string_view name;
    uint8_t id;
    PropertyPlacement placement;
    uint64_t hash = 0;
};

/// The entries with their 64-bit FNV-1a name hashes, sorted by hash and then by name.
template <std::size_t N>
constexpr std::array<PropertyEntry, N> makePropertyTable(std::array<PropertyEntry, N> entries) {
    for (auto& entry : entries)
        entry.hash = expression::detail::nameHash(entry.name);
    for (std::size_t i = 1; i < N; ++i) {
        for (std::size_t j = i; j > 0; --j) {
            const auto& a = entries[j - 1];
            const auto& b = entries[j];
            if (!expression::detail::hashNameLess(b.hash, b.name, a.hash, a.name))
                break;
            std::swap(entries[j - 1], entries[j]);
        }
    }
    return entries;
}

/// The entry of exactly that name (binary search by hash and name), or null.
inline const PropertyEntry* findProperty(std::span<const PropertyEntry> table,
                                         std::string_view name) {
    const uint64_t hash = expression::detail::nameHash(name);
    const auto it = std::lower_bound(
        table.begin(), table.end(), name, [hash](const PropertyEntry& entry, std::string_view n) {
            return expression::detail::hashNameLess(entry.hash, entry.name, hash, n);
        });
    if (it == table.end() || it->hash != hash || it->name != name)
        return nullptr;
    return &*it;
}

/// Generic value of a constant, by value type.
FeatureValue constantValue(bool value);
FeatureValue constantValue(float value);
FeatureValue constantValue(const std::array<float, 2>& value);
FeatureValue constantValue(const expression::Image& value);
FeatureValue constantValue(TranslateAnchorType value);
FeatureValue constantValue(LineCapType value);
FeatureValue constantValue(LineJoinType value);

template <class T>
StyleProperty readProperty(const PropertyValue<T>& value) {
    if (value.isUndefined())
        return {};
    if (value.isExpression())
        return {StyleProperty::Kind::Expression, value.asExpression().getExpression().serialize()};
    if constexpr (std::is_same_v<T, Color>)
        return {StyleProperty::Kind::Expression, value.asConstant().serialize()};
    else
        return {StyleProperty::Kind::Constant, constantValue(value.asConstant())};
}

StyleProperty readTransition(const TransitionOptions& transition);

/// Writes a layout value to the layout text: a constant as a number or its name, an expression
/// in its serialised form. Nothing for an undefined value.
template <class T>
void writeLayoutValue(JSONWriter& writer, std::string_view name, const PropertyValue<T>& value) {
    if (value.isUndefined())
        return;
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    if (value.isExpression())
        util::writeFeatureValue(writer, value.asExpression().getExpression().serialize());
    else if constexpr (std::is_enum_v<T>)
        writer.String(enumName(value.asConstant()));
    else
        writer.Double(value.asConstant());
}

/// Whether a paint property difference changes the built geometry: the values differ and one
/// of them reads feature data.
template <class T>
bool dataDrivenDifference(const PaintProperty<T>& a, const PaintProperty<T>& b) {
    return !(a.value == b.value) && (a.value.isDataDriven() || b.value.isDataDriven());
}

}  // namespace map::style
