/*
 * Turns JSON into "let" and "var" nodes and writes "let" back as JSON. Let::parse reads name and
 * expression pairs, then parses the body with those bindings in scope; Var::parse looks a name up
 * in that scope and keeps a shared pointer to the bound expression. A variable is thus resolved at
 * parse time, and evaluation needs no lookup by name.
 */
#include "map/style/expression/Let.h"

#include "map/util/StringUtil.h"

namespace map::style::expression {

ParseResult Let::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n < 4) {
        ctx.error("Expected at least 3 arguments, but found " + util::toString(uint64_t(n - 1)) +
                  " instead.");
        return std::nullopt;
    }
    Bindings bindings;
    // Names sit at odd positions, each followed by its expression, and the last element is the
    // body. For ["let", "a", 1, "b", 2, body] n is 6, so i takes 1 and 3 and the body is at 5.
    for (std::size_t i = 1; i < n - 1; i += 2) {
        const auto name = toString(arrayMember(value, i));
        if (!name) {
            ctx.error(
                "Expected string, but found " + jsonTypeName(arrayMember(value, i)) + " instead.",
                i);
            return std::nullopt;
        }
        for (char c : *name) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_';
            if (!ok) {
                ctx.error("Variable names must contain only alphanumeric characters or '_'.", i);
                return std::nullopt;
            }
        }
        // Parsed without the new bindings, so an expression here cannot refer to a sibling name of
        // the same "let".
        auto bound = ctx.parse(arrayMember(value, i + 1), i + 1);
        if (!bound)
            return std::nullopt;
        // Ownership becomes shared because the Var nodes in the body will hold the same object. A
        // repeated name keeps its first expression, as emplace does not overwrite.
        bindings.emplace(*name, std::shared_ptr<Expression>(std::move(*bound)));
    }
    // The body inherits the type expected of the whole "let", since the node takes its type from
    // the body.
    auto result = ctx.parse(arrayMember(value, n - 1), n - 1, ctx.getExpected(), bindings);
    if (!result)
        return std::nullopt;
    return std::make_unique<Let>(std::move(bindings), std::move(*result));
}

void Let::eachChild(ChildVisitor visit) const {
    for (const auto& [name, expression] : bindings)
        visit(*expression);
    visit(*result);
}

bool Let::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Let)
        return false;
    // Bindings are compared through the body: Var::operator== compares bound expressions and not
    // names, so renaming a variable keeps two nodes equal.
    return *result == *static_cast<const Let&>(other).result;
}

FeatureValue Let::serialize() const {
    std::vector<FeatureValue> serialized{std::string("let")};
    // The map iterates in name order, so pairs are written sorted by name and not in source order.
    for (const auto& [name, expression] : bindings) {
        serialized.emplace_back(name);
        serialized.push_back(expression->serialize());
    }
    serialized.push_back(result->serialize());
    return serialized;
}

ParseResult Var::parse(const Convertible& value, ParsingContext& ctx) {
    // A wrong argument count and a non-string argument both end as an empty name and share one
    // error.
    const auto name = arrayLength(value) == 2 ? toString(arrayMember(value, 1)) : std::nullopt;
    if (!name) {
        ctx.error("'var' expression requires exactly one string literal argument.");
        return std::nullopt;
    }
    auto bound = ctx.getBinding(*name);
    if (!bound) {
        ctx.error(R"(Unknown variable ")" + *name + R"(". Make sure ")" + *name +
                      R"(" has been bound in an enclosing "let" expression before using it.)",
                  1);
        return std::nullopt;
    }
    return std::make_unique<Var>(*name, std::move(*bound));
}

bool Var::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Var)
        return false;
    return *value == *static_cast<const Var&>(other).value;
}

}  // namespace map::style::expression
