#pragma once

#include "map/style/Color.h"
#include "map/style/expression/Value.h"
#include "map/util/Geometry.h"
#include "map/util/SameText.h"

#include <string_view>

namespace map::style::expression {

static_assert(std::is_same_v<std::variant_alternative_t<3, ValueBase>, std::string> &&
              std::is_same_v<std::variant_alternative_t<4, ValueBase>, Color>);
static_assert(std::is_same_v<std::variant_alternative_t<2, FeatureValueBase>, uint64_t> &&
              std::is_same_v<std::variant_alternative_t<3, FeatureValueBase>, int64_t> &&
              std::is_same_v<std::variant_alternative_t<5, FeatureValueBase>, std::string>);

/// A value of one of the light kinds (null, boolean, number, colour, text), held
/// without owning anything (24 bytes, trivially copied): its text points into a literal, the
/// feature's properties or a constant. Hot evaluation paths pass these between nodes instead of
/// building, moving and destroying full values at every node.
struct ValueView {
    enum class Kind : uint8_t { Null, Boolean, Number, Color, String };

    Kind kind = Kind::Null;
    // Only the member that kind names may be read.
    union {
        bool boolean;
        double number;
        Color color;
        std::string_view string;
    };

    ValueView() : number(0) {}

    static ValueView null() { return {}; }
    static ValueView of(bool b) {
        ValueView v;
        v.kind = Kind::Boolean;
        v.boolean = b;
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
        v.color = c;
        return v;
    }
    static ValueView of(std::string_view s) {
        ValueView v;
        v.kind = Kind::String;
        v.string = s;
        return v;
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
                return color;
            case Kind::String:
                break;
        }
        return std::string(string);
    }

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
                return a.color == b.color;
            case Kind::String:
                break;
        }
        return util::sameText(a.string, b.string);
    }
};

static_assert(std::is_trivially_copyable_v<ValueView> && sizeof(ValueView) <= 24);

/// Whether a full value equals a view (false for kinds a view cannot hold).
inline bool equalsView(const Value& value, const ValueView& view) {
    ValueView other;
    return ValueView::from(value, other) && other == view;
}

}  // namespace map::style::expression
