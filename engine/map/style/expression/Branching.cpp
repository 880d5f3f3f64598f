// "case" and "coalesce".
#include "map/style/expression/Assertion.h"
#include "map/style/expression/Case.h"
#include "map/style/expression/Coalesce.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/OutOfLine.h"
#include "map/tile/GeometryTileFeature.h"
#include "map/util/StringUtil.h"

namespace map::style::expression {
namespace {

// Gives the expected type only when it constrains the output. For no expectation or the general
// value type it returns nullopt, and the callers then take the type of their first parsed output.
std::optional<type::Type> outputTypeFrom(const ParsingContext& ctx) {
    const type::Type* expected = ctx.getExpected();
    if (expected && !expected->is<type::ValueType>())
        return *expected;
    return std::nullopt;
}

void appendOutputs(std::vector<std::optional<Value>>& result, const Expression& expression) {
    auto outputs = expression.possibleOutputs();
    result.insert(result.end(), std::make_move_iterator(outputs.begin()),
                  std::make_move_iterator(outputs.end()));
}

}  // namespace

ParseResult Case::parse(const Convertible& value, ParsingContext& ctx) {
    // n includes the operator name, so the shortest valid form, one condition, one output and a
    // fallback, has n = 4.
    const std::size_t n = arrayLength(value);
    if (n < 4) {
        ctx.error("Expected at least 3 arguments, but found only " +
                  util::toString(uint64_t(n - 1)) + ".");
        return std::nullopt;
    }
    // Name, pairs and fallback together make n even. With n = 5 there are four arguments, and the
    // last condition would lack an output or the fallback would be missing.
    if (n % 2 != 0) {
        ctx.error("Expected an odd number of arguments");
        return std::nullopt;
    }
    std::optional<type::Type> outputType = outputTypeFrom(ctx);
    std::vector<Branch> branches;
    // Conditions sit at odd indexes, each followed by its output. For n = 6 the loop takes i = 1
    // and 3, leaving index 5 for the fallback. The check for n < 4 also keeps the unsigned n - 3
    // from wrapping.
    for (std::size_t i = 1; i <= n - 3; i += 2) {
        auto test = ctx.parse(arrayMember(value, i), i, type::Boolean);
        if (!test)
            return std::nullopt;
        auto output = ctx.parse(arrayMember(value, i + 1), i + 1, outputType);
        if (!output)
            return std::nullopt;
        // Without a usable expected type, the first output sets the type that later outputs and
        // the fallback are parsed against.
        if (!outputType)
            outputType = (*output)->getType();
        branches.emplace_back(std::move(*test), std::move(*output));
    }
    auto otherwise = ctx.parse(arrayMember(value, n - 1), n - 1, outputType);
    if (!otherwise)
        return std::nullopt;
    // outputType is set by now, because n >= 4 guarantees that at least one branch was parsed.
    return std::make_unique<Case>(*outputType, std::move(branches), std::move(*otherwise));
}

// Returning false means that no view could be had, not that the case is false; evaluate then takes
// the full path. Only the chosen output is evaluated, so a branch that is not taken cannot make
// the view path give up.
bool Case::evaluateView(const EvaluationContext& params, ValueView& out) const {
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const auto& [condition, output] = branches[i];
        bool holds;
        if (!conditionView(conditionTests.empty() ? nullptr : &conditionTests[i], *condition,
                           params, holds)) {
            return false;
        }
        if (holds)
            return outputView(*output, params, out);
    }
    return outputView(*otherwise, params, out);
}

// The view path is inlined here: a root evaluation makes one call less.
[[gnu::flatten]] EvaluationResult Case::evaluate(const EvaluationContext& params) const {
    if (ValueView view; Case::evaluateView(params, view))
        return toResult(view);
    // Starts over from the first condition, as the view path leaves no partial result. An error in
    // a condition ends the evaluation instead of moving on to the next branch.
    return outOfLine([&]() -> EvaluationResult {
        for (const auto& [condition, output] : branches) {
            const EvaluationResult test = condition->evaluate(params);
            if (!test)
                return test;
            if (test->is<bool>() && test->get<bool>())
                return output->evaluate(params);
        }
        return otherwise->evaluate(params);
    });
}

void Case::eachChild(ChildVisitor visit) const {
    for (const auto& [condition, output] : branches) {
        visit(*condition);
        visit(*output);
    }
    visit(*otherwise);
}

// Branches are compared position by position, so the same branches in another order are unequal:
// the first condition that holds wins, and order is part of the meaning.
bool Case::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Case)
        return false;
    const auto& rhs = static_cast<const Case&>(other);
    if (!(*otherwise == *rhs.otherwise) || branches.size() != rhs.branches.size())
        return false;
    for (std::size_t i = 0; i < branches.size(); ++i) {
        if (!(*branches[i].first == *rhs.branches[i].first) ||
            !(*branches[i].second == *rhs.branches[i].second)) {
            return false;
        }
    }
    return true;
}

// Collects from the outputs and the fallback but not from the conditions, whose values are never
// returned. Duplicates are kept.
std::vector<std::optional<Value>> Case::possibleOutputs() const {
    std::vector<std::optional<Value>> result;
    for (const auto& branch : branches)
        appendOutputs(result, *branch.second);
    appendOutputs(result, *otherwise);
    return result;
}

ParseResult Coalesce::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n < 2) {
        ctx.error("Expected at least one argument.");
        return std::nullopt;
    }
    std::optional<type::Type> outputType = outputTypeFrom(ctx);
    const type::Type* expected = ctx.getExpected();
    Args args;
    args.reserve(n - 1);
    for (std::size_t i = 1; i < n; ++i) {
        // Annotations are omitted per argument, so an argument may come back with a type other
        // than the expected one; the check below deals with that for the node as a whole.
        auto parsed = ctx.parse(arrayMember(value, i), i, outputType, TypeAnnotationMode::Omit);
        if (!parsed)
            return std::nullopt;
        if (!outputType)
            outputType = (*parsed)->getType();
        args.push_back(std::move(*parsed));
    }
    // One argument outside the expected type is enough to type the whole node as a general value,
    // which leaves the type check to an assertion around the coalesce. With number expected, an
    // untyped property read followed by a numeric default gives such a node. Asserting each
    // argument instead would turn a null property into an error before the default was reached.
    bool needsAnnotation = false;
    if (expected) {
        for (const auto& arg : args) {
            if (!type::isSubtype(*expected, arg->getType())) {
                needsAnnotation = true;
                break;
            }
        }
    }
    return std::make_unique<Coalesce>(needsAnnotation ? type::Value : *outputType, std::move(args));
}

bool Coalesce::evaluateView(const EvaluationContext& params, ValueView& out) const {
    return view(params, out);
}

EvaluationResult Coalesce::evaluate(const EvaluationContext& params) const {
    // A coalesce of image type is refused by view at once, so it is always answered by the code
    // below.
    if (ValueView view; Coalesce::evaluateView(params, view))
        return toResult(view);
    return outOfLine([&]() -> EvaluationResult {
        // Starting from null makes null the result when every argument is null.
        EvaluationResult result = Value();
        const bool images = getType().is<type::ImageType>();
        std::optional<Image> firstUnavailable;
        for (std::size_t i = 0; i < args.size(); ++i) {
            result = args[i]->evaluate(params);
            // An error is returned as it is; later arguments are not tried.
            if (!result)
                break;
            if (!images) {
                if (!result->is<NullValue>())
                    break;
                continue;
            }
            if (result->is<Image>()) {
                const Image& image = result->get<Image>();
                if (image.isAvailable())
                    break;
                // Keeps a copy built from the name, because image refers into result, which the
                // next argument overwrites.
                if (!firstUnavailable)
                    firstUnavailable = Image(image.name);
                // When the last argument is an unavailable image too, the first unavailable one is
                // returned: for unavailable a, then b, the result is a.
                if (i == args.size() - 1)
                    result = Value(*firstUnavailable);
                continue;
            }
            if (!result->is<NullValue>())
                break;
        }
        return result;
    });
}

bool Coalesce::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Coalesce)
        return false;
    const auto& rhs = static_cast<const Coalesce&>(other);
    if (args.size() != rhs.args.size())
        return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!(*args[i] == *rhs.args[i]))
            return false;
    }
    return true;
}

std::vector<std::optional<Value>> Coalesce::possibleOutputs() const {
    std::vector<std::optional<Value>> result;
    for (const auto& arg : args)
        appendOutputs(result, *arg);
    return result;
}

}  // namespace map::style::expression
