#pragma once

#include "map/style/conversion/Convertible.h"
#include "map/style/expression/Expression.h"

#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map::style::expression {

using conversion::Convertible;

namespace detail {

/// Variables that enclosing "let" expressions have bound. A scope lives on the stack of the
/// parse of its "let" body, as do the contexts that point to it.
class Scope {
public:
    Scope(const std::map<std::string, std::shared_ptr<Expression>>& bindings_,
          const Scope* parent_ = nullptr)
        : bindings(bindings_), parent(parent_) {}

    std::optional<std::shared_ptr<Expression>> get(const std::string& name) const;

private:
    const std::map<std::string, std::shared_ptr<Expression>>& bindings;
    const Scope* parent;
};

}  // namespace detail

/// How a parsed value of a loose type is made to fit the expected type.
enum class TypeAnnotationMode { Coerce = 0, Assert = 1, Omit = 2 };

/// State of one parse: key path, expected type, "let" scope and the error list
/// shared by the whole parse.
///
/// The context of a child value lives on the stack of its parent's parse and points back to
/// the parent: the key path ([2][1]) is spelt out only when an error is reported, and the
/// error list and the value count are the root's, reached through pointers.
class ParsingContext {
public:
    ParsingContext() = default;
    explicit ParsingContext(std::optional<type::Type> expected_)
        : ownExpected(std::move(expected_)), expected(ownExpected ? &*ownExpected : nullptr) {}
    ParsingContext(const ParsingContext& other) { *this = other; }
    ParsingContext& operator=(const ParsingContext& other);

    std::string getKey() const;
    /// The type the value must have; null where any type will do.
    const type::Type* getExpected() const { return expected; }
    const std::vector<ParsingError>& getErrors() const { return errors ? *errors : ownErrors; }
    std::string getCombinedErrors() const;

    ParseResult parse(const Convertible& value,
                      std::optional<TypeAnnotationMode> mode = std::nullopt);
    /// Parses the child at index. The expected type is read, not copied: it must outlive the
    /// call, which a caller's variable or temporary does.
    ParseResult parse(const Convertible& value, std::size_t index,
                      const type::Type* expected = nullptr,
                      std::optional<TypeAnnotationMode> mode = std::nullopt);
    ParseResult parse(const Convertible& value, std::size_t index, const type::Type& expected,
                      std::optional<TypeAnnotationMode> mode = std::nullopt) {
        return parse(value, index, &expected, mode);
    }
    // For an optional type only, so that an array type converts to a type unambiguously.
    template <class T>
    requires std::same_as<T, std::optional<type::Type>> ParseResult
    parse(const Convertible& value, std::size_t index, const T& expected,
          std::optional<TypeAnnotationMode> mode = std::nullopt) {
        return parse(value, index, expected ? &*expected : nullptr, mode);
    }
    ParseResult parse(const Convertible& value, std::size_t index, const type::Type* expected,
                      const std::map<std::string, std::shared_ptr<Expression>>& bindings);

    ParseResult parseExpression(const Convertible& value,
                                std::optional<TypeAnnotationMode> mode = std::nullopt);
    ParseResult parseLayerPropertyExpression(const Convertible& value);

    std::optional<std::shared_ptr<Expression>> getBinding(const std::string& name) const;

    void error(std::string message);
    void error(std::string message, std::size_t child);
    void error(std::string message, std::size_t child, std::size_t grandChild);
    void appendErrors(ParsingContext&& other);
    void clearErrors() { errorList().clear(); }
    bool hasErrors() const { return !getErrors().empty(); }

    std::optional<std::string> checkType(const type::Type& t);
    /// Whether the last child that failed (through `parse` with an index) was
    /// itself well formed and only of another type than expected: another
    /// overload may take it. Any other failure is the child's own and fails
    /// every overload alike, so a caller refuses at once instead of parsing
    /// the child again (which grows exponentially with nesting).
    bool lastChildFailedOnTypeOnly() const { return lastChildTypeOnly; }
    /// Values parsed so far by the whole parse this context belongs to.
    std::size_t parsedCount() const { return *countPointer(); }

    /// A context with the caller's key, no expected type, no scope and an error list of its
    /// own; it must not outlive the caller.
    static ParsingContext forSignature(const ParsingContext& caller) {
        return ParsingContext(&caller, noIndex, nullptr, nullptr, nullptr, caller.depth,
                              caller.countPointer());
    }

private:
    static constexpr std::size_t noIndex = static_cast<std::size_t>(-1);

    ParsingContext(const ParsingContext* parent_, std::size_t index_,
                   std::vector<ParsingError>* errors_, const type::Type* expected_,
                   const detail::Scope* scope_, std::size_t depth_, std::size_t* parseCount_)
        : parent(parent_),
          index(index_),
          expected(expected_),
          scope(scope_),
          errors(errors_),
          parseCount(parseCount_),
          depth(depth_) {}

    ParseResult parse(const Convertible& value, const std::optional<TypeAnnotationMode>& mode,
                      bool topLevel);
    std::vector<ParsingError>& errorList() { return errors ? *errors : ownErrors; }
    std::size_t* countPointer() const { return parseCount ? parseCount : &ownCount; }
    void appendKey(std::string& out) const;

    // The key is the parent's followed by [index]; without an index it is the parent's.
    const ParsingContext* parent = nullptr;
    std::size_t index = noIndex;
    // A root's expected type is its own; a child's is its parent's parse function's, which
    // outlives the child, so it is pointed to rather than copied.
    std::optional<type::Type> ownExpected;
    const type::Type* expected = nullptr;
    const detail::Scope* scope = nullptr;
    // The shared error list, or null for a context that keeps its own.
    std::vector<ParsingError>* errors = nullptr;
    std::vector<ParsingError> ownErrors;
    // Values parsed so far in this parse, or null for the root, which counts in ownCount.
    // Overload retries parse arguments again, which grows exponentially with nesting; the
    // budget bounds it.
    std::size_t* parseCount = nullptr;
    mutable std::size_t ownCount = 0;
    // Nesting level of this value; deep trees are refused before they can exhaust the stack.
    std::size_t depth = 0;
    // Set when this context's value parsed but was refused for its type.
    bool typeOnlyFailure = false;
    // Set from the child after each parse with an index.
    bool lastChildTypeOnly = false;
};

/// Deepest nesting of expression arrays and literal values a parse accepts.
constexpr std::size_t maxExpressionDepth = 256;
/// Most values one parse may visit, retries included.
constexpr std::size_t maxParseCount = 200000;

bool isExpressionName(std::string_view name);
bool isExpression(const Convertible& value);
std::string jsonTypeName(const Convertible& value);

}  // namespace map::style::expression
