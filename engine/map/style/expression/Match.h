#pragma once

#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/ParsingContext.h"
#include "map/style/expression/TextLabelTable.h"

#include <unordered_map>

namespace map::style::expression {

/// Hash of match labels; text labels are also looked up by std::string_view.
template <class T>
struct MatchLabelHash : std::hash<T> {};
template <>
struct MatchLabelHash<std::string> {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

/// Output of the branch whose label equals the input ("match"); labels are
/// integers (int64_t) or texts (std::string).
template <class T>
class Match final : public Expression {
public:
    using Branches =
        std::unordered_map<T, std::shared_ptr<Expression>, MatchLabelHash<T>, std::equal_to<>>;

    Match(type::Type type_, std::unique_ptr<Expression> input_, Branches branches_,
          std::unique_ptr<Expression> otherwise_)
        : Expression(Kind::Match, std::move(type_)),
          input(std::move(input_)),
          branches(std::move(branches_)),
          otherwise(std::move(otherwise_)),
          inputKey(featureGetKey(*input)) {
        if constexpr (std::is_same_v<T, std::string>) {
            table.reserve(branches.size());
            for (const auto& [label, output] : branches)
                table.emplace_back(label, output.get());
            labelSlots = TextLabelTable(table);
        }
    }

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "match"; }

private:
    EvaluationResult evaluateThroughViews(const EvaluationContext& params) const;
    EvaluationResult evaluateFully(const EvaluationContext& params) const;

    std::unique_ptr<Expression> input;
    Branches branches;
    std::unique_ptr<Expression> otherwise;
    const PropertyKey* inputKey;  // when the input is a "get" of a literal key
    // Text labels scanned in a flat list, which beats hashing for the few
    // labels styles use; views into the keys of branches.
    std::vector<std::pair<std::string_view, const Expression*>> table;
    TextLabelTable labelSlots;  // the same labels, one slot each, when they spread
};

template <>
EvaluationResult Match<int64_t>::evaluate(const EvaluationContext& params) const;
template <>
EvaluationResult Match<std::string>::evaluate(const EvaluationContext& params) const;
template <>
bool Match<int64_t>::evaluateView(const EvaluationContext& params, ValueView& out) const;
template <>
bool Match<std::string>::evaluateView(const EvaluationContext& params, ValueView& out) const;

extern template class Match<int64_t>;
extern template class Match<std::string>;

using MatchLabel = std::variant<int64_t, std::string>;

std::optional<MatchLabel> parseMatchLabel(const Convertible& label, ParsingContext& ctx,
                                          std::size_t index, std::optional<type::Type>& labelType);
ParseResult parseMatchExpression(const Convertible& value, ParsingContext& ctx);

}  // namespace map::style::expression
