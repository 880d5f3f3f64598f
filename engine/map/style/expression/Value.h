/*
 * Defines the run-time value of expressions as a variant of ten kinds, and declares the functions
 * that give its type and text and convert it to and from host data. Feature data and ids enter
 * through toExpressionValue; results leave through fromExpressionValue or the small named wrappers
 * over it. The order of the variant's kinds matters, because the destruction rule below picks
 * kinds by index.
 */
#pragma once

#include "map/style/Color.h"
#include "map/style/Types.h"
#include "map/style/expression/Collator.h"
#include "map/style/expression/Formatted.h"
#include "map/style/expression/Image.h"
#include "map/style/expression/Result.h"
#include "map/style/expression/Type.h"
#include "map/util/Geometry.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace map::style::expression {

// Declared ahead because the definition is circular: arrays and objects hold values, and the
// variant that Value derives from holds arrays and objects.
struct Value;
using ValueArray = std::vector<Value>;
using ValueObject = std::unordered_map<std::string, Value>;

using ValueBase = std::variant<NullValue, bool, double, std::string, Color, Collator, Formatted,
                               Image, ValueArray, ValueObject>;

/// Run-time value of an expression.
struct Value : ValueBase {
    using ValueBase::ValueBase;
    Value() : ValueBase(NullValue{}) {}
    // Copies the characters up to the terminating zero. The pointer must not be null, as
    // std::string requires.
    Value(const char* s) : ValueBase(std::string(s)) {}
    // Numbers are held as double only, so Value(3) is the same value as Value(3.0).
    Value(int v) : ValueBase(double(v)) {}

    // Hands the plain variant to std::visit and to the variant's own comparison.
    const ValueBase& base() const noexcept { return *this; }
    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(*this);
    }
    template <class T>
    const T& get() const {
        // Throws std::bad_variant_access when the value is of another kind, so test with is()
        // first. The reference points into this value and ends with it, or when another value is
        // assigned.
        return std::get<T>(*this);
    }
    friend bool operator==(const Value& a, const Value& b);
};

/// Values of the kinds that own nothing (null, boolean, number, colour) end without their
/// destructor call.
template <>
struct ResultDestruction<Value> {
    static bool needed(const Value& v) noexcept {
        // Indices follow the order in ValueBase: 0 null, 1 boolean, 2 number, 4 colour. Index 3,
        // the string, lies between them and does need its destructor, hence the gap in the test.
        const std::size_t index = v.index();
        return !(index <= 2 || index == 4);
    }
};
// Must list the same indices as needed(). If a reordering puts a kind that owns memory at one of
// them, the build stops here instead of the destructor being skipped.
static_assert(std::is_trivially_destructible_v<std::variant_alternative_t<0, ValueBase>> &&
              std::is_trivially_destructible_v<std::variant_alternative_t<1, ValueBase>> &&
              std::is_trivially_destructible_v<std::variant_alternative_t<2, ValueBase>> &&
              std::is_trivially_destructible_v<std::variant_alternative_t<4, ValueBase>>);

type::Type typeOf(const Value& value);
std::string toString(const Value& value);
std::string stringify(const Value& value);

Value toExpressionValue(const FeatureValue& value);
Value toExpressionValue(const std::array<double, 4>& value);
Value toExpressionValue(const FeatureId& id);

// Has no general body here; the specialisations are declared below so that callers see them before
// the first use. An empty result means the value does not convert to T.
template <class T>
std::optional<T> fromExpressionValue(const Value& value);

template <>
std::optional<FeatureValue> fromExpressionValue<FeatureValue>(const Value& value);
template <>
std::optional<float> fromExpressionValue<float>(const Value& value);
template <>
std::optional<std::array<float, 2>> fromExpressionValue<std::array<float, 2>>(const Value& value);
template <>
std::optional<std::vector<std::string>> fromExpressionValue<std::vector<std::string>>(
    const Value& value);
template <>
std::optional<LineCapType> fromExpressionValue<LineCapType>(const Value& value);
template <>
std::optional<LineJoinType> fromExpressionValue<LineJoinType>(const Value& value);
template <>
std::optional<TranslateAnchorType> fromExpressionValue<TranslateAnchorType>(const Value& value);

// These wrappers fix T and add no checks of their own, so toFloat of a string is empty just as the
// template's result is.
inline std::optional<float> toFloat(const Value& v) {
    return fromExpressionValue<float>(v);
}
inline std::optional<std::array<float, 2>> toFloatPair(const Value& v) {
    return fromExpressionValue<std::array<float, 2>>(v);
}
inline std::optional<LineCapType> toLineCapType(const Value& v) {
    return fromExpressionValue<LineCapType>(v);
}
inline std::optional<LineJoinType> toLineJoinType(const Value& v) {
    return fromExpressionValue<LineJoinType>(v);
}
inline std::optional<TranslateAnchorType> toTranslateAnchor(const Value& v) {
    return fromExpressionValue<TranslateAnchorType>(v);
}

/// Expression type that belongs to a host type.
template <class T>
type::Type expressionTypeOf();

/// Colour from non-premultiplied components with range checks.
struct EvaluationError;
template <class T>
class Result;
// Expects r, g and b in 0..255 and a in 0..1, bounds included. Outside them the result holds an
// EvaluationError that quotes all four components.
Result<Color> rgba(double r, double g, double b, double a);

}  // namespace map::style::expression
