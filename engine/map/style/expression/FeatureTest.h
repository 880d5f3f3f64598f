#pragma once

#include "map/tile/GeometryTileFeature.h"
#include "map/util/Geometry.h"
#include "map/util/SameText.h"

#include <string>
#include <string_view>

namespace map::style::expression {

/// A condition on one property of the feature that is read in place: whether the feature has
/// the property ("has" of a literal key), or whether the property equals a literal text ("=="
/// or "!=" of a "get" of a literal key and a literal text). Styles test features mostly this
/// way; nodes that hold such a condition answer it here instead of calling the condition node.
struct FeatureTest {
    enum class Kind : uint8_t { None, Has, TextEquality };

    /// The test's result: 0 or 1, or -1 where a view cannot answer it (a list or map compared
    /// with a text), which the full evaluation then does.
    int apply(const GeometryTileFeature& feature) const noexcept {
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
    const PropertyKey* key = nullptr;
    std::string_view text;
};

}  // namespace map::style::expression
