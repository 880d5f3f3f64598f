#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace map::style::expression::type {

struct NullType {};
struct NumberType {};
struct BooleanType {};
struct StringType {};
struct ColorType {};
struct ObjectType {};
struct ValueType {};
struct CollatorType {};
struct FormattedType {};
struct ErrorType {};
struct ImageType {};

// Declared before the variant's comparison needs them (clang looks them up there).
#define MAP_EXPRESSION_EMPTY_TYPE_EQ(T)                      \
    constexpr bool operator==(const T&, const T&) noexcept { \
        return true;                                         \
    }
MAP_EXPRESSION_EMPTY_TYPE_EQ(NullType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(NumberType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(BooleanType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(StringType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(ColorType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(ObjectType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(ValueType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(CollatorType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(FormattedType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(ErrorType)
MAP_EXPRESSION_EMPTY_TYPE_EQ(ImageType)
#undef MAP_EXPRESSION_EMPTY_TYPE_EQ

struct Type;

/// Array type: an item type and an optional fixed length.
struct Array {
    explicit Array(Type itemType, std::optional<std::size_t> length = std::nullopt);
    const Type& itemType() const noexcept { return *item; }
    std::optional<std::size_t> N;

    friend bool operator==(const Array& a, const Array& b);

private:
    // Immutable once built, so copies may share it.
    std::shared_ptr<const Type> item;
};

using TypeBase = std::variant<NullType, NumberType, BooleanType, StringType, ColorType, ObjectType,
                              ValueType, Array, CollatorType, FormattedType, ErrorType, ImageType>;

/// Static type of an expression.
struct Type : TypeBase {
    using TypeBase::TypeBase;
    const TypeBase& base() const noexcept { return *this; }
    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(*this);
    }
    // All kinds but arrays carry nothing, so equal kinds are equal types.
    friend bool operator==(const Type& a, const Type& b) {
        if (a.index() != b.index())
            return false;
        return !a.is<Array>() || a.base() == b.base();
    }
};

inline Array::Array(Type itemType, std::optional<std::size_t> length)
    : N(length), item(std::make_shared<const Type>(std::move(itemType))) {}
inline bool operator==(const Array& a, const Array& b) {
    return a.N == b.N && *a.item == *b.item;
}

inline const Type Null = NullType{};
inline const Type Number = NumberType{};
inline const Type Boolean = BooleanType{};
inline const Type String = StringType{};
inline const Type Color = ColorType{};
inline const Type Object = ObjectType{};
inline const Type Value = ValueType{};
inline const Type Collator = CollatorType{};
inline const Type Formatted = FormattedType{};
inline const Type Error = ErrorType{};
inline const Type Image = ImageType{};

/// Printed name: "number", "array<string, 2>", ...
std::string toString(const Type& type);

/// Whether a value of type t may stand where expected is required.
bool isSubtype(const Type& expected, const Type& t);

/// Empty when a value of type t may stand where expected is required, else the message.
std::optional<std::string> checkSubtype(const Type& expected, const Type& t);

}  // namespace map::style::expression::type
