/*
 * Parses and evaluates comparisons of two operands, with or without a collator. Parsing checks the
 * operand types and picks one of two node classes. The plain node sorts itself at construction by
 * its operator and by which operands are literals, and evaluation then takes the shortest path
 * that fits, reading operands as views. Where a view path returns false, the full path evaluates
 * both operands as Values and raises the errors. The two paths have to agree, so a change to one
 * needs its match in the other. A collator node has the full path only.
 */
#include "map/style/expression/Comparison.h"
#include "map/style/expression/OutOfLine.h"
#include "map/tile/GeometryTileFeature.h"
#include "map/util/SameText.h"

#include "map/style/expression/Assertion.h"
#include "map/style/expression/ChildValue.h"

namespace map::style::expression {
namespace {

bool isEqual(const Value& a, const Value& b) {
    // Values of different kinds are unequal without any conversion, so the number 1 does not equal
    // the text "1".
    if (a.index() != b.index())
        return false;
    return a == b;
}
bool notEqual(const Value& a, const Value& b) {
    return !isEqual(a, b);
}

// Byte order over unsigned bytes, a proper prefix first.
int compareText(const std::string& a, const std::string& b) {
    return a.compare(b);
}

// Operands of mixed or other kinds give false under all four ordering operators: for 1 and "a"
// both < and >= are false, so neither can be written as the negation of the other. Texts are
// reduced to an int compared with 0: "a" and "b" give a negative number, which makes < true.
template <class Op>
bool ordered(const Value& a, const Value& b, Op op) {
    if (a.is<double>() && b.is<double>())
        return op(a.get<double>(), b.get<double>());
    if (a.is<std::string>() && b.is<std::string>())
        return op(compareText(a.get<std::string>(), b.get<std::string>()), 0);
    return false;
}

bool less(const Value& a, const Value& b) {
    return ordered(a, b, [](auto x, auto y) { return x < y; });
}
bool greater(const Value& a, const Value& b) {
    return ordered(a, b, [](auto x, auto y) { return x > y; });
}
bool lessEqual(const Value& a, const Value& b) {
    return ordered(a, b, [](auto x, auto y) { return x <= y; });
}
bool greaterEqual(const Value& a, const Value& b) {
    return ordered(a, b, [](auto x, auto y) { return x >= y; });
}

CollatorComparison::CompareFunction collatorComparatorFor(std::string_view op) {
    if (op == "==")
        return [](const std::string& a, const std::string& b, const Collator& c) {
            return c.compare(a, b) == 0;
        };
    if (op == "!=")
        return [](const std::string& a, const std::string& b, const Collator& c) {
            return c.compare(a, b) != 0;
        };
    if (op == "<")
        return [](const std::string& a, const std::string& b, const Collator& c) {
            return c.compare(a, b) < 0;
        };
    if (op == ">")
        return [](const std::string& a, const std::string& b, const Collator& c) {
            return c.compare(a, b) > 0;
        };
    if (op == "<=")
        return [](const std::string& a, const std::string& b, const Collator& c) {
            return c.compare(a, b) <= 0;
        };
    if (op == ">=")
        return [](const std::string& a, const std::string& b, const Collator& c) {
            return c.compare(a, b) >= 0;
        };
    // Unknown operators give null, which the constructor replaces with equality.
    return nullptr;
}

bool isEquality(std::string_view op) {
    return op == "==" || op == "!=";
}

// Booleans and null can be tested for equality but have no order. The value type passes in both
// cases and is settled by an assertion or at evaluation.
bool isComparableType(std::string_view op, const type::Type& t) {
    if (isEquality(op)) {
        return t.is<type::StringType>() || t.is<type::BooleanType>() || t.is<type::NumberType>() ||
               t.is<type::NullType>() || t.is<type::ValueType>();
    }
    return t.is<type::StringType>() || t.is<type::NumberType>() || t.is<type::ValueType>();
}

std::unique_ptr<Expression> assertType(const type::Type& t, std::unique_ptr<Expression> input) {
    std::vector<std::unique_ptr<Expression>> inputs;
    inputs.push_back(std::move(input));
    return std::make_unique<Assertion>(t, std::move(inputs));
}

}  // namespace

// The returned pointers also serve as tags: the constructor and generalView compare them to tell
// operators apart. A new operator needs a branch in generalView too, which otherwise declines and
// leaves the work to the full path.
BasicComparison::CompareFunction comparatorFor(std::string_view op) {
    if (op == "==")
        return isEqual;
    if (op == "!=")
        return notEqual;
    if (op == "<")
        return less;
    if (op == ">")
        return greater;
    if (op == "<=")
        return lessEqual;
    if (op == ">=")
        return greaterEqual;
    return nullptr;
}

// Members are initialised in their declared order, on which this list depends: compare reads op,
// and checkTypesAtRuntime reads the types of lhs and rhs after they are moved in. The flag is set
// just for ordering operators with a value-typed operand, since equality is defined across kinds.
BasicComparison::BasicComparison(std::string op_, std::unique_ptr<Expression> lhs_,
                                 std::unique_ptr<Expression> rhs_)
    : Expression(Kind::Comparison, type::Boolean),
      op(std::move(op_)),
      compare(comparatorFor(op)),
      lhs(std::move(lhs_)),
      rhs(std::move(rhs_)),
      checkTypesAtRuntime(!isEquality(op) && (lhs->getType().is<type::ValueType>() ||
                                              rhs->getType().is<type::ValueType>())) {
    if (!compare)
        compare = isEqual;
    // A literal's view points into the literal, which this comparison owns.
    lhsIsLiteral =
        lhs->getKind() == Kind::Literal && lhs->evaluateView(emptyEvaluationContext(), lhsLiteral);
    // A literal that no view can hold, such as a list, leaves its flag false and is then handled
    // like a computed operand.
    rhsIsLiteral =
        rhs->getKind() == Kind::Literal && rhs->evaluateView(emptyEvaluationContext(), rhsLiteral);
    lhsKey = featureGetKey(*lhs);
    rhsKey = featureGetKey(*rhs);
    // With exactly one literal the sides can be swapped, as equality is symmetric. For ["==",
    // ["get", "class"], "park"] the variable is lhs with its key, literal is the view of "park"
    // and matchGives is true; under "!=" only matchGives changes.
    if ((compare == isEqual || compare == notEqual) && lhsIsLiteral != rhsIsLiteral) {
        literalEquality = true;
        matchGives = compare == isEqual;
        variable = lhsIsLiteral ? rhs.get() : lhs.get();
        variableKey = lhsIsLiteral ? rhsKey : lhsKey;
        literal = lhsIsLiteral ? lhsLiteral : rhsLiteral;
        keyTextEquality = variableKey && literal.kind == ValueView::Kind::String;
        if (keyTextEquality) {
            inPlace.kind = FeatureTest::Kind::TextEquality;
            inPlace.key = variableKey;
            // The text is a view into the literal operand, so the test is valid only as long as
            // this comparison lives.
            inPlace.text = literal.text();
            inPlace.equalGives = matchGives;
        }
        if (variable->getKind() == Kind::CompoundExpression) {
            const auto& call = static_cast<const CompoundExpression&>(*variable);
            if (call.operatorName() == "geometry-type" && call.getArguments().empty()) {
                geometryEquality = true;
                inPlace.kind = FeatureTest::Kind::GeometryType;
                // Works out the answer for each geometry type ahead of evaluation. With "!=" and a
                // literal equal to the name of type 1 alone, same is false, true, false, false and
                // the table becomes true, false, true, true. A literal that is no text never
                // matches, so the table is all false for "==" and all true for "!=".
                for (uint8_t t = 0; t < 4; ++t) {
                    const bool same = literal.kind == ValueView::Kind::String &&
                                      literal.text() == geometryTypeName(t);
                    inPlace.geometryGives[t] = same == matchGives;
                }
            }
        }
    }
}

// The view paths are separate functions that evaluateView enters by a jump, so that each
// keeps only the frame it needs: the equality with a literal is most filters' whole work.
bool BasicComparison::evaluateView(const EvaluationContext& params, ValueView& out) const {
    if (geometryEquality) {
        // The geometry type's name compared with the literal, as a table look-up.
        if (!params.feature)
            return false;
        out = ValueView::of(inPlace.apply(*params.feature) != 0);
        return true;
    }
    // literalEquality is also true whenever geometryEquality or keyTextEquality is, so it must be
    // tested after them or the shorter paths would never run.
    if (keyTextEquality)
        return keyTextView(params, out);
    if (literalEquality)
        return literalView(params, out);
    return generalView(params, out);
}

// A property compared for equality with a literal text, read from the feature in place: a
// missing property or one of another kind is unequal; lists and maps, which views cannot hold,
// take the full path.
[[gnu::noinline]] bool BasicComparison::keyTextView(const EvaluationContext& params,
                                                    ValueView& out) const {
    const GeometryTileFeature* feature = params.feature;
    if (!feature)
        return false;
    // apply answers in three ways: negative when it cannot tell, 0 for false and a positive number
    // for true.
    const int result = inPlace.apply(*feature);
    if (result < 0)
        return false;
    out = ValueView::of(result != 0);
    return true;
}

// The test is returned by value, but a text in it still points into the condition, which must
// outlive the copy.
FeatureTest featureTestOf(const Expression& condition) {
    if (const PropertyKey* key = featureHasKey(condition)) {
        FeatureTest test;
        test.kind = FeatureTest::Kind::Has;
        test.key = key;
        return test;
    }
    if (condition.getKind() == Kind::Comparison) {
        // A comparison is a basic or a collator one.
        if (const auto* comparison = dynamic_cast<const BasicComparison*>(&condition)) {
            if (const FeatureTest* test = comparison->featureTest())
                return *test;
        }
    }
    return {};
}

// The common filter form: a value compared for equality with a literal, which is read in place
// instead of copied; texts compared without the general equality of views.
[[gnu::noinline]] bool BasicComparison::literalView(const EvaluationContext& params,
                                                    ValueView& out) const {
    ValueView value;
    if (!inputView(*variable, variableKey, params, value))
        return false;
    bool same;
    if (literal.kind == ValueView::Kind::String)
        same =
            value.kind == ValueView::Kind::String && util::sameText(value.text(), literal.text());
    else
        same = value == literal;
    // Compared with matchGives instead of returned as it is: under "!=" matchGives is false, so
    // unequal operands give false == false, which is true.
    out = ValueView::of(same == matchGives);
    return true;
}

// Comparisons of two computed operands or ordering comparisons, kept out of the equality path
// so that its frame stays small.
[[gnu::noinline]] bool BasicComparison::generalView(const EvaluationContext& params,
                                                    ValueView& out) const {
    ValueView left = lhsLiteral;
    if (!lhsIsLiteral && !lhs->evaluateView(params, left))
        return false;
    ValueView right = rhsLiteral;
    if (!rhsIsLiteral && !rhs->evaluateView(params, right))
        return false;
    using K = ValueView::Kind;
    const bool numbers = left.kind == K::Number && right.kind == K::Number;
    const bool texts = left.kind == K::String && right.kind == K::String;
    // Mismatched operands are declined so that evaluate can raise the error that names both types.
    if (checkTypesAtRuntime && !numbers && !texts)
        return false;
    bool result = false;
    if (compare == isEqual || compare == notEqual) {
        result = (left == right) == (compare == isEqual);
    } else {
        // Texts in byte order over unsigned bytes, as std::string::compare has it.
        const int order = texts ? left.text().compare(right.text()) : 0;
        // Must keep to the rule of ordered: numbers directly, texts through the sign of order, any
        // other pair false.
        auto apply = [&](auto op) {
            if (numbers)
                return op(left.number, right.number);
            return texts && op(order, 0);
        };
        if (compare == less)
            result = apply([](auto x, auto y) { return x < y; });
        else if (compare == greater)
            result = apply([](auto x, auto y) { return x > y; });
        else if (compare == lessEqual)
            result = apply([](auto x, auto y) { return x <= y; });
        else if (compare == greaterEqual)
            result = apply([](auto x, auto y) { return x >= y; });
        else
            return false;
    }
    out = ValueView::of(result);
    return true;
}

EvaluationResult BasicComparison::evaluate(const EvaluationContext& params) const {
    if (ValueView view; BasicComparison::evaluateView(params, view))
        return toResult(view);
    return outOfLine([&]() -> EvaluationResult {
        const ChildValue left(*lhs, params);
        if (!left)
            return left.error();
        const ChildValue right(*rhs, params);
        if (!right)
            return right.error();
        if (checkTypesAtRuntime) {
            const type::Type lt = typeOf(*left);
            const type::Type rt = typeOf(*right);
            // Equal types are not enough: two booleans are refused as well, as only texts and
            // numbers have an order. The number 3 against the text "a" is reported as (number,
            // string).
            if (!(lt == rt && (lt.is<type::StringType>() || lt.is<type::NumberType>()))) {
                return EvaluationError{
                    "Expected arguments for \"" + op +
                    "\" to be (string, string) or (number, number), but found (" +
                    type::toString(lt) + ", " + type::toString(rt) + ") instead."};
            }
        }
        return compare(*left, *right);
    });
}

bool BasicComparison::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Comparison || other.getOperator() != op)
        return false;
    bool equal = false;
    bool first = true;
    const Expression* otherLhs = nullptr;
    const Expression* otherRhs = nullptr;
    other.eachChild([&](const Expression& child) {
        if (first)
            otherLhs = &child;
        else if (!otherRhs)
            otherRhs = &child;
        first = false;
    });
    equal = otherLhs && otherRhs && *lhs == *otherLhs && *rhs == *otherRhs;
    return equal;
}

// Unlike in the plain comparison, the flag is set for equality operators: a value-typed operand
// may turn out not to be text, and evaluate then falls back to the plain comparison instead of
// failing.
CollatorComparison::CollatorComparison(std::string op_, std::unique_ptr<Expression> lhs_,
                                       std::unique_ptr<Expression> rhs_,
                                       std::unique_ptr<Expression> collator_)
    : Expression(Kind::Comparison, type::Boolean),
      op(std::move(op_)),
      compare(collatorComparatorFor(op)),
      lhs(std::move(lhs_)),
      rhs(std::move(rhs_)),
      collator(std::move(collator_)),
      checkTypesAtRuntime(isEquality(op) && (lhs->getType().is<type::ValueType>() ||
                                             rhs->getType().is<type::ValueType>())) {
    if (!compare)
        compare = collatorComparatorFor("==");
}

EvaluationResult CollatorComparison::evaluate(const EvaluationContext& params) const {
    const EvaluationResult left = lhs->evaluate(params);
    if (!left)
        return left;
    const EvaluationResult right = rhs->evaluate(params);
    if (!right)
        return right;
    const bool bothText = left->is<std::string>() && right->is<std::string>();
    // For "==" on the number 5 and the text "5" this gives false without evaluating the collator,
    // so an error in the collator cannot surface in that case.
    if (checkTypesAtRuntime && !bothText)
        return comparatorFor(op)(*left, *right);
    const EvaluationResult evaluatedCollator = collator->evaluate(params);
    if (!evaluatedCollator)
        return evaluatedCollator;
    if (!bothText || !evaluatedCollator->is<Collator>()) {
        // Both operands typed value under an ordering operator: only texts compare.
        return EvaluationError{
            "Expected arguments for \"" + op + "\" to be (string, string), but found (" +
            type::toString(typeOf(*left)) + ", " + type::toString(typeOf(*right)) + ") instead."};
    }
    return compare(left->get<std::string>(), right->get<std::string>(),
                   evaluatedCollator->get<Collator>());
}

bool CollatorComparison::operator==(const Expression& other) const {
    // Compared with an expression of any kind.
    const auto* rhsComparison = dynamic_cast<const CollatorComparison*>(&other);
    // Both comparison classes carry Kind::Comparison, so the cast and not the kind tells them
    // apart.
    if (!rhsComparison || rhsComparison->op != op)
        return false;
    return *collator == *rhsComparison->collator && *lhs == *rhsComparison->lhs &&
           *rhs == *rhsComparison->rhs;
}

ParseResult BasicComparison::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n != 3 && n != 4) {
        ctx.error("Expected two or three arguments.");
        return std::nullopt;
    }
    const std::string op = *toString(arrayMember(value, 0));
    auto lhs = ctx.parse(arrayMember(value, 1), 1, type::Value);
    if (!lhs)
        return std::nullopt;
    // Copied before lhs may be wrapped in an assertion; the later tests all use the type the
    // operand was parsed with.
    const type::Type leftType = (*lhs)->getType();
    if (!isComparableType(op, leftType)) {
        ctx.error("\"" + op + "\" comparisons are not supported for type '" +
                      type::toString(leftType) + "'.",
                  1);
        return std::nullopt;
    }
    auto rhs = ctx.parse(arrayMember(value, 2), 2, type::Value);
    if (!rhs)
        return std::nullopt;
    const type::Type rightType = (*rhs)->getType();
    if (!isComparableType(op, rightType)) {
        ctx.error("\"" + op + "\" comparisons are not supported for type '" +
                      type::toString(rightType) + "'.",
                  2);
        return std::nullopt;
    }
    // A value type on either side passes, because its real type is not known until evaluation.
    if (leftType != rightType && !leftType.is<type::ValueType>() &&
        !rightType.is<type::ValueType>()) {
        ctx.error("Cannot compare types '" + type::toString(leftType) + "' and '" +
                  type::toString(rightType) + "'.");
        return std::nullopt;
    }
    // When one side alone has a known type, the value-typed side is wrapped to assert it: for a
    // value < 5 the left operand must prove to be a number. With two value types nothing is
    // wrapped and the check is left to evaluate. Equality needs no assertion, as operands of
    // different kinds are simply unequal.
    if (!isEquality(op)) {
        if (leftType.is<type::ValueType>() && !rightType.is<type::ValueType>()) {
            lhs = assertType(rightType, std::move(*lhs));
        } else if (rightType.is<type::ValueType>() && !leftType.is<type::ValueType>()) {
            rhs = assertType(leftType, std::move(*rhs));
        }
    }
    if (n == 4) {
        // Refused only when neither side can be text. A value-typed operand against a number still
        // passes, since under "==" evaluate falls back to the plain comparison.
        if (!leftType.is<type::StringType>() && !rightType.is<type::StringType>() &&
            !leftType.is<type::ValueType>() && !rightType.is<type::ValueType>()) {
            ctx.error("Cannot use collator to compare non-string types.");
            return std::nullopt;
        }
        auto collator = ctx.parse(arrayMember(value, 3), 3, type::Collator);
        if (!collator)
            return std::nullopt;
        return std::make_unique<CollatorComparison>(op, std::move(*lhs), std::move(*rhs),
                                                    std::move(*collator));
    }
    return std::make_unique<BasicComparison>(op, std::move(*lhs), std::move(*rhs));
}

}  // namespace map::style::expression
