/*
 * Looks an input up among number or text labels and yields the labelled output or a fallback.
 * parseMatchExpression reads the JSON, and createMatch builds the variant that suits the label
 * type. Evaluation first tries evaluateView, which works on light views; when that returns false,
 * evaluateFully starts again with full values. Both paths must pick the same branch, so a change
 * to one lookup needs the same change in the other. Labels of one branch share one output object,
 * which serialize uses to group them again.
 */
#include "map/style/expression/Match.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/OutOfLine.h"
#include "map/tile/GeometryTileFeature.h"

#include "map/util/SameText.h"
#include "map/util/StringUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace map::style::expression {

namespace {

// Below this limit each integer has its own double. From here on neighbours merge, for example
// 2^53 + 1 converts to the same double as 2^53, and a lookup by number could no longer tell such
// labels apart.
constexpr uint64_t labelLimit = 9007199254740992ull;  // 2^53

// Floors to an integer without an out-of-range cast, which would be undefined behaviour. Callers
// convert the result back and compare it with the input: 2.5 gives 2, which differs, and NaN gives
// 0, which is unequal to NaN, so neither matches a label.
int64_t saturatingFloor(double v) {
    const double f = std::floor(v);
    if (std::isnan(f))
        return 0;
    if (f >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (f <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(f);
}

// How a property read in place meets text labels: 1 for a text (then in text), 0 for a missing
// property or one that no text label can equal, -1 for a list or map, which views cannot hold.
int propertyText(const FeatureValue* property, std::string_view& text) {
    if (!property)
        return 0;
    if (const auto* value = std::get_if<std::string>(property)) {
        text = *value;
        return 1;
    }
    // Relies on the order of the alternatives in FeatureValue: those after index 5 must be the
    // list and map kinds. Reordering or inserting alternatives means updating this test.
    return property->index() > 5 ? -1 : 0;
}

}  // namespace

// Returns false when the input or the chosen output cannot be held in a view, which tells the
// caller to evaluate fully. An input that is a view but not a number is a normal miss and takes
// the fallback.
template <>
bool Match<int64_t>::evaluateView(const EvaluationContext& params, ValueView& out) const {
    ValueView value;
    if (!inputView(*input, inputKey, params, value))
        return false;
    if (value.kind == ValueView::Kind::Number) {
        const double v = value.number;
        const int64_t k = saturatingFloor(v);
        // Holds for whole numbers alone: 3.0 gives 3 and is looked up, 3.7 gives 3 and goes to the
        // fallback instead of matching label 3.
        if (double(k) == v) {
            const auto it = branches.find(k);
            if (it != branches.end())
                return childView(*it->second, params, out);
        }
    }
    return childView(*otherwise, params, out);
}

// Works in two steps: first get the input as text, either straight from the feature property or
// through a child view, then find its label. Missing or non-text input skips the lookup and takes
// the fallback.
template <>
bool Match<std::string>::evaluateView(const EvaluationContext& params, ValueView& out) const {
    std::string_view text;
    bool isText;
    if (inputKey) {
        // A keyed input without a feature has no property to read, so the full evaluation decides
        // the result.
        if (!params.feature)
            return false;
        const int found = propertyText(params.feature->findProperty(*inputKey), text);
        if (found < 0)
            return false;
        isText = found > 0;
    } else {
        ValueView value;
        if (!childView(*input, params, value))
            return false;
        isText = value.kind == ValueView::Kind::String;
        if (isText)
            text = value.text();
    }
    if (isText) {
        // Three ways to find the same label: the prepared slots if they were built, a plain scan
        // for up to 16 table entries, or the branches lookup for larger tables. A slot miss ends
        // at the fallback and does not try the others.
        if (labelSlots.built()) {
            if (const Expression* output = labelSlots.find(text))
                return childView(*output, params, out);
        } else if (table.size() <= 16) {
            for (const auto& [label, output] : table) {
                if (util::sameText(label, text))
                    return childView(*output, params, out);
            }
        } else if (const auto it = branches.find(text); it != branches.end()) {
            return childView(*it->second, params, out);
        }
    }
    return childView(*otherwise, params, out);
}

// The view path is inlined here: a root evaluation makes one call less.
template <>
[[gnu::flatten]] EvaluationResult Match<int64_t>::evaluate(const EvaluationContext& params) const {
    if (ValueView view; Match::evaluateView(params, view))
        return toResult(view);
    // Evaluates the input a second time from the start; nothing found by the view attempt is
    // carried over.
    return outOfLine([&] { return evaluateFully(params); });
}

// The usual match, on a property of a decoded (indexed) feature with literal outputs, answered
// on one short path without calls; every other case goes through the view path out of line.
template <>
EvaluationResult Match<std::string>::evaluate(const EvaluationContext& params) const {
    const GeometryTileFeature* feature = params.feature;
    if (inputKey && labelSlots.built() && feature) {
        if (const PropertyIndex* index = feature->propertyIndex()) {
            std::string_view text;
            const int found = propertyText(index->find(*inputKey), text);
            // Starting from the fallback covers a missing property, a property that is not text,
            // and a text without a label, so just a hit has to replace it.
            const Expression* output = otherwise.get();
            if (found > 0) {
                if (const Expression* labelled = labelSlots.find(text))
                    output = labelled;
            } else if (found < 0) {
                output = nullptr;  // a list or map: the full evaluation decides
            }
            if (output && output->getKind() == Kind::Literal) {
                // The kind check above is what permits the static cast. A literal without a view,
                // such as an array, leaves this block and takes the general route below.
                if (const ValueView* view = static_cast<const Literal&>(*output).getView())
                    return toResult(*view);
            }
        }
    }
    return evaluateThroughViews(params);
}

template <class T>
[[gnu::noinline]] EvaluationResult Match<T>::evaluateThroughViews(
    const EvaluationContext& params) const {
    if (ValueView view; Match::evaluateView(params, view))
        return toResult(view);
    return outOfLine([&] { return evaluateFully(params); });
}

// The general route, which copes with outputs and inputs that views cannot hold. Its choice of
// branch repeats the rules of evaluateView.
template <class T>
EvaluationResult Match<T>::evaluateFully(const EvaluationContext& params) const {
    const EvaluationResult value = input->evaluate(params);
    // A failed input is the result of the whole match; the fallback covers unmatched values, not
    // errors.
    if (!value)
        return value;
    if constexpr (std::is_same_v<T, int64_t>) {
        if (value->is<double>()) {
            const double v = value->get<double>();
            const int64_t k = saturatingFloor(v);
            if (double(k) == v) {
                const auto it = branches.find(k);
                if (it != branches.end())
                    return it->second->evaluate(params);
            }
        }
    } else if (value->is<std::string>()) {
        const auto it = branches.find(value->get<std::string>());
        if (it != branches.end())
            return it->second->evaluate(params);
    }
    return otherwise->evaluate(params);
}

template <class T>
void Match<T>::eachChild(ChildVisitor visit) const {
    visit(*input);
    // Goes label by label, so an output shared by three labels is visited three times. Visitors
    // must tolerate repeats.
    for (const auto& [label, output] : branches)
        visit(*output);
    visit(*otherwise);
}

template <class T>
bool Match<T>::operator==(const Expression& other) const {
    // Compared with an expression of any kind.
    const auto* rhs = dynamic_cast<const Match<T>*>(&other);
    if (!rhs)
        return false;
    if (!(*input == *rhs->input) || !(*otherwise == *rhs->otherwise) ||
        branches.size() != rhs->branches.size()) {
        return false;
    }
    // Compared label by label, so equal tables built in another order are equal too.
    for (const auto& [label, output] : branches) {
        const auto it = rhs->branches.find(label);
        if (it == rhs->branches.end() || !(*output == *it->second))
            return false;
    }
    return true;
}

template <class T>
std::vector<std::optional<Value>> Match<T>::possibleOutputs() const {
    std::vector<std::optional<Value>> result;
    // Outputs are listed per label without removing duplicates, with the fallback's outputs at the
    // end.
    for (const auto& [label, output] : branches) {
        auto outputs = output->possibleOutputs();
        result.insert(result.end(), outputs.begin(), outputs.end());
    }
    auto outputs = otherwise->possibleOutputs();
    result.insert(result.end(), outputs.begin(), outputs.end());
    return result;
}

// Sorting by label makes the JSON independent of the table's iteration order. With 3 and 2 sharing
// output A and 1 giving B, the order is 1, 2, 3, and the result is ["match", input, 1, B, [2, 3],
// A, fallback].
template <class T>
FeatureValue Match<T>::serialize() const {
    std::vector<FeatureValue> serialized{std::string("match"), input->serialize()};
    std::vector<std::pair<T, const Expression*>> sorted;
    for (const auto& [label, output] : branches)
        sorted.emplace_back(label, output.get());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Group labels by output object, groups ordered by their smallest label.
    std::vector<std::pair<const Expression*, std::vector<T>>> groups;
    for (const auto& [label, output] : sorted) {
        const Expression* const target = output;  // a lambda may not capture a binding (C++20)
        // Groups are found by the output's address, not its content. Two branches with equal but
        // separate outputs therefore stay separate.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [target](const auto& g) { return g.first == target; });
        if (it == groups.end())
            groups.push_back({output, {label}});
        else
            it->second.push_back(label);
    }
    for (const auto& [output, labels] : groups) {
        // One label is written bare and several as a list, the two forms that parseMatchExpression
        // accepts.
        if (labels.size() == 1) {
            serialized.emplace_back(labels.front());
        } else {
            std::vector<FeatureValue> list;
            for (const auto& label : labels)
                list.emplace_back(label);
            serialized.emplace_back(std::move(list));
        }
        serialized.push_back(output->serialize());
    }
    serialized.push_back(otherwise->serialize());
    return serialized;
}

// The member templates are defined in this source file, so both variants are instantiated here.
// These lines must stay below the specialisations of evaluate and evaluateView, which have to be
// declared before an instantiation.
template class Match<int64_t>;
template class Match<std::string>;

namespace {

// Takes the first label's type as the type of all labels and checks later ones against it.
bool checkLabelType(const type::Type& type, ParsingContext& ctx, std::size_t index,
                    std::optional<type::Type>& labelType) {
    // The caller passes the same labelType for all branches, so a label in the last branch is
    // checked against the very first one.
    if (!labelType) {
        labelType = type;
        return true;
    }
    if (*labelType == type)
        return true;
    if (auto message = type::checkSubtype(*labelType, type)) {
        ctx.error(*message, index);
        return false;
    }
    return true;
}

}  // namespace

// Reads one label as text or as a whole number of magnitude below 2^53. An empty result means an
// error was already reported at index, the position of the branch's label element, even for a
// label inside a list.
std::optional<MatchLabel> parseMatchLabel(const Convertible& labelValue, ParsingContext& ctx,
                                          std::size_t index, std::optional<type::Type>& labelType) {
    // Text labels, the common kind, are read in place.
    if (const auto text = toStringView(labelValue)) {
        if (!checkLabelType(type::String, ctx, index, labelType))
            return std::nullopt;
        return MatchLabel(std::in_place_type<std::string>, *text);
    }
    auto label = (isArray(labelValue) || isObject(labelValue)) ? std::nullopt : toValue(labelValue);
    std::optional<MatchLabel> result;
    type::Type resultType = type::Number;
    const auto tooLarge = [] {
        return "Branch labels must be integers no larger than " +
               util::toString(uint64_t(labelLimit - 1)) + ".";
    };
    // An empty label here covers arrays and objects, so a list nested within a label list is
    // rejected too.
    if (!label || isUndefined(labelValue) || std::holds_alternative<bool>(*label)) {
        ctx.error("Branch labels must be numbers or strings.", index);
        return std::nullopt;
    }
    if (const auto* u = std::get_if<uint64_t>(&*label)) {
        if (*u >= labelLimit) {
            ctx.error(tooLarge(), index);
            return std::nullopt;
        }
        result = static_cast<int64_t>(*u);
    } else if (const auto* s = std::get_if<int64_t>(&*label)) {
        // Negating in unsigned arithmetic keeps the smallest int64_t valid: it has no positive
        // counterpart as a signed number, but gives 2^63 here and fails the limit.
        const uint64_t magnitude = *s < 0 ? uint64_t(0) - uint64_t(*s) : uint64_t(*s);
        if (magnitude >= labelLimit) {
            ctx.error(tooLarge(), index);
            return std::nullopt;
        }
        result = *s;
    } else if (const auto* d = std::get_if<double>(&*label)) {
        const double magnitude = std::fabs(*d);
        // Clamped before the cast, because converting a double beyond the uint64_t range is
        // undefined. NaN becomes 0, passes the limit and is then refused by the whole-number test,
        // since NaN differs from itself.
        const uint64_t truncated = std::isnan(magnitude) ? 0
                                   : magnitude >= 18446744073709551615.0
                                       ? std::numeric_limits<uint64_t>::max()
                                       : static_cast<uint64_t>(magnitude);
        if (truncated >= labelLimit) {
            ctx.error(tooLarge(), index);
            return std::nullopt;
        }
        // 1.5 passes the limit as 1 and is refused here; 4.0 passes both tests and becomes the
        // integer label 4.
        if (std::floor(*d) != *d) {
            ctx.error("Numeric branch labels must be integer values.", index);
            return std::nullopt;
        }
        result = static_cast<int64_t>(*d);
    } else if (auto* text = std::get_if<std::string>(&*label)) {
        result = std::move(*text);
        resultType = type::String;
    } else {
        ctx.error("Branch labels must be numbers or strings.", index);
        return std::nullopt;
    }
    if (!checkLabelType(resultType, ctx, index, labelType))
        return std::nullopt;
    return result;
}

namespace {

// Labels are listed with the position of their branch, branch by branch.
using BranchLabels = std::vector<std::pair<MatchLabel, std::size_t>>;

// Builds the lookup table, giving each label a shared pointer to its branch's output. The labels
// must be of kind T, otherwise std::get throws; parseMatchLabel has held them to one type.
template <class T>
ParseResult createMatch(type::Type outputType, std::unique_ptr<Expression> input,
                        BranchLabels labels, std::vector<std::unique_ptr<Expression>> outputs,
                        std::unique_ptr<Expression> otherwise, ParsingContext& ctx) {
    typename Match<T>::Branches table;
    std::shared_ptr<Expression> output;
    // Starts at a position that no label carries, so the first label fetches its output.
    std::size_t branch = outputs.size();
    for (auto& [label, k] : labels) {
        if (k != branch) {
            // Each output is moved out once, when its branch begins. With labels a and b in branch
            // 0 and c in branch 1, the move happens at a and at c, while b shares a's object. If a
            // branch's labels were not adjacent, a later one would find a null pointer here.
            output = std::move(outputs[k]);
            branch = k;
        }
        if (!table.emplace(std::get<T>(std::move(label)), output).second) {
            // Catches repeats within a list as well as across branches. Branch k has its labels at
            // element 2 + 2k, so a repeat in the second branch is reported at 4.
            ctx.error("Branch labels must be unique.", 2 + 2 * k);
            return std::nullopt;
        }
    }
    return std::make_unique<Match<T>>(std::move(outputType), std::move(input), std::move(table),
                                      std::move(otherwise));
}

}  // namespace

// The array holds the operator, the input, label and output pairs, and the fallback, so its length
// is odd and at least 5. With 7 elements the labels are at 2 and 4, their outputs at 3 and 5, and
// the fallback at 6.
ParseResult parseMatchExpression(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n < 5) {
        ctx.error("Expected at least 4 arguments, but found only " +
                  util::toString(uint64_t(n - 1)) + ".");
        return std::nullopt;
    }
    if (n % 2 == 0) {
        ctx.error("Expected an even number of arguments.");
        return std::nullopt;
    }
    // A specific expected type applies to every output. Without one, the first branch's output
    // sets the type that later outputs and the fallback are parsed against.
    std::optional<type::Type> outputType;
    if (ctx.getExpected() && !ctx.getExpected()->is<type::ValueType>())
        outputType = *ctx.getExpected();
    std::optional<type::Type> labelType;
    // All branches' labels in one list, each with its branch.
    BranchLabels labels;
    std::vector<std::unique_ptr<Expression>> outputs;
    labels.reserve(n);
    outputs.reserve((n - 3) / 2);
    // The length check above keeps n - 3 from wrapping around and guarantees at least one pass,
    // which the code after the loop depends on.
    for (std::size_t i = 2; i <= n - 3; i += 2) {
        const Convertible labelValue = arrayMember(value, i);
        // The output is pushed at the end of the pass, so the current count is this branch's
        // index.
        const std::size_t branch = outputs.size();
        if (isArray(labelValue)) {
            const std::size_t count = arrayLength(labelValue);
            if (count == 0) {
                ctx.error("Expected at least one branch label.", i);
                return std::nullopt;
            }
            for (std::size_t j = 0; j < count; ++j) {
                auto label = parseMatchLabel(arrayMember(labelValue, j), ctx, i, labelType);
                if (!label)
                    return std::nullopt;
                labels.emplace_back(std::move(*label), branch);
            }
        } else {
            auto label = parseMatchLabel(labelValue, ctx, i, labelType);
            if (!label)
                return std::nullopt;
            labels.emplace_back(std::move(*label), branch);
        }
        auto output = ctx.parse(arrayMember(value, i + 1), i + 1, outputType);
        if (!output)
            return std::nullopt;
        if (!outputType)
            outputType = (*output)->getType();
        outputs.push_back(std::move(*output));
    }
    // Parsed after the branches, so a bad label or output is reported before a bad input.
    auto input = ctx.parse(arrayMember(value, 1), 1, type::Value);
    if (!input)
        return std::nullopt;
    auto otherwise = ctx.parse(arrayMember(value, n - 1), n - 1, outputType);
    if (!otherwise)
        return std::nullopt;
    // An input of a known type must agree with the labels now. A general Value is left to
    // evaluation, where a value of another kind takes the fallback. labelType is set by this
    // point, since there is at least one branch and empty label lists are refused.
    if (!(*input)->getType().is<type::ValueType>()) {
        if (auto message = type::checkSubtype(*labelType, (*input)->getType())) {
            ctx.error(*message, 1);
            return std::nullopt;
        }
    }
    // parseMatchLabel yields string or number labels and no others, so whatever is not text goes
    // to the integer variant below.
    if (labelType->is<type::StringType>()) {
        return createMatch<std::string>(std::move(*outputType), std::move(*input),
                                        std::move(labels), std::move(outputs),
                                        std::move(*otherwise), ctx);
    }
    return createMatch<int64_t>(std::move(*outputType), std::move(*input), std::move(labels),
                                std::move(outputs), std::move(*otherwise), ctx);
}

}  // namespace map::style::expression
