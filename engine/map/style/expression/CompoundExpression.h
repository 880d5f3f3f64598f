#pragma once

#include "map/style/expression/ParsingContext.h"

#include <span>
#include <variant>

namespace map::style::expression {

/// Arguments of a variadic function, already converted to one kind.
template <class T>
using Varargs = std::vector<T>;

namespace detail {

struct VarargsParameter {
    type::Type type;
    friend bool operator==(const VarargsParameter&, const VarargsParameter&) = default;
};

using Arguments = std::vector<std::unique_ptr<Expression>>;

/// A registered function: name, result type, parameter types and the call.
class SignatureBase {
public:
    SignatureBase(type::Type result, std::variant<std::vector<type::Type>, VarargsParameter> params,
                  std::string name_)
        : resultType(std::move(result)),
          parameters(std::move(params)),
          name(std::move(name_)),
          readsInputs(readsInputsOf(name, parameters)) {}
    virtual ~SignatureBase() = default;

    virtual EvaluationResult invoke(const EvaluationContext& context,
                                    const Arguments& arguments) const = 0;

    const type::Type resultType;
    const std::variant<std::vector<type::Type>, VarargsParameter> parameters;
    const std::string name;
    /// Whether a call reads the feature, the zoom or another property of the evaluation, so
    /// is never folded into a constant; worked out once here rather than from the name of
    /// every call parsed.
    const bool readsInputs;

private:
    static bool readsInputsOf(
        std::string_view name,
        const std::variant<std::vector<type::Type>, VarargsParameter>& params);
};

}  // namespace detail

/// A call of a registered function through its signature. The functions that per-feature
/// styling calls most ("zoom", "geometry-type", "get" and "has" with a literal key, "+" and
/// "*") are built as subclasses that evaluate without building values; `create` picks one.
class CompoundExpression : public Expression {
public:
    CompoundExpression(const detail::SignatureBase& signature_, detail::Arguments arguments_);

    /// The call of the signature with its arguments, as its fastest class.
    static std::unique_ptr<CompoundExpression> create(const detail::SignatureBase& signature,
                                                      detail::Arguments arguments);

    EvaluationResult evaluate(const EvaluationContext& context) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    std::string getOperator() const override { return signature.name; }
    /// The function's name, without a copy.
    const std::string& operatorName() const noexcept { return signature.name; }

    std::optional<std::size_t> parameterCount() const;
    /// Whether the call reads the feature or a property of the evaluation (see SignatureBase).
    bool readsInputs() const noexcept { return signature.readsInputs; }
    const detail::Arguments& getArguments() const { return arguments; }

    /// For a "get" of a literal key from the feature, its key; else null.
    const PropertyKey* featureKey() const noexcept { return getKey; }
    /// For a "has" of a literal key in the feature, its key; else null.
    const PropertyKey* featureHasKey() const noexcept { return hasKey; }

protected:
    const detail::SignatureBase& signature;
    detail::Arguments arguments;
    const PropertyKey* getKey = nullptr;
    const PropertyKey* hasKey = nullptr;
};

/// The key when an expression is a "get" of a literal key from the feature, else null. Nodes
/// whose input is such a call read the property themselves, saving a call and a view.
inline const PropertyKey* featureGetKey(const Expression& expression) {
    if (expression.getKind() != Kind::CompoundExpression)
        return nullptr;
    return static_cast<const CompoundExpression&>(expression).featureKey();
}

/// The key when an expression is a "has" of a literal key in the feature, else null.
inline const PropertyKey* featureHasKey(const Expression& expression) {
    if (expression.getKind() != Kind::CompoundExpression)
        return nullptr;
    return static_cast<const CompoundExpression&>(expression).featureHasKey();
}

struct CompoundDefinition {
    std::string_view name;
    const detail::SignatureBase& (*definer)();
    uint64_t hash;
};

/// "Point", "LineString", "Polygon" or "Unknown" for a feature's geometry type.
const char* geometryTypeName(uint8_t type);

std::span<const CompoundDefinition> findCompoundDefinitions(std::string_view name);
/// The same, for a name whose detail::nameHash the caller has already computed.
std::span<const CompoundDefinition> findCompoundDefinitions(std::string_view name, uint64_t hash);
bool isCompoundExpressionName(std::string_view name);

ParseResult parseCompoundCall(std::string_view name, const Convertible& value, ParsingContext& ctx);
/// The same, with the name's definitions already looked up.
ParseResult parseCompoundCall(std::span<const CompoundDefinition> definitions,
                              std::string_view name, const Convertible& value, ParsingContext& ctx);
ParseResult createCompoundExpression(std::string_view name, detail::Arguments arguments,
                                     ParsingContext& ctx);
ParseResult resolveOverload(std::span<const CompoundDefinition> definitions,
                            detail::Arguments arguments, ParsingContext& ctx);
std::string describeSignatureMismatch(std::span<const CompoundDefinition> definitions,
                                      const detail::Arguments& arguments);

}  // namespace map::style::expression
