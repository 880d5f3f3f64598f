// "at", "in" and "length".
#include "map/style/expression/At.h"
#include "map/style/expression/ChildValue.h"
#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/In.h"
#include "map/style/expression/Length.h"
#include "map/style/expression/OutOfLine.h"
#include "map/tile/GeometryTileFeature.h"
#include "map/util/StringUtil.h"

#include <cmath>

#include <algorithm>

namespace map::style::expression {

namespace {
std::string countText(std::size_t n) {
    return util::toString(uint64_t(n));
}
}  // namespace

ParseResult At::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    // n counts the operator's name as well, so two arguments make 3, and ["at", 0] is reported as
    // 1 argument.
    if (n != 3) {
        ctx.error("Expected 2 arguments, but found " + countText(n - 1) + " instead.");
        return std::nullopt;
    }
    auto index = ctx.parse(arrayMember(value, 1), 1, type::Number);
    // The type the parent expects becomes the item type: where a number is expected the input must
    // be an array of numbers, and with no expectation the items are of type value.
    const type::Type itemType = ctx.getExpected() ? *ctx.getExpected() : type::Value;
    auto input = ctx.parse(arrayMember(value, 2), 2, type::Array(itemType));
    // Tested only after both operands are parsed, so a bad index does not keep errors in the input
    // from being found.
    if (!index || !input)
        return std::nullopt;
    return std::make_unique<At>(std::move(*index), std::move(*input));
}

EvaluationResult At::evaluate(const EvaluationContext& params) const {
    // Both operands are evaluated before either is checked, and when both fail the index's error
    // is the one returned.
    const EvaluationResult evaluatedIndex = index->evaluate(params);
    const EvaluationResult evaluatedInput = input->evaluate(params);
    if (!evaluatedIndex)
        return evaluatedIndex;
    if (!evaluatedInput)
        return evaluatedInput;
    const double i = evaluatedIndex->get<double>();
    const auto& array = evaluatedInput->get<ValueArray>();
    // The range is tested before wholeness, so -0.5 is reported as out of bounds and not as a
    // non-integer.
    if (i < 0)
        return EvaluationError{"Array index out of bounds: " + util::toString(i, false) + " < 0."};
    if (i >= double(array.size())) {
        // The size is made signed before 1 is taken off: three items print 2 as the last index,
        // and an empty array prints -1 where an unsigned size would wrap.
        return EvaluationError{"Array index out of bounds: " + util::toString(i, false) + " > " +
                               std::to_string(static_cast<long long>(array.size()) - 1) + "."};
    }
    // NaN slips through both range tests above and is caught here, since it is unequal to itself;
    // that keeps the cast below defined.
    if (i != std::floor(i)) {
        return EvaluationError{"Array index must be an integer, but found " +
                               util::toString(i, false) + " instead."};
    }
    return array[static_cast<std::size_t>(i)];
}

bool At::operator==(const Expression& other) const {
    if (other.getKind() != Kind::At)
        return false;
    const auto& rhs = static_cast<const At&>(other);
    return *index == *rhs.index && *input == *rhs.input;
}

namespace {

// The value type passes at parse time because its real type is known only on evaluation, where
// evaluate checks it again.
bool isNeedleType(const type::Type& t) {
    return t.is<type::BooleanType>() || t.is<type::StringType>() || t.is<type::NumberType>() ||
           t.is<type::NullType>() || t.is<type::ValueType>();
}
bool isHaystackType(const type::Type& t) {
    return t.is<type::Array>() || t.is<type::ValueType>() || t.is<type::StringType>() ||
           t.is<type::NullType>();
}

}  // namespace

ParseResult In::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n != 3) {
        ctx.error("Expected 2 arguments, but found " + countText(n - 1) + " instead.");
        return std::nullopt;
    }
    auto needle = ctx.parse(arrayMember(value, 1), 1, type::Value);
    if (!needle)
        return std::nullopt;
    auto haystack = ctx.parse(arrayMember(value, 2), 2, type::Value);
    if (!haystack)
        return std::nullopt;
    if (!isNeedleType((*needle)->getType())) {
        ctx.error("Expected first argument to be of type boolean, string or number, but found " +
                  type::toString((*needle)->getType()) + " instead.");
        return std::nullopt;
    }
    if (!isHaystackType((*haystack)->getType())) {
        ctx.error("Expected second argument to be of type array or string, but found " +
                  type::toString((*haystack)->getType()) + " instead.");
        return std::nullopt;
    }
    return std::make_unique<In>(std::move(*needle), std::move(*haystack));
}

// needleKey is taken from the member needle, as the parameter needle_ is already moved from;
// needle must therefore be declared before needleKey in the class.
In::In(std::unique_ptr<Expression> needle_, std::unique_ptr<Expression> haystack_)
    : Expression(Kind::In, type::Boolean),
      needle(std::move(needle_)),
      haystack(std::move(haystack_)),
      needleKey(featureGetKey(*needle)) {
    if (haystack->getKind() == Kind::Literal &&
        static_cast<const Literal&>(*haystack).getValue().is<ValueArray>()) {
        literalList = true;
        for (const Value& item :
             static_cast<const Literal&>(*haystack).getValue().get<ValueArray>()) {
            // Items that no view can hold are left out. The views refer to the literal owned by
            // haystack, so that literal must stay alive and unchanged while they are used.
            if (ValueView v; ValueView::from(item, v))
                literalItems.push_back(v);
        }
    }
}

// Answers without building Values where it can. A false return means no answer, not a result of
// false, and evaluate then repeats the work on the full path, which also builds the error
// messages.
bool In::evaluateView(const EvaluationContext& params, ValueView& out) const {
    // The haystack is read from the kept item views when it is a literal list, else viewed.
    const bool list = literalList;
    ValueView h;
    if (!list && !haystack->evaluateView(params, h))
        return false;
    ValueView n;
    // A colour needle is declined so that the full path raises its type error.
    if (!inputView(*needle, needleKey, params, n) || n.kind == ValueView::Kind::Color)
        return false;
    if (list) {
        // A null needle is never found, even in a list that holds null, which is why this test
        // precedes both searches below.
        if (n.kind == ValueView::Kind::Null) {
            out = ValueView::of(false);
            return true;
        }
        bool found = false;
        if (n.kind == ValueView::Kind::String) {
            // Text needles, the usual case, compared with the text items only.
            const std::string_view text = n.text();
            for (const ValueView& v : literalItems) {
                if (v.kind == ValueView::Kind::String && util::sameText(v.text(), text)) {
                    found = true;
                    break;
                }
            }
        } else {
            found = std::any_of(literalItems.begin(), literalItems.end(),
                                [&](const ValueView& v) { return v == n; });
        }
        out = ValueView::of(found);
        return true;
    }
    // Runs before the null test: with a null needle and a number as haystack, the full path must
    // still report the haystack's type.
    if (h.kind != ValueView::Kind::Null && h.kind != ValueView::Kind::String)
        return false;
    if (n.kind == ValueView::Kind::Null || h.kind == ValueView::Kind::Null) {
        out = ValueView::of(false);
        return true;
    }
    // Other needles are searched for in their text form, which the full path builds.
    if (n.kind != ValueView::Kind::String)
        return false;
    // A plain substring search: "road" is found in "railroad" at 4, and an empty needle is found
    // in any text at 0.
    out = ValueView::of(h.text().find(n.text()) != std::string_view::npos);
    return true;
}

EvaluationResult In::evaluate(const EvaluationContext& params) const {
    if (ValueView view; In::evaluateView(params, view))
        return toResult(view);
    return outOfLine([&]() -> EvaluationResult {
        // The haystack comes first here as in evaluateView, and its error returns before the
        // needle is evaluated.
        const ChildValue evaluatedHaystack(*haystack, params);
        if (!evaluatedHaystack)
            return evaluatedHaystack.error();
        const ChildValue evaluatedNeedle(*needle, params);
        if (!evaluatedNeedle)
            return evaluatedNeedle.error();
        const Value& n = *evaluatedNeedle;
        const Value& h = *evaluatedHaystack;
        if (!(n.is<bool>() || n.is<std::string>() || n.is<double>() || n.is<NullValue>())) {
            return EvaluationError{
                "Expected first argument to be of type boolean, string or number, but found " +
                type::toString(typeOf(n)) + " instead."};
        }
        if (!(h.is<ValueArray>() || h.is<std::string>() || h.is<NullValue>())) {
            return EvaluationError{
                "Expected second argument to be of type array or string, but found " +
                type::toString(typeOf(h)) + " instead."};
        }
        // Follows both type checks, so null gives false only when the other operand has a
        // permitted type.
        if (n.is<NullValue>() || h.is<NullValue>())
            return false;
        if (h.is<std::string>())
            return h.get<std::string>().find(toString(n)) != std::string::npos;
        const auto& array = h.get<ValueArray>();
        return std::find(array.begin(), array.end(), n) != array.end();
    });
}

bool In::operator==(const Expression& other) const {
    if (other.getKind() != Kind::In)
        return false;
    const auto& rhs = static_cast<const In&>(other);
    return *needle == *rhs.needle && *haystack == *rhs.haystack;
}

ParseResult Length::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n != 2) {
        ctx.error("Expected one argument, but found " + countText(n - 1) + " instead.");
        return std::nullopt;
    }
    // Parsed without an expected type because two unrelated types are allowed; the result's type
    // is checked below, and a value type is left for evaluate to check.
    auto input = ctx.parse(arrayMember(value, 1), 1);
    if (!input)
        return std::nullopt;
    const type::Type& t = (*input)->getType();
    if (!(t.is<type::Array>() || t.is<type::StringType>() || t.is<type::ValueType>())) {
        ctx.error("Expected argument of type string or array, but found " + type::toString(t) +
                  " instead.");
        return std::nullopt;
    }
    return std::make_unique<Length>(std::move(*input));
}

EvaluationResult Length::evaluate(const EvaluationContext& params) const {
    const EvaluationResult value = input->evaluate(params);
    if (!value)
        return value;
    if (value->is<ValueArray>())
        return double(value->get<ValueArray>().size());
    // Counts the bytes of the string, so a character stored as two UTF-8 bytes adds 2.
    if (value->is<std::string>())
        return double(value->get<std::string>().size());
    return EvaluationError{"Expected value to be of type string or array, but found " +
                           type::toString(typeOf(*value)) + " instead."};
}

bool Length::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Length)
        return false;
    return *input == *static_cast<const Length&>(other).input;
}

}  // namespace map::style::expression
