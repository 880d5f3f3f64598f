#pragma once

#include "map/tile/GeometryTileFeature.h"
#include "map/util/Geometry.h"
#include "map/util/SameText.h"

#include <string>
#include <string_view>

namespace map::style::expression {

/// A condition on the feature that is read in place: whether the feature has a property ("has"
/// of a literal key), whether a property equals a literal text ("==" or "!=" of a "get" of a
/// literal key and a literal text), or whether the geometry type's name equals a literal text.
/// Styles test features mostly this way; nodes that hold such a condition answer it here
/// instead of calling the condition node.
struct FeatureTest {
    enum class Kind : uint8_t { None, Has, TextEquality, GeometryType };

    /// The test's result: 0 or 1, or -1 where a view cannot answer it (a list or map compared
    /// with a text), which the full evaluation then does.
    [[gnu::always_inline]] int apply(const GeometryTileFeature& feature) const {
        if (kind == Kind::GeometryType) {
            const uint8_t type = feature.geometryType();
            return geometryGives[type < 4 ? type : 0];
        }
        const FeatureValue* property = feature.findProperty(*key);
        if (kind == Kind::Has)
            return property != nullptr;
        bool same = false;
        if (property) {
            if (const auto* value = std::get_if<std::string>(property))
                same = util::sameText(*value, text);
            else if (property->index() > 5)
                return -1;
        }
        return same == equalGives;
    }

    Kind kind = Kind::None;
    bool equalGives = true;  // "==" gives true on equal texts, "!=" false
    // For GeometryType, the result per geometry type (0-3; others read as 0, "Unknown").
    bool geometryGives[4] = {false, false, false, false};
    const PropertyKey* key = nullptr;
    std::string_view text;
};

}  // namespace map::style::expression
