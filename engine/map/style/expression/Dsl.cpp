/*
 * Builds expression nodes straight from C++ values and turns texts with "{name}" tokens into
 * expressions. Typed helpers forward to makeAssertion or makeCoercion, and calls by operator name
 * go through makeCompound. Creation can fail in makeCompound and makeInterpolate, which then
 * return null, and makeGet, makeZoom and makeConcat pass that null on. The token functions share
 * one scanner, scanTokens, so they agree on what counts as a token.
 */
#include "map/style/expression/Dsl.h"

#include "map/style/expression/Assertion.h"
#include "map/style/expression/Case.h"
#include "map/style/expression/Comparison.h"
#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/Error.h"
#include "map/style/expression/FormatExpression.h"
#include "map/style/expression/ImageExpression.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/Step.h"

namespace map::style::expression {
namespace {

constexpr std::string_view reservedTokenCharacters = "{}";

// A null second input is dropped, so the node gets a list of one or two inputs and no null
// placeholder at the end. The first input is not checked.
std::vector<ExpressionPtr> inputList(ExpressionPtr input, ExpressionPtr second) {
    std::vector<ExpressionPtr> inputs;
    inputs.push_back(std::move(input));
    if (second)
        inputs.push_back(std::move(second));
    return inputs;
}

// The map iterates by ascending key and holds each key once, so the stops come out sorted by label
// without duplicates, whatever order the caller inserted them in.
Stops toStops(std::map<double, ExpressionPtr> stops) {
    Stops result;
    result.reserve(stops.size());
    for (auto& [label, output] : stops)
        result.emplace_back(label, std::move(output));
    return result;
}

}  // namespace

ExpressionPtr makeCompound(std::string_view name, std::vector<ExpressionPtr> args) {
    // The context lives only for this call, so any errors gathered in it are dropped and the
    // caller learns of a failure only through the null result.
    ParsingContext ctx;
    ParseResult result = createCompoundExpression(name, std::move(args), ctx);
    return result ? std::move(*result) : nullptr;
}

ExpressionPtr makeCompound(std::string_view name, ExpressionPtr arg) {
    // Filled with push_back because an initializer list would have to copy the unique_ptr, which
    // cannot be copied.
    std::vector<ExpressionPtr> args;
    args.push_back(std::move(arg));
    return makeCompound(name, std::move(args));
}

ExpressionPtr makeError(std::string message) {
    return std::make_unique<Error>(std::move(message));
}

ExpressionPtr makeLiteral(std::string_view text) {
    return std::make_unique<Literal>(std::in_place_type<std::string>, text);
}

ExpressionPtr makeLiteral(Value value) {
    return std::make_unique<Literal>(std::move(value));
}

ExpressionPtr makeAssertion(type::Type type, ExpressionPtr input, ExpressionPtr second) {
    return std::make_unique<Assertion>(std::move(type),
                                       inputList(std::move(input), std::move(second)));
}
ExpressionPtr makeNumberAssertion(ExpressionPtr input, ExpressionPtr second) {
    return makeAssertion(type::Number, std::move(input), std::move(second));
}
ExpressionPtr makeStringAssertion(ExpressionPtr input, ExpressionPtr second) {
    return makeAssertion(type::String, std::move(input), std::move(second));
}
ExpressionPtr makeBooleanAssertion(ExpressionPtr input, ExpressionPtr second) {
    return makeAssertion(type::Boolean, std::move(input), std::move(second));
}

ExpressionPtr makeCoercion(type::Type type, ExpressionPtr input, ExpressionPtr second) {
    return std::make_unique<Coercion>(std::move(type),
                                      inputList(std::move(input), std::move(second)));
}
ExpressionPtr makeToColor(ExpressionPtr input, ExpressionPtr second) {
    return makeCoercion(type::Color, std::move(input), std::move(second));
}
ExpressionPtr makeToString(ExpressionPtr input, ExpressionPtr second) {
    return makeCoercion(type::String, std::move(input), std::move(second));
}
ExpressionPtr makeToFormatted(ExpressionPtr input, ExpressionPtr second) {
    return makeCoercion(type::Formatted, std::move(input), std::move(second));
}
ExpressionPtr makeToImage(ExpressionPtr input, ExpressionPtr second) {
    return makeCoercion(type::Image, std::move(input), std::move(second));
}

ExpressionPtr makeGet(ExpressionPtr property) {
    return makeCompound("get", std::move(property));
}

ExpressionPtr makeZoom() {
    // The empty vector is spelt out because a bare {} would fit both overloads of makeCompound.
    return makeCompound("zoom", std::vector<ExpressionPtr>{});
}

ExpressionPtr makeComparison(std::string op, ExpressionPtr lhs, ExpressionPtr rhs) {
    return std::make_unique<BasicComparison>(std::move(op), std::move(lhs), std::move(rhs));
}

ExpressionPtr makeEquals(ExpressionPtr lhs, ExpressionPtr rhs) {
    return makeComparison("==", std::move(lhs), std::move(rhs));
}

InterpolationCurve linearInterpolator() {
    // With base 1 the exponential curve grows evenly between two stops, which is linear
    // interpolation.
    return ExponentialCurve{1.0};
}

InterpolationCurve exponentialInterpolator(double base) {
    return ExponentialCurve{base};
}

ExpressionPtr makeConcat(std::vector<ExpressionPtr> args) {
    return makeCompound("concat", std::move(args));
}

ExpressionPtr makeCase(type::Type type, std::vector<std::pair<ExpressionPtr, ExpressionPtr>> branches,
                       ExpressionPtr otherwise) {
    std::vector<Case::Branch> list;
    // Branches keep the caller's order, and each pair is moved over so that the new node owns both
    // expressions.
    list.reserve(branches.size());
    for (auto& branch : branches)
        list.emplace_back(std::move(branch.first), std::move(branch.second));
    return std::make_unique<Case>(std::move(type), std::move(list), std::move(otherwise));
}

ExpressionPtr makeInterpolate(type::Type type, InterpolationCurve curve, ExpressionPtr input,
                              std::map<double, ExpressionPtr> stops) {
    ParsingContext ctx;
    // Goes through the checked factory rather than a constructor; its errors end with the local
    // context and only null is left to report them.
    ParseResult result = Interpolate::create(std::move(type), curve, std::move(input),
                                             toStops(std::move(stops)), ctx);
    return result ? std::move(*result) : nullptr;
}

ExpressionPtr makeStep(type::Type type, ExpressionPtr input, std::map<double, ExpressionPtr> stops) {
    // Unlike makeInterpolate, this constructs the node directly and has no null result.
    return std::make_unique<Step>(std::move(type), std::move(input), toStops(std::move(stops)));
}

Formatted plainFormatted(std::string text) {
    return Formatted(std::vector<FormattedSection>{FormattedSection(std::move(text))});
}

namespace {

/// Walks the text once, calling literal(text) for plain runs and token(name) for tokens; stops
/// early when token returns true.
template <class OnText, class OnToken>
void scanTokens(std::string_view text, OnText&& literal, OnToken&& token) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t brace = text.find('{', pos);
        // Skips the call when a brace stands right at pos, so literal never gets an empty run.
        // Without a further brace the run is the rest of the text, and a lone "}" in it stays
        // plain.
        if (brace != pos)
            literal(text.substr(pos, (brace == std::string_view::npos ? text.size() : brace) - pos));
        if (brace == std::string_view::npos)
            return;
        // Looks for the next brace of either kind. In "{a{b}" it meets the second "{" first, so
        // "{a" is plain text and the scan resumes there to find the token b.
        const std::size_t end = text.find_first_of(reservedTokenCharacters, brace + 1);
        if (end != std::string_view::npos && text[end] == '}') {
            if (token(text.substr(brace + 1, end - brace - 1)))
                return;
            pos = end + 1;
        } else {
            // An unclosed brace belongs to the plain text: "x{y" gives the runs "x" and "{y". The
            // run holds at least the brace itself, so pos moves forward and the loop ends.
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            literal(text.substr(brace, stop - brace));
            pos = stop;
        }
    }
}

}  // namespace

bool containsTokens(std::string_view text) {
    bool found = false;
    scanTokens(
        text, [](std::string_view) {},
        [&](std::string_view) {
            found = true;
            // Returning true ends the scan at the first token. "{}" counts too, as a token with an
            // empty name.
            return true;
        });
    return found;
}

ExpressionPtr tokenStringExpression(std::string_view text) {
    std::vector<ExpressionPtr> parts;
    scanTokens(
        text, [&](std::string_view plain) { parts.push_back(makeLiteral(plain)); },
        [&](std::string_view name) {
            parts.push_back(makeGet(makeLiteral(name)));
            // Returning false keeps the scan going, so the parts line up in text order.
            return false;
        });
    // Only an empty text yields no parts, and it becomes an empty string literal.
    if (parts.empty())
        return makeLiteral(text);
    // A lone part has no concat around it, so "{name}" becomes a string coercion of the property,
    // while "Hi {name}" becomes a concat of "Hi " and the property.
    if (parts.size() == 1)
        return makeToString(std::move(parts.front()));
    return makeConcat(std::move(parts));
}

ExpressionPtr tokenStringFormatExpression(std::string_view text) {
    std::vector<FormatExpressionSection> sections;
    // The whole text goes into one section, tokens included.
    sections.emplace_back(tokenStringExpression(text));
    return std::make_unique<FormatExpression>(std::move(sections));
}

ExpressionPtr tokenStringImageExpression(std::string_view text) {
    return std::make_unique<ImageExpression>(tokenStringExpression(text));
}

}  // namespace map::style::expression
