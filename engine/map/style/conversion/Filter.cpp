/*
 * Turns a filter value into an Expression, accepting both the expression syntax and the older
 * array syntax. Converter<Filter> asks isExpressionFilter which of the two it has: expressions go
 * to ParsingContext, while legacy filters are walked by legacyFilterAt, which rewrites them into
 * compound expressions such as filter-==. A legacy filter is also kept as a plain value beside its
 * expression. Failure travels as a null pointer or an empty optional, which createExpression and
 * negate pass through, so their calls can be nested without checks in between.
 */
#include "map/style/conversion/Filter.h"

#include "map/style/expression/BooleanOperator.h"
#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/Dsl.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/ParsingContext.h"

namespace map::style::conversion {

using namespace expression;

namespace {

using ExpressionPtr = std::unique_ptr<Expression>;
using Arguments = std::vector<ExpressionPtr>;

// Decides by shape, because several operators exist in both syntaxes. A false answer sends the
// value to the legacy converter, and that includes empty arrays and values that are no arrays at
// all.
bool isExpressionFilterAt(const Convertible& value, std::size_t depth) {
    if (!isArray(value) || arrayLength(value) == 0)
        return false;
    // Past the depth limit the expression parser refuses the value with its own message.
    if (depth > maxLegacyFilterDepth)
        return true;
    const std::size_t length = arrayLength(value);
    const auto op = toStringView(arrayMember(value, 0));
    if (!op)
        return false;
    // ["has", "name"] is taken as an expression, whereas ["has", "$id"] and ["has", "$type"] use
    // the special names of the legacy syntax.
    if (*op == "has") {
        if (length < 2)
            return false;
        const auto property = toStringView(arrayMember(value, 1));
        return property && *property != "$id" && *property != "$type";
    }
    if (*op == "!in" || *op == "!has" || *op == "none")
        return false;
    // ["in", "class", "a", "b"] is legacy, since a text is followed by plain values. ["in", "a",
    // ["literal", ["a", "b"]]] has an array in third place and is an expression.
    if (*op == "in") {
        if (length < 3)
            return false;
        if (!toStringView(arrayMember(value, 1)))
            return true;
        return isArray(arrayMember(value, 2));
    }
    // ["==", "class", "road"] has three elements and no nested array, so it counts as legacy.
    // ["==", ["get", "class"], "road"] has an array operand and counts as an expression.
    if (*op == "==" || *op == "!=" || *op == ">" || *op == ">=" || *op == "<" || *op == "<=") {
        return length != 3 || isArray(arrayMember(value, 1)) || isArray(arrayMember(value, 2));
    }
    if (*op == "any" || *op == "all") {
        // A single legacy child makes the whole combination legacy. toBool is tested for presence,
        // not for its value, so a literal false is as acceptable as true: ["all", ["has", "a"],
        // false] is an expression.
        for (std::size_t i = 1; i < length; ++i) {
            const Convertible item = arrayMember(value, i);
            if (!isExpressionFilterAt(item, depth + 1) && !toBool(item))
                return false;
        }
        return true;
    }
    return true;
}

/// Literals of the elements from first on; none with the parser's errors on failure.
std::optional<Arguments> literalArguments(const Convertible& value, std::size_t first,
                                          Error& error) {
    Arguments arguments;
    for (std::size_t i = first; i < arrayLength(value); ++i) {
        // Each element gets a fresh context, so the reported errors concern only the element that
        // failed.
        ParsingContext ctx;
        ParseResult literal = Literal::parse(arrayMember(value, i), ctx);
        if (!literal) {
            error.message = ctx.getCombinedErrors();
            return std::nullopt;
        }
        arguments.push_back(std::move(*literal));
    }
    return arguments;
}

// Missing arguments mean that an earlier step failed, so nothing is built. The names any and all
// map to their own classes; other names are resolved by createCompoundExpression in a context that
// expects a boolean.
ExpressionPtr createExpression(std::string_view name, std::optional<Arguments> arguments,
                               Error& error) {
    if (!arguments)
        return nullptr;
    if (name == "any")
        return std::make_unique<Any>(std::move(*arguments));
    if (name == "all")
        return std::make_unique<All>(std::move(*arguments));
    ParsingContext ctx(type::Boolean);
    ParseResult result = createCompoundExpression(name, std::move(*arguments), ctx);
    if (!result) {
        error.message = ctx.getCombinedErrors();
        return nullptr;
    }
    return std::move(*result);
}

// Passes a failed operand on as null instead of wrapping it, which lets the callers negate a
// conversion result directly.
ExpressionPtr negate(ExpressionPtr expression, Error& error) {
    if (!expression)
        return nullptr;
    Arguments arguments;
    arguments.push_back(std::move(expression));
    return createExpression("!", std::move(arguments), error);
}

// The length is tested before element 1 is read. The returned view points into the document and
// must not outlive it.
std::optional<std::string_view> filterProperty(const Convertible& value, Error& error) {
    const auto property = arrayLength(value) > 1 ? toStringView(arrayMember(value, 1))
                                                 : std::optional<std::string_view>();
    if (!property)
        error.message = "filter property must be a string";
    return property;
}

// The special properties are folded into the expression name, so their literals start at element
// 2: ["==", "$type", "Point"] becomes filter-type-== with "Point". For other properties the name
// itself is the first literal, so ["==", "class", "road"] becomes filter-== with "class" and
// "road".
ExpressionPtr convertComparison(std::string_view op, const Convertible& value, Error& error) {
    const auto property = filterProperty(value, error);
    if (!property)
        return nullptr;
    if (*property == "$type")
        return createExpression("filter-type-" + std::string(op), literalArguments(value, 2, error),
                                error);
    if (*property == "$id")
        return createExpression("filter-id-" + std::string(op), literalArguments(value, 2, error),
                                error);
    return createExpression("filter-" + std::string(op), literalArguments(value, 1, error), error);
}

// Takes any number of candidates: ["in", "class", "a", "b"] becomes filter-in with "class", "a"
// and "b". As in convertComparison, $type and $id are left out of the arguments.
ExpressionPtr convertMembership(const Convertible& value, Error& error) {
    const auto property = filterProperty(value, error);
    if (!property)
        return nullptr;
    if (*property == "$type")
        return createExpression("filter-type-in", literalArguments(value, 2, error), error);
    if (*property == "$id")
        return createExpression("filter-id-in", literalArguments(value, 2, error), error);
    return createExpression("filter-in", literalArguments(value, 1, error), error);
}

// Presence of $type is answered with a constant true, and $id needs no argument. Elements after
// the property are ignored.
ExpressionPtr convertPresence(const Convertible& value, Error& error) {
    const auto property = filterProperty(value, error);
    if (!property)
        return nullptr;
    if (*property == "$type")
        return makeLiteral(Value(true));
    if (*property == "$id")
        return createExpression("filter-has-id", Arguments{}, error);
    Arguments arguments;
    arguments.push_back(makeLiteral(*property));
    return createExpression("filter-has", std::move(arguments), error);
}

ExpressionPtr legacyFilterAt(const Convertible& value, Error& error, std::size_t depth);

// Converts the operands after the operator, one level deeper. The first one that fails ends the
// conversion, and createExpression then returns null for the whole combination.
std::optional<Arguments> convertElements(const Convertible& value, Error& error,
                                         std::size_t depth) {
    Arguments arguments;
    for (std::size_t i = 1; i < arrayLength(value); ++i) {
        ExpressionPtr item = legacyFilterAt(arrayMember(value, i), error, depth + 1);
        if (!item)
            return std::nullopt;
        arguments.push_back(std::move(item));
    }
    return arguments;
}

// Rewrites one legacy filter and recurses through convertElements for any, all and none. An
// undefined value means no filter and becomes a constant true.
ExpressionPtr legacyFilterAt(const Convertible& value, Error& error, std::size_t depth) {
    if (isUndefined(value))
        return makeLiteral(Value(true));
    if (!isArray(value) || arrayLength(value) == 0) {
        error.message = "filter value must be a non empty array";
        return nullptr;
    }
    const auto op = toStringView(arrayMember(value, 0));
    if (!op) {
        error.message = "filter operator must be a string";
        return nullptr;
    }
    // An operator without operands has a fixed result: ["any"] is false, as there is no
    // alternative that could match, while ["all"], ["none"] and the others are true. Later
    // branches can rely on at least two elements.
    if (arrayLength(value) == 1)
        return makeLiteral(Value(*op != "any"));
    // Bounds the recursion, so a deeply nested document gives an error instead of exhausting the
    // stack.
    if (depth > maxLegacyFilterDepth) {
        error.message = "filter nesting is too deep";
        return nullptr;
    }
    if (*op == "within") {
        ParsingContext ctx;
        ParseResult parsed = ctx.parseExpression(value);
        return parsed ? std::move(*parsed) : nullptr;
    }
    if (*op == "==" || *op == "<" || *op == ">" || *op == "<=" || *op == ">=")
        return convertComparison(*op, value, error);
    // The negative operators have no expression of their own here; each is built as its positive
    // form wrapped in "!". In this way != reuses ==, none reuses any, and !in and !has follow the
    // same pattern.
    if (*op == "!=")
        return negate(convertComparison("==", value, error), error);
    if (*op == "any")
        return createExpression("any", convertElements(value, error, depth), error);
    if (*op == "all")
        return createExpression("all", convertElements(value, error, depth), error);
    if (*op == "none")
        return negate(createExpression("any", convertElements(value, error, depth), error), error);
    if (*op == "in")
        return convertMembership(value, error);
    if (*op == "!in")
        return negate(convertMembership(value, error), error);
    if (*op == "has")
        return convertPresence(value, error);
    if (*op == "!has")
        return negate(convertPresence(value, error), error);
    // An operator not handled above gives a filter that accepts everything; it is not reported as
    // an error.
    return makeLiteral(Value(true));
}

// Copies the filter as nested plain values. Undefined input and arrays below the depth limit give
// nullopt, which the caller one level up replaces by a placeholder.
std::optional<FeatureValue> legacyValueAt(const Convertible& value, std::size_t depth) {
    if (isUndefined(value))
        return std::nullopt;
    if (isArray(value)) {
        if (depth > maxLegacyFilterDepth)
            return std::nullopt;
        std::vector<FeatureValue> items;
        items.reserve(arrayLength(value));
        for (std::size_t i = 0; i < arrayLength(value); ++i) {
            auto item = legacyValueAt(arrayMember(value, i), depth + 1);
            // An element without a value form, such as null or an object, is stored as a default
            // FeatureValue rather than dropped, so positions do not shift: ["in", "a", null, 1]
            // keeps four items.
            items.push_back(item ? std::move(*item) : FeatureValue());
        }
        return FeatureValue(std::move(items));
    }
    return toValue(value);
}

}  // namespace

bool isExpressionFilter(const Convertible& value) {
    return isExpressionFilterAt(value, 0);
}

std::unique_ptr<Expression> legacyFilterToExpression(const Convertible& value, Error& error) {
    return legacyFilterAt(value, error, 0);
}

std::optional<FeatureValue> legacyFilterToValue(const Convertible& value) {
    return legacyValueAt(value, 0);
}

// The second member of the result is filled only for legacy input. For an undefined value the
// expression is a constant true and that member stays empty.
std::optional<Filter> Converter<Filter>::operator()(const Convertible& value, Error& error) const {
    if (isExpressionFilter(value)) {
        ParsingContext ctx(type::Boolean);
        ParseResult parsed = ctx.parseExpression(value);
        if (!parsed) {
            error.message = ctx.getCombinedErrors();
            return std::nullopt;
        }
        return Filter{std::shared_ptr<const Expression>(std::move(*parsed)), std::nullopt};
    }
    ExpressionPtr expression = legacyFilterToExpression(value, error);
    if (!expression)
        return std::nullopt;
    return Filter{std::shared_ptr<const Expression>(std::move(expression)),
                  legacyFilterToValue(value)};
}

}  // namespace map::style::conversion
