/*
 * Reads constants from JSON and writes them back. Literal::parse takes either a bare scalar or the
 * ["literal", data] form, and parseValue converts the data recursively, including nested arrays
 * and objects. Literal::serialize restores the wrapped form where a bare value would not parse
 * back.
 */
#include "map/style/expression/Literal.h"

#include "map/util/StringUtil.h"

namespace map::style::expression {

bool Literal::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Literal)
        return false;
    return value == static_cast<const Literal&>(other).value;
}

FeatureValue Literal::serialize() const {
    // Arrays and objects need the wrapper: parse rejects a bare object and would take a bare array
    // for the "literal" form itself.
    if (getType().is<type::Array>() || getType().is<type::ObjectType>()) {
        return std::vector<FeatureValue>{std::string("literal"),
                                         *fromExpressionValue<FeatureValue>(value)};
    }
    return *fromExpressionValue<FeatureValue>(value);
}

std::optional<Value> parseValue(const Convertible& value, ParsingContext& ctx, std::size_t depth) {
    // Bounds the recursion: each array or object level adds one to depth, and an empty result
    // travels up through all callers.
    if (depth >= maxExpressionDepth)
        return std::nullopt;
    if (isUndefined(value))
        return Value(NullValue{});
    if (isObject(value)) {
        ValueObject result;
        bool failed = false;
        eachMember(value,
                   [&](const std::string& key,
                       const Convertible& member) -> std::optional<conversion::Error> {
                       // The callback reports a failure through this flag and not through its
                       // return value, so members after a failed one are still offered and are
                       // skipped here.
                       if (failed)
                           return std::nullopt;
                       auto parsed = parseValue(member, ctx, depth + 1);
                       if (!parsed) {
                           failed = true;
                           return std::nullopt;
                       }
                       result.emplace(key, std::move(*parsed));
                       return std::nullopt;
                   });
        if (failed)
            return std::nullopt;
        return Value(std::move(result));
    }
    if (isArray(value)) {
        ValueArray result;
        const std::size_t length = arrayLength(value);
        result.reserve(length);
        for (std::size_t i = 0; i < length; ++i) {
            auto parsed = parseValue(arrayMember(value, i), ctx, depth + 1);
            if (!parsed)
                return std::nullopt;
            result.push_back(std::move(*parsed));
        }
        return Value(std::move(result));
    }
    // Scalars straight from the JSON, as converting its feature value would give them.
    if (const auto number = toDouble(value))
        return Value(*number);
    if (const auto boolean = toBool(value))
        return Value(*boolean);
    if (const auto text = toStringView(value))
        return Value(std::in_place_type<std::string>, *text);
    return std::nullopt;
}

ParseResult Literal::parse(const Convertible& value, ParsingContext& ctx) {
    if (isObject(value)) {
        ctx.error(R"(Bare objects invalid. Use ["literal", {...}] instead.)");
        return std::nullopt;
    }
    if (isArray(value)) {
        const std::size_t length = arrayLength(value);
        if (length != 2) {
            ctx.error("'literal' expression requires exactly one argument, but found " +
                      util::toString(length - 1) + " instead.");
            return std::nullopt;
        }
        auto parsed = parseValue(arrayMember(value, 1), ctx);
        if (!parsed) {
            ctx.error("Expression nesting is too deep.");
            return std::nullopt;
        }
        const auto& expected = ctx.getExpected();
        // An empty array has no element to tell its item type, so it takes the expected array type
        // when that has no fixed length or length 0. If an array of length 3 is expected, the
        // value keeps the type derived from itself, and the mismatch is not hidden here.
        if (expected && parsed->is<ValueArray>() && parsed->get<ValueArray>().empty()) {
            if (const auto* array = std::get_if<type::Array>(&*expected);
                array && (!array->N || *array->N == 0)) {
                return std::make_unique<Literal>(*array, ValueArray{});
            }
        }
        // The node derives its type from the value, not from the expected type.
        return std::make_unique<Literal>(std::move(*parsed));
    }
    // Scalars, by far the most common literals, are read straight into their value.
    if (isUndefined(value))
        return std::make_unique<Literal>(Value(NullValue{}));
    // This constructor and the text one below build the value in place and set the type directly,
    // skipping a temporary Value.
    if (const auto number = toDouble(value))
        return std::make_unique<Literal>(std::in_place_type<double>, *number);
    if (const auto boolean = toBool(value))
        return std::make_unique<Literal>(Value(*boolean));
    if (const auto text = toStringView(value))
        return std::make_unique<Literal>(std::in_place_type<std::string>, *text);
    auto parsed = parseValue(value, ctx);
    if (!parsed)
        return std::nullopt;
    return std::make_unique<Literal>(std::move(*parsed));
}

}  // namespace map::style::expression
