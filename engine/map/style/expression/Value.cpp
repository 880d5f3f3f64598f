/*
 * Gives run-time values their equality, static type, JSON and plain text, and converts them to and
 * from feature data and host types. Most functions visit the variant with one compile-time branch
 * per kind and call themselves for the items of arrays and objects. The plain text falls back on
 * the JSON writer for kinds that have no text of their own, and the colour check uses the same
 * writer for its messages. Conversions to narrower host types return an empty optional when the
 * kind does not fit.
 */
#include "map/style/expression/Value.h"

#include "map/style/expression/Result.h"
#include "map/util/FeatureValueWriter.h"
#include "map/util/Rapidjson.h"
#include "map/util/StringUtil.h"

#include <cmath>
#include <limits>

namespace map::style::expression {

bool operator==(const Value& a, const Value& b) {
    // Comparing the bases selects the variant's equality, which tests the kind first and then the
    // content; a == b here would call this operator again.
    return a.base() == b.base();
}

type::Type typeOf(const Value& value) {
    return std::visit(
        [](const auto& v) -> type::Type {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                return type::Null;
            else if constexpr (std::is_same_v<T, bool>)
                return type::Boolean;
            else if constexpr (std::is_same_v<T, double>)
                return type::Number;
            else if constexpr (std::is_same_v<T, std::string>)
                return type::String;
            else if constexpr (std::is_same_v<T, Color>)
                return type::Color;
            else if constexpr (std::is_same_v<T, Collator>)
                return type::Collator;
            else if constexpr (std::is_same_v<T, Formatted>)
                return type::Formatted;
            else if constexpr (std::is_same_v<T, Image>)
                return type::Image;
            else if constexpr (std::is_same_v<T, ValueObject>)
                return type::Object;
            else {
                // Stays empty until the first item is seen, which tells an empty array from one
                // whose items are of type value.
                std::optional<type::Type> itemType;
                for (const auto& item : v) {
                    type::Type t = typeOf(item);
                    if (!itemType) {
                        itemType = std::move(t);
                    } else if (*itemType != t) {
                        // Value is the widest item type, so later items cannot change the answer.
                        // [1, "a"] gives array<value, 2>, and so does [[1], [1, 2]], because
                        // array<number, 1> and array<number, 2> differ.
                        itemType = type::Value;
                        break;
                    }
                }
                // An empty array becomes array<value, 0>, the form isSubtype recognises as fitting
                // any item type. Otherwise the item count becomes part of the type: [1, 2] gives
                // array<number, 2>.
                return type::Array(itemType.value_or(type::Value), v.size());
            }
        },
        value.base());
}

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Appends one value to the writer, calling itself for nested items. The writer's NaN and infinity
// flag lets those numbers be written where it would otherwise refuse them.
void writeValue(Writer& writer, const Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                writer.Null();
            else if constexpr (std::is_same_v<T, bool>)
                writer.Bool(v);
            else if constexpr (std::is_same_v<T, double>) {
                // Whole numbers go out as integers, so 3.0 prints as 3 and not 3.0. The range is
                // tested before the cast because converting an out-of-range double to an integer
                // is undefined. NaN fails the first comparison, as it equals nothing.
                if (v == std::floor(v) && v >= double(std::numeric_limits<int32_t>::min()) &&
                    v <= double(std::numeric_limits<int32_t>::max())) {
                    writer.Int(static_cast<int32_t>(v));
                } else if (v == std::floor(v) && std::isfinite(v) && std::fabs(v) < 9.2e18) {
                    // Whole numbers outside 32 bits keep their digits rather than wrapping.
                    writer.Int64(static_cast<int64_t>(v));
                } else {
                    // Takes fractions, NaN, the infinities and whole numbers of magnitude 9.2e18
                    // or more, which come too close to the 64-bit limit of about 9.22e18 for the
                    // branch above.
                    writer.Double(v);
                }
            } else if constexpr (std::is_same_v<T, std::string>)
                writer.String(v.data(), v.size());
            else if constexpr (std::is_same_v<T, Color>) {
                // Kept in a local so that the pointer and the length passed to the writer come
                // from the same string.
                const std::string text = v.stringify();
                writer.String(text.data(), text.size());
            } else if constexpr (std::is_same_v<T, Collator>) {
                // A collator has no JSON form.
            } else if constexpr (std::is_same_v<T, Formatted>) {
                // Goes through the same object form that fromExpressionValue<FeatureValue> returns
                // for formatted text.
                util::writeFeatureValue(writer, v.toObject());
            } else if constexpr (std::is_same_v<T, Image>) {
                util::writeFeatureValue(writer, v.toValue());
            } else if constexpr (std::is_same_v<T, ValueArray>) {
                writer.StartArray();
                for (const auto& item : v)
                    writeValue(writer, item);
                writer.EndArray();
            } else {
                writer.StartObject();
                // Members come out in the hash map's iteration order, which is unspecified, so two
                // equal objects may give different texts.
                for (const auto& [key, item] : v) {
                    writer.Key(key.data(), key.size());
                    writeValue(writer, item);
                }
                writer.EndObject();
            }
        },
        value.base());
}

}  // namespace

// JSON form: a string comes back in quotes and escaped, and null as the word null, unlike in
// toString.
std::string stringify(const Value& value) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writeValue(writer, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Strings come back bare, and null gives an empty text. This holds for the outermost value only:
// an array or object goes to stringify whole, so the strings inside it are quoted and its nulls
// are spelled out.
std::string toString(const Value& value) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                return {};
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, Color>)
                return v.stringify();
            else if constexpr (std::is_same_v<T, Formatted>)
                return v.toString();
            else if constexpr (std::is_same_v<T, Image>)
                return v.name;
            else if constexpr (std::is_same_v<T, Collator>)
                return {};
            else
                return stringify(value);
        },
        value.base());
}

// Both integer kinds become double, the one number kind of expressions. Integers beyond 2^53 may
// be rounded: 9007199254740993 becomes 9007199254740992.
Value toExpressionValue(const FeatureValue& value) {
    return std::visit(
        [](const auto& v) -> Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                return NullValue{};
            else if constexpr (std::is_same_v<T, bool>)
                return v;
            else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t>)
                return double(v);
            else if constexpr (std::is_same_v<T, double>)
                return v;
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, std::vector<FeatureValue>>) {
                ValueArray result;
                result.reserve(v.size());
                for (const auto& item : v)
                    result.push_back(toExpressionValue(item));
                return result;
            } else {
                // The map is the one kind left here; its keys are kept and its values converted
                // recursively.
                ValueObject result;
                result.reserve(v.size());
                for (const auto& [key, item] : v)
                    result.emplace(key, toExpressionValue(item));
                return result;
            }
        },
        value.base());
}

Value toExpressionValue(const std::array<double, 4>& value) {
    return ValueArray{value[0], value[1], value[2], value[3]};
}

// A numeric id becomes a double, with the same rounding beyond 2^53 as feature integers; a string
// id stays a string, so "5" and 5 remain different values.
Value toExpressionValue(const FeatureId& id) {
    return std::visit(
        [](const auto& v) -> Value {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                return NullValue{};
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else
                return double(v);
        },
        id);
}

// Every branch yields a feature value, so the optional returned is never empty, and the recursive
// calls below dereference it without a test. The round trip does not restore integer kinds: an
// integer 5 read from a feature comes back as the double 5.
template <>
std::optional<FeatureValue> fromExpressionValue<FeatureValue>(const Value& value) {
    return std::visit(
        [](const auto& v) -> FeatureValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                return NullValue{};
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                               std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, Color>)
                return v.serialize();
            else if constexpr (std::is_same_v<T, Collator>)
                return NullValue{};
            else if constexpr (std::is_same_v<T, Formatted>)
                return v.toObject();
            else if constexpr (std::is_same_v<T, Image>)
                return v.toValue();
            else if constexpr (std::is_same_v<T, ValueArray>) {
                // A collator among the items turns into null rather than being dropped, so the
                // positions and the length are kept.
                std::vector<FeatureValue> result;
                result.reserve(v.size());
                for (const auto& item : v)
                    result.push_back(*fromExpressionValue<FeatureValue>(item));
                return result;
            } else {
                PropertyMap result;
                result.reserve(v.size());
                for (const auto& [key, item] : v)
                    result.emplace(key, *fromExpressionValue<FeatureValue>(item));
                return result;
            }
        },
        value.base());
}

// Accepts the number kind alone: the string "1" or the boolean true gives an empty result, not 1.
// Narrowing to float may lose digits.
template <>
std::optional<float> fromExpressionValue<float>(const Value& value) {
    if (value.is<double>())
        return static_cast<float>(value.get<double>());
    return std::nullopt;
}

template <>
std::optional<std::array<float, 2>> fromExpressionValue<std::array<float, 2>>(const Value& value) {
    if (!value.is<ValueArray>())
        return std::nullopt;
    const auto& array = value.get<ValueArray>();
    // The size is tested first, so both items exist by the time their kinds are read.
    if (array.size() != 2 || !array[0].is<double>() || !array[1].is<double>())
        return std::nullopt;
    return std::array<float, 2>{static_cast<float>(array[0].get<double>()),
                                static_cast<float>(array[1].get<double>())};
}

template <>
std::optional<std::vector<std::string>> fromExpressionValue<std::vector<std::string>>(
    const Value& value) {
    if (!value.is<ValueArray>())
        return std::nullopt;
    std::vector<std::string> result;
    // One item that is not a string refuses the whole array, and the strings gathered so far are
    // discarded. An empty array succeeds with an empty vector, which differs from an empty
    // optional.
    for (const auto& item : value.get<ValueArray>()) {
        if (!item.is<std::string>())
            return std::nullopt;
        result.push_back(item.get<std::string>());
    }
    return result;
}

// Shared by the three enum specialisations below, which differ only in T. Any kind but a string is
// refused before the name is looked up.
template <class T>
static std::optional<T> enumFromValue(const Value& value) {
    if (!value.is<std::string>())
        return std::nullopt;
    return enumFromName<T>(value.get<std::string>());
}

template <>
std::optional<LineCapType> fromExpressionValue<LineCapType>(const Value& value) {
    return enumFromValue<LineCapType>(value);
}
template <>
std::optional<LineJoinType> fromExpressionValue<LineJoinType>(const Value& value) {
    return enumFromValue<LineJoinType>(value);
}
template <>
std::optional<TranslateAnchorType> fromExpressionValue<TranslateAnchorType>(const Value& value) {
    return enumFromValue<TranslateAnchorType>(value);
}

// The header declares this template without a general body, so a host type can be used only if it
// has a specialisation such as these.
template <>
type::Type expressionTypeOf<double>() {
    return type::Number;
}
template <>
type::Type expressionTypeOf<std::string>() {
    return type::String;
}
template <>
type::Type expressionTypeOf<bool>() {
    return type::Boolean;
}
template <>
type::Type expressionTypeOf<Color>() {
    return type::Color;
}
template <>
type::Type expressionTypeOf<Value>() {
    return type::Value;
}
template <>
type::Type expressionTypeOf<ValueObject>() {
    return type::Object;
}
template <>
type::Type expressionTypeOf<Collator>() {
    return type::Collator;
}
template <>
type::Type expressionTypeOf<Image>() {
    return type::Image;
}
template <>
type::Type expressionTypeOf<type::ErrorType>() {
    return type::Error;
}
// Carries no length, so arrays of any size fit, provided their items fit value.
template <>
type::Type expressionTypeOf<ValueArray>() {
    return type::Array(type::Value);
}
// The length is part of the type, so isSubtype refuses array<number, 3> here, and also an array of
// unknown length.
template <>
type::Type expressionTypeOf<std::array<double, 2>>() {
    return type::Array(type::Number, 2);
}
template <>
type::Type expressionTypeOf<std::array<double, 4>>() {
    return type::Array(type::Number, 4);
}
// Same type as the pair of doubles, since expressions have no separate float kind;
// fromExpressionValue does the narrowing.
template <>
type::Type expressionTypeOf<std::array<float, 2>>() {
    return type::Array(type::Number, 2);
}

Result<Color> rgba(double r, double g, double b, double a) {
    // Called only when a check fails, so valid colours build no text. Each component becomes a
    // Value for stringify, which prints whole numbers without decimals: a red of 300 shows as
    // "300".
    auto components = [&] {
        return stringify(r) + ", " + stringify(g) + ", " + stringify(b) + ", " + stringify(a);
    };
    if (r > 255 || r < 0 || g > 255 || g < 0 || b > 255 || b < 0) {
        return EvaluationError{"Invalid rgba value [" + components() +
                               "]: 'r', 'g', and 'b' must be between 0 and 255."};
    }
    // Reached only when the colour components are in range, so an input wrong in both respects
    // reports r, g and b first.
    if (a < 0 || a > 1) {
        return EvaluationError{"Invalid rgba value [" + components() +
                               "]: 'a' must be between 0 and 1."};
    }
    // Scales r, g and b to 0..1 and multiplies them by alpha, as the result is premultiplied:
    // (255, 0, 0, 0.5) becomes (0.5, 0, 0, 0.5).
    return Color{static_cast<float>(r / 255 * a), static_cast<float>(g / 255 * a),
                 static_cast<float>(b / 255 * a), static_cast<float>(a)};
}

}  // namespace map::style::expression
