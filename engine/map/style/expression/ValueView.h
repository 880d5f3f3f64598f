#pragma once

#include "map/style/Color.h"
#include "map/style/expression/Value.h"
#include "map/util/Geometry.h"
#include "map/util/SameText.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace map::style::expression {

static_assert(std::is_same_v<std::variant_alternative_t<3, ValueBase>, std::string> &&
              std::is_same_v<std::variant_alternative_t<4, ValueBase>, Color>);
static_assert(std::is_same_v<std::variant_alternative_t<2, FeatureValueBase>, uint64_t> &&
              std::is_same_v<std::variant_alternative_t<3, FeatureValueBase>, int64_t> &&
              std::is_same_v<std::variant_alternative_t<5, FeatureValueBase>, std::string>);

/// A value of one of the light kinds (null, boolean, number, colour, text), held
/// without owning anything (24 bytes): its text points into a literal, the feature's properties
/// or a constant. Hot evaluation paths pass these between nodes instead of building, moving and
/// destroying full values at every node.
///
/// Views go back and forth through memory between nodes, usually just after the callee wrote
/// them, so every access moves the same pieces: the kind byte and two 8-byte words. A 16-byte
/// read of a payload written as two words (or a word read spanning the kind and the payload)
/// cannot take its data from the pending stores and waits for them to retire, which cost more
/// than the rest of a typical evaluation. Copies and the text and colour accessors therefore
/// work word by word; the library is built without merging adjacent word copies into vector
/// moves.
struct ValueView {
    enum class Kind : uint8_t { Null, Boolean, Number, Color, String };

    Kind kind = Kind::Null;
    // Only the member that kind names may be read; text and colour through text() and rgba().
    union {
        bool boolean;
        double number;
        Color color;
        std::string_view string;
    };

    // A fresh view is written before it is read: its payload is left as it is (the callee of a
    // view path writes it, and null views never read it). Copies move bytes, which is defined
    // for a payload never written.
    ValueView() noexcept {}
    ValueView(const ValueView& other) noexcept : kind(other.kind) { copyWords(other); }
    ValueView& operator=(const ValueView& other) noexcept {
        kind = other.kind;
        copyWords(other);
        return *this;
    }

    static ValueView null() { return {}; }
    static ValueView of(bool b) {
        ValueView v;
        v.kind = Kind::Boolean;
        // Written as a whole word (the boolean's byte, then zeros), as the copies read it.
        const uint64_t word = b ? 1 : 0;
        std::memcpy(v.words(), &word, sizeof word);
        return v;
    }
    static ValueView of(double n) {
        ValueView v;
        v.kind = Kind::Number;
        v.number = n;
        return v;
    }
    static ValueView of(const Color& c) {
        ValueView v;
        v.kind = Kind::Color;
        std::memcpy(v.words(), &c, 8);
        std::memcpy(v.words() + 8, reinterpret_cast<const unsigned char*>(&c) + 8, 8);
        return v;
    }
    static ValueView of(std::string_view s) {
        ValueView v;
        v.kind = Kind::String;
        v.string = s;
        return v;
    }

    /// The text of a String view.
    std::string_view text() const noexcept {
        return std::string_view(string.data(), string.size());
    }
    /// The colour of a Color view.
    Color rgba() const noexcept {
        Color c;
        auto* bytes = reinterpret_cast<unsigned char*>(&c);
        std::memcpy(bytes, words(), 8);
        std::memcpy(bytes + 8, words() + 8, 8);
        return c;
    }

    /// View of an expression value; false for the kinds a view cannot hold.
    static bool from(const Value& value, ValueView& out) {
        switch (value.index()) {
            case 0:
                out = null();
                return true;
            case 1:
                out = of(*std::get_if<bool>(&value));
                return true;
            case 2:
                out = of(*std::get_if<double>(&value));
                return true;
            case 3:
                out = of(std::string_view(*std::get_if<std::string>(&value)));
                return true;
            case 4:
                out = of(*std::get_if<Color>(&value));
                return true;
            default:
                return false;
        }
    }

    /// View of a feature property as the expression value it converts to
    /// (integers become numbers); false for lists and maps.
    static bool from(const FeatureValue& value, ValueView& out) {
        switch (value.index()) {
            case 0:
                out = null();
                return true;
            case 1:
                out = of(*std::get_if<bool>(&value));
                return true;
            case 2:
                out = of(double(*std::get_if<uint64_t>(&value)));
                return true;
            case 3:
                out = of(double(*std::get_if<int64_t>(&value)));
                return true;
            case 4:
                out = of(*std::get_if<double>(&value));
                return true;
            case 5:
                out = of(std::string_view(*std::get_if<std::string>(&value)));
                return true;
            default:
                return false;
        }
    }

    Value toValue() const {
        switch (kind) {
            case Kind::Null:
                return NullValue{};
            case Kind::Boolean:
                return boolean;
            case Kind::Number:
                return number;
            case Kind::Color:
                return rgba();
            case Kind::String:
                break;
        }
        return std::string(text());
    }

private:
    unsigned char* words() noexcept { return reinterpret_cast<unsigned char*>(&string); }
    const unsigned char* words() const noexcept {
        return reinterpret_cast<const unsigned char*>(&string);
    }
    void copyWords(const ValueView& other) noexcept {
        std::memcpy(words(), other.words(), 8);
        std::memcpy(words() + 8, other.words() + 8, 8);
    }

public:
    /// Same kind and same value, as the equality of full values has it.
    friend bool operator==(const ValueView& a, const ValueView& b) {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
            case Kind::Null:
                return true;
            case Kind::Boolean:
                return a.boolean == b.boolean;
            case Kind::Number:
                return a.number == b.number;
            case Kind::Color:
                return a.rgba() == b.rgba();
            case Kind::String:
                break;
        }
        return util::sameText(a.text(), b.text());
    }
};

static_assert(sizeof(ValueView) == 24 && sizeof(Color) == 16 && sizeof(std::string_view) == 16);

/// Whether a full value equals a view (false for kinds a view cannot hold).
inline bool equalsView(const Value& value, const ValueView& view) {
    ValueView other;
    return ValueView::from(value, other) && other == view;
}

}  // namespace map::style::expression
