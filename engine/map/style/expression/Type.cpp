/*
 * Gives static types their printed names and decides whether one type may stand where another is
 * required. The check builds its message from both names, and only after the subtype test has
 * failed. Naming and testing both descend through array item types by calling themselves, so
 * nested arrays need no extra cases.
 */
#include "map/style/expression/Type.h"

namespace map::style::expression::type {

std::string toString(const Type& type) {
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, NullType>)
                return "null";
            else if constexpr (std::is_same_v<T, NumberType>)
                return "number";
            else if constexpr (std::is_same_v<T, BooleanType>)
                return "boolean";
            else if constexpr (std::is_same_v<T, StringType>)
                return "string";
            else if constexpr (std::is_same_v<T, ColorType>)
                return "color";
            else if constexpr (std::is_same_v<T, ObjectType>)
                return "object";
            else if constexpr (std::is_same_v<T, ValueType>)
                return "value";
            else if constexpr (std::is_same_v<T, CollatorType>)
                return "collator";
            else if constexpr (std::is_same_v<T, FormattedType>)
                return "formatted";
            else if constexpr (std::is_same_v<T, ErrorType>)
                return "error";
            else if constexpr (std::is_same_v<T, ImageType>)
                return "resolvedImage";
            else {
                // This tests whether a length is present, not whether it is non-zero, so an empty
                // array's type prints as "array<value, 0>".
                if (t.N)
                    return "array<" + toString(t.itemType()) + ", " + std::to_string(*t.N) + ">";
                if (t.itemType().template is<ValueType>())
                    return "array";
                return "array<" + toString(t.itemType()) + ">";
            }
        },
        type.base());
}

bool isSubtype(const Type& expected, const Type& t) {
    // Tested before the array branch, so an error type fits an expected array too, and through the
    // recursion array<error> fits array<number>.
    if (t.is<ErrorType>())
        return true;
    if (const auto* expectedArray = std::get_if<Array>(&expected)) {
        const auto* actualArray = std::get_if<Array>(&t);
        if (!actualArray)
            return false;
        // typeOf gives an empty array the type array<value, 0>. Its item type would fail against
        // number, so the item test is skipped for it. An absent length does not equal 0, so a
        // plain array<value> still has its items tested.
        const bool emptyLiteral =
            actualArray->N == std::size_t(0) && actualArray->itemType().is<ValueType>();
        if (!emptyLiteral && !isSubtype(expectedArray->itemType(), actualArray->itemType()))
            return false;
        // array<number, 3> fits array<number>, but not the reverse, and an empty literal still
        // fails against a required length of 2.
        if (expectedArray->N && actualArray->N != expectedArray->N)
            return false;
        return true;
    }
    if (expected.is<ValueType>()) {
        // A value is any of null, boolean, number, string, object, color, formatted, image or
        // array<value>: every type but collator, and an array by its item type.
        if (const auto* actualArray = std::get_if<Array>(&t)) {
            const bool emptyLiteral =
                actualArray->N == std::size_t(0) && actualArray->itemType().is<ValueType>();
            return emptyLiteral || isSubtype(expected, actualArray->itemType());
        }
        return !t.is<CollatorType>();
    }
    // An expected number does not accept a value type: the widening goes one way only.
    return expected == t;
}

std::optional<std::string> checkSubtype(const Type& expected, const Type& t) {
    if (isSubtype(expected, t))
        return std::nullopt;
    return "Expected " + toString(expected) + " but found " + toString(t) + " instead.";
}

}  // namespace map::style::expression::type
