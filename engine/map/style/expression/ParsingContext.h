#pragma once

#include "map/style/conversion/Convertible.h"
#include "map/style/expression/Expression.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map::style::expression {

using conversion::Convertible;

namespace detail {

/// Variables that enclosing "let" expressions have bound.
class Scope {
public:
    Scope(const std::map<std::string, std::shared_ptr<Expression>>& bindings_,
          std::shared_ptr<Scope> parent_ = nullptr)
        : bindings(bindings_), parent(std::move(parent_)) {}

    std::optional<std::shared_ptr<Expression>> get(const std::string& name) const;

private:
    const std::map<std::string, std::shared_ptr<Expression>>& bindings;
    std::shared_ptr<Scope> parent;
};

}  // namespace detail

/// How a parsed value of a loose type is made to fit the expected type.
enum class TypeAnnotationMode { Coerce = 0, Assert = 1, Omit = 2 };

/// State of one parse: key path, expected type, "let" scope and the error list
/// shared by the whole parse.
class ParsingContext {
public:
    ParsingContext()
        : errors(std::make_shared<std::vector<ParsingError>>()),
          parseCount(std::make_shared<std::size_t>(0)) {}
    explicit ParsingContext(std::optional<type::Type> expected_)
        : expected(std::move(expected_)),
          errors(std::make_shared<std::vector<ParsingError>>()),
          parseCount(std::make_shared<std::size_t>(0)) {}

    const std::string& getKey() const { return key; }
    const std::optional<type::Type>& getExpected() const { return expected; }
    const std::vector<ParsingError>& getErrors() const { return *errors; }
    std::string getCombinedErrors() const;

    ParseResult parse(const Convertible& value,
                      std::optional<TypeAnnotationMode> mode = std::nullopt);
    ParseResult parse(const Convertible& value, std::size_t index,
                      std::optional<type::Type> expected = std::nullopt,
                      std::optional<TypeAnnotationMode> mode = std::nullopt);
    ParseResult parse(const Convertible& value, std::size_t index,
                      std::optional<type::Type> expected,
                      const std::map<std::string, std::shared_ptr<Expression>>& bindings);

    ParseResult parseExpression(const Convertible& value,
                                std::optional<TypeAnnotationMode> mode = std::nullopt);
    ParseResult parseLayerPropertyExpression(const Convertible& value);

    std::optional<std::shared_ptr<Expression>> getBinding(const std::string& name) const;

    void error(std::string message);
    void error(std::string message, std::size_t child);
    void error(std::string message, std::size_t child, std::size_t grandChild);
    void appendErrors(ParsingContext&& other);
    void clearErrors() { errors->clear(); }

    std::optional<std::string> checkType(const type::Type& t);

    /// A context with the caller's key, no expected type, no scope and an error list of its own.
    static ParsingContext forSignature(const ParsingContext& caller) {
        return ParsingContext(caller.key, std::make_shared<std::vector<ParsingError>>(),
                              std::nullopt, nullptr, caller.depth, caller.parseCount);
    }

private:
    ParsingContext(std::string key_, std::shared_ptr<std::vector<ParsingError>> errors_,
                   std::optional<type::Type> expected_, std::shared_ptr<detail::Scope> scope_,
                   std::size_t depth_, std::shared_ptr<std::size_t> parseCount_)
        : key(std::move(key_)),
          expected(std::move(expected_)),
          scope(std::move(scope_)),
          errors(std::move(errors_)),
          parseCount(std::move(parseCount_)),
          depth(depth_) {}

    ParseResult parse(const Convertible& value, const std::optional<TypeAnnotationMode>& mode,
                      bool topLevel);

    std::string key;
    std::optional<type::Type> expected;
    std::shared_ptr<detail::Scope> scope;
    std::shared_ptr<std::vector<ParsingError>> errors;
    // Values parsed so far in this parse. Overload retries parse arguments
    // again, which grows exponentially with nesting; the budget bounds it.
    std::shared_ptr<std::size_t> parseCount;
    // Nesting level of this value; deep trees are refused before they can exhaust the stack.
    std::size_t depth = 0;
};

/// Deepest nesting of expression arrays and literal values a parse accepts.
constexpr std::size_t maxExpressionDepth = 256;
/// Most values one parse may visit, retries included.
constexpr std::size_t maxParseCount = 200000;

bool isExpressionName(std::string_view name);
bool isExpression(const Convertible& value);
std::string jsonTypeName(const Convertible& value);

}  // namespace map::style::expression
