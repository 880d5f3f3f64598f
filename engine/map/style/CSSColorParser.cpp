/*
 * Reads a CSS colour text into red, green and blue bytes with an alpha from 0 to 1, or nothing
 * when the text has no known form. Plain hexadecimal colours are answered directly from the input.
 * Any other text is first copied in lower case without spaces, and then tried as a hexadecimal
 * colour, a name from the sorted table, or an rgb, rgba, hsl or hsla call. The helpers for names
 * and digits know lower case only and so depend on that copy. Numbers out of range are clamped
 * rather than refused, while a wrong number of parameters gives no colour.
 */
#include "map/style/Color.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace map::util {
namespace {

// A table entry; `name` must be in lower case without spaces, because that is the form the text
// has when it is compared.
struct NamedColor {
    const char* name;
    CSSColor color;
};

// "transparent" first, then the CSS Level 3 keywords in alphabetical order.
constexpr NamedColor namedColors[] = {
    {"transparent", {0, 0, 0, 0}},
    {"aliceblue", {240, 248, 255, 1}},
    {"antiquewhite", {250, 235, 215, 1}},
    {"aqua", {0, 255, 255, 1}},
    {"aquamarine", {127, 255, 212, 1}},
    {"azure", {240, 255, 255, 1}},
    {"beige", {245, 245, 220, 1}},
    {"bisque", {255, 228, 196, 1}},
    {"black", {0, 0, 0, 1}},
    {"blanchedalmond", {255, 235, 205, 1}},
    {"blue", {0, 0, 255, 1}},
    {"blueviolet", {138, 43, 226, 1}},
    {"brown", {165, 42, 42, 1}},
    {"burlywood", {222, 184, 135, 1}},
    {"cadetblue", {95, 158, 160, 1}},
    {"chartreuse", {127, 255, 0, 1}},
    {"chocolate", {210, 105, 30, 1}},
    {"coral", {255, 127, 80, 1}},
    {"cornflowerblue", {100, 149, 237, 1}},
    {"cornsilk", {255, 248, 220, 1}},
    {"crimson", {220, 20, 60, 1}},
    {"cyan", {0, 255, 255, 1}},
    {"darkblue", {0, 0, 139, 1}},
    {"darkcyan", {0, 139, 139, 1}},
    {"darkgoldenrod", {184, 134, 11, 1}},
    {"darkgray", {169, 169, 169, 1}},
    {"darkgreen", {0, 100, 0, 1}},
    {"darkgrey", {169, 169, 169, 1}},
    {"darkkhaki", {189, 183, 107, 1}},
    {"darkmagenta", {139, 0, 139, 1}},
    {"darkolivegreen", {85, 107, 47, 1}},
    {"darkorange", {255, 140, 0, 1}},
    {"darkorchid", {153, 50, 204, 1}},
    {"darkred", {139, 0, 0, 1}},
    {"darksalmon", {233, 150, 122, 1}},
    {"darkseagreen", {143, 188, 143, 1}},
    {"darkslateblue", {72, 61, 139, 1}},
    {"darkslategray", {47, 79, 79, 1}},
    {"darkslategrey", {47, 79, 79, 1}},
    {"darkturquoise", {0, 206, 209, 1}},
    {"darkviolet", {148, 0, 211, 1}},
    {"deeppink", {255, 20, 147, 1}},
    {"deepskyblue", {0, 191, 255, 1}},
    {"dimgray", {105, 105, 105, 1}},
    {"dimgrey", {105, 105, 105, 1}},
    {"dodgerblue", {30, 144, 255, 1}},
    {"firebrick", {178, 34, 34, 1}},
    {"floralwhite", {255, 250, 240, 1}},
    {"forestgreen", {34, 139, 34, 1}},
    {"fuchsia", {255, 0, 255, 1}},
    {"gainsboro", {220, 220, 220, 1}},
    {"ghostwhite", {248, 248, 255, 1}},
    {"gold", {255, 215, 0, 1}},
    {"goldenrod", {218, 165, 32, 1}},
    {"gray", {128, 128, 128, 1}},
    {"green", {0, 128, 0, 1}},
    {"greenyellow", {173, 255, 47, 1}},
    {"grey", {128, 128, 128, 1}},
    {"honeydew", {240, 255, 240, 1}},
    {"hotpink", {255, 105, 180, 1}},
    {"indianred", {205, 92, 92, 1}},
    {"indigo", {75, 0, 130, 1}},
    {"ivory", {255, 255, 240, 1}},
    {"khaki", {240, 230, 140, 1}},
    {"lavender", {230, 230, 250, 1}},
    {"lavenderblush", {255, 240, 245, 1}},
    {"lawngreen", {124, 252, 0, 1}},
    {"lemonchiffon", {255, 250, 205, 1}},
    {"lightblue", {173, 216, 230, 1}},
    {"lightcoral", {240, 128, 128, 1}},
    {"lightcyan", {224, 255, 255, 1}},
    {"lightgoldenrodyellow", {250, 250, 210, 1}},
    {"lightgray", {211, 211, 211, 1}},
    {"lightgreen", {144, 238, 144, 1}},
    {"lightgrey", {211, 211, 211, 1}},
    {"lightpink", {255, 182, 193, 1}},
    {"lightsalmon", {255, 160, 122, 1}},
    {"lightseagreen", {32, 178, 170, 1}},
    {"lightskyblue", {135, 206, 250, 1}},
    {"lightslategray", {119, 136, 153, 1}},
    {"lightslategrey", {119, 136, 153, 1}},
    {"lightsteelblue", {176, 196, 222, 1}},
    {"lightyellow", {255, 255, 224, 1}},
    {"lime", {0, 255, 0, 1}},
    {"limegreen", {50, 205, 50, 1}},
    {"linen", {250, 240, 230, 1}},
    {"magenta", {255, 0, 255, 1}},
    {"maroon", {128, 0, 0, 1}},
    {"mediumaquamarine", {102, 205, 170, 1}},
    {"mediumblue", {0, 0, 205, 1}},
    {"mediumorchid", {186, 85, 211, 1}},
    {"mediumpurple", {147, 112, 219, 1}},
    {"mediumseagreen", {60, 179, 113, 1}},
    {"mediumslateblue", {123, 104, 238, 1}},
    {"mediumspringgreen", {0, 250, 154, 1}},
    {"mediumturquoise", {72, 209, 204, 1}},
    {"mediumvioletred", {199, 21, 133, 1}},
    {"midnightblue", {25, 25, 112, 1}},
    {"mintcream", {245, 255, 250, 1}},
    {"mistyrose", {255, 228, 225, 1}},
    {"moccasin", {255, 228, 181, 1}},
    {"navajowhite", {255, 222, 173, 1}},
    {"navy", {0, 0, 128, 1}},
    {"oldlace", {253, 245, 230, 1}},
    {"olive", {128, 128, 0, 1}},
    {"olivedrab", {107, 142, 35, 1}},
    {"orange", {255, 165, 0, 1}},
    {"orangered", {255, 69, 0, 1}},
    {"orchid", {218, 112, 214, 1}},
    {"palegoldenrod", {238, 232, 170, 1}},
    {"palegreen", {152, 251, 152, 1}},
    {"paleturquoise", {175, 238, 238, 1}},
    {"palevioletred", {219, 112, 147, 1}},
    {"papayawhip", {255, 239, 213, 1}},
    {"peachpuff", {255, 218, 185, 1}},
    {"peru", {205, 133, 63, 1}},
    {"pink", {255, 192, 203, 1}},
    {"plum", {221, 160, 221, 1}},
    {"powderblue", {176, 224, 230, 1}},
    {"purple", {128, 0, 128, 1}},
    {"red", {255, 0, 0, 1}},
    {"rosybrown", {188, 143, 143, 1}},
    {"royalblue", {65, 105, 225, 1}},
    {"saddlebrown", {139, 69, 19, 1}},
    {"salmon", {250, 128, 114, 1}},
    {"sandybrown", {244, 164, 96, 1}},
    {"seagreen", {46, 139, 87, 1}},
    {"seashell", {255, 245, 238, 1}},
    {"sienna", {160, 82, 45, 1}},
    {"silver", {192, 192, 192, 1}},
    {"skyblue", {135, 206, 235, 1}},
    {"slateblue", {106, 90, 205, 1}},
    {"slategray", {112, 128, 144, 1}},
    {"slategrey", {112, 128, 144, 1}},
    {"snow", {255, 250, 250, 1}},
    {"springgreen", {0, 255, 127, 1}},
    {"steelblue", {70, 130, 180, 1}},
    {"tan", {210, 180, 140, 1}},
    {"teal", {0, 128, 128, 1}},
    {"thistle", {216, 191, 216, 1}},
    {"tomato", {255, 99, 71, 1}},
    {"turquoise", {64, 224, 208, 1}},
    {"violet", {238, 130, 238, 1}},
    {"wheat", {245, 222, 179, 1}},
    {"white", {255, 255, 255, 1}},
    {"whitesmoke", {245, 245, 245, 1}},
    {"yellow", {255, 255, 0, 1}},
    {"yellowgreen", {154, 205, 50, 1}},
};

template <typename T>
T clampTo(T value, T lo, T hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

// Compares neighbours from index 1 on, leaving "transparent" at index 0 out of the order. The
// strict comparison refuses repeated names too.
constexpr bool namesSorted() {
    for (std::size_t i = 2; i < std::size(namedColors); ++i) {
        if (!(std::string_view(namedColors[i - 1].name) < std::string_view(namedColors[i].name)))
            return false;
    }
    return true;
}
// A name inserted out of order stops the build here; otherwise the binary search could miss names
// that are in the table.
static_assert(namesSorted());

// Names after "transparent" are sorted, so a name is found by halving.
std::optional<CSSColor> namedColor(std::string_view text) {
    if (text == namedColors[0].name)
        return namedColors[0].color;
    const auto* first = std::begin(namedColors) + 1;
    const auto* last = std::end(namedColors);
    const auto* it = std::lower_bound(
        first, last, text,
        [](const NamedColor& c, std::string_view t) { return std::string_view(c.name) < t; });
    // The search returns the first name not less than the text, so equality has to be checked:
    // "grean" lands on "green" and gives nothing.
    if (it != last && text == it->name)
        return it->color;
    return std::nullopt;
}

// Leading number of a parameter, single precision, as strtof reads it; an empty or non-numeric
// text reads 0. Plain decimals ("0.5", "50%") are read in place, which gives the same correctly
// rounded value; anything else (signs, exponents, hexadecimal, white space) goes to strtof.
float leadingFloat(std::string_view text) {
    // Cuts at the percent sign, so "50%" is judged and read as "50"; dividing by 100 is left to
    // the callers.
    const std::string_view number = text.substr(0, text.find('%'));
    const bool plain =
        !number.empty() && number.find_first_not_of("0123456789.") == std::string_view::npos;
    // Text such as "1.2.3" also counts as plain: reading stops at the second point and gives 1.2,
    // as strtof would. A lone "." fails here and gets its 0 from strtof.
    if (plain) {
        float value = 0.0f;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (error == std::errc())
            return value;
    }
    // The copy supplies the terminating zero that strtof needs and a view does not promise.
    return std::strtof(std::string(text).c_str(), nullptr);
}

// Plain decimal digits (up to 18, which cannot overflow) read as strtoll reads them.
std::optional<long long> plainDecimal(std::string_view text) {
    // Eighteen nines are below the largest long long, about 9.2e18, so the loop needs no overflow
    // check.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A colour channel as a byte. A percentage is scaled and rounded: "50%" gives 127.5 and so 128.
// Other text is read as a whole number and clamped: "300" gives 255, "-5" gives 0, and "127.9"
// gives 127 because reading stops at the point.
uint8_t cssInteger(std::string_view text) {
    if (!text.empty() && text.back() == '%') {
        const float v = leadingFloat(text) / 100.0f * 255.0f;
        return static_cast<uint8_t>(clampTo<float>(std::round(v), 0.0f, 255.0f));
    }
    const auto plain = plainDecimal(text);
    const long long v = plain ? *plain : std::strtoll(std::string(text).c_str(), nullptr, 10);
    return static_cast<uint8_t>(clampTo<long long>(v, 0, 255));
}

// A fraction from 0 to 1, used for alpha, saturation and lightness. "50%" gives 0.5, but "50"
// without the sign is clamped to 1.
float cssFloat(std::string_view text) {
    if (!text.empty() && text.back() == '%')
        return clampTo(leadingFloat(text) / 100.0f, 0.0f, 1.0f);
    return clampTo(leadingFloat(text), 0.0f, 1.0f);
}

// One channel of an HSL colour, with `m1` its lowest and `m2` its highest value and `h` in turns
// of the colour wheel, wrapped by one turn at most. It rises over the first sixth, stays at `m2`
// up to a half, falls until two thirds and is `m1` from there on. With `m1` 0 and `m2` 1, an `h`
// of 1/12 gives 0.5.
float hueToChannel(float m1, float m2, float h) {
    if (h < 0.0f)
        h += 1.0f;
    else if (h > 1.0f)
        h -= 1.0f;
    if (h * 6.0f < 1.0f)
        return m1 + (m2 - m1) * h * 6.0f;
    if (h * 2.0f < 1.0f)
        return m2;
    if (h * 3.0f < 2.0f)
        return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
    return m1;
}

// Rounds to the nearest byte, so 0.5 becomes 127.5 and then 128; the clamp comes before the cast,
// which could not hold a value outside the byte range.
uint8_t unitToByte(float v) {
    return static_cast<uint8_t>(clampTo<float>(std::round(v * 255.0f), 0.0f, 255.0f));
}

// Takes lower-case letters only, so callers lower the character first; -1 marks anything else.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads hexadecimal digits the way strtol in base 16 does; fails when the value exceeds max.
// Texts with anything but digits (a sign, "0x", white space, junk) are left to strtol itself.
std::optional<long> readHex(std::string_view digits, long max) {
    long value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0) {
            // The whole text is read again from its start, not from the odd character, so the
            // digits gathered so far are replaced: "12g" gives 0x12, where strtol stops.
            value = std::strtol(std::string(digits).c_str(), nullptr, 16);
            break;
        }
        value = value * 16 + d;
    }
    // strtol accepts a minus sign, so a negative value is possible here and is refused along with
    // one above the limit.
    if (value < 0 || value > max)
        return std::nullopt;
    return value;
}

// The colour of "#rgb" (3 digits) or "#rrggbb" (6 digits) with the given value.
CSSColor hexColor(long v, std::size_t digits) {
    // Each short digit is doubled to fill its byte: for 0xf80, red is 0xf0 | 0x0f = 255, green is
    // 0x80 | 0x08 = 136 and blue is 0.
    if (digits == 3) {
        return CSSColor{static_cast<uint8_t>(((v & 0xf00) >> 4) | ((v & 0xf00) >> 8)),
                        static_cast<uint8_t>((v & 0xf0) | ((v & 0xf0) >> 4)),
                        static_cast<uint8_t>((v & 0xf) | ((v & 0xf) << 4)), 1.0f};
    }
    return CSSColor{static_cast<uint8_t>((v & 0xff0000) >> 16),
                    static_cast<uint8_t>((v & 0xff00) >> 8), static_cast<uint8_t>(v & 0xff), 1.0f};
}

// "#rgb" or "#rrggbb" of hexadecimal digits in either case, by far the most common colour
// texts: read as the lowered copy would read them, without making it.
std::optional<CSSColor> plainHexColor(std::string_view input) {
    // The length counts the '#', so 4 and 7 stand for three and six digits.
    if ((input.size() != 4 && input.size() != 7) || input[0] != '#')
        return std::nullopt;
    long v = 0;
    for (char c : input.substr(1)) {
        const int d = hexDigit(c >= 'A' && c <= 'F' ? static_cast<char>(c + ('a' - 'A')) : c);
        // Nothing here does not yet mean a bad colour: the caller goes on to the slower path,
        // which also copes with spaces.
        if (d < 0)
            return std::nullopt;
        v = v * 16 + d;
    }
    return hexColor(v, input.size() - 1);
}

}  // namespace

std::optional<CSSColor> parseCSSColor(std::string_view input) {
    if (const auto hex = plainHexColor(input))
        return hex;

    // The lowered copy without spaces; colour texts are short enough for the buffer on the
    // stack, longer ones are copied to the heap.
    char buffer[64];
    std::string heap;
    char* out = buffer;
    // The copy is never longer than the input, so the input's length decides whether the stack
    // buffer is enough. Both stores have to outlive `text`, which only points into them.
    if (input.size() > sizeof buffer) {
        heap.resize(input.size());
        out = heap.data();
    }
    std::size_t length = 0;
    for (char c : input) {
        // Spaces are dropped wherever they stand, so "light blue" reads as "lightblue"; tabs and
        // other white space are kept.
        if (c == ' ')
            continue;
        // Lowers the letters A to Z by hand, so the result does not depend on the locale.
        out[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    const std::string_view text(out, length);

    if (!text.empty() && text[0] == '#') {
        // Reached by texts that the quick path did not take, such as one with spaces among its
        // digits. Any length but three or six digits is refused, so eight digits with alpha give
        // no colour.
        if (text.size() == 4 || text.size() == 7) {
            // The limit is the largest value the digit count can hold, which matters when strtol
            // has read the text.
            const auto v = readHex(text.substr(1), text.size() == 4 ? 0xfff : 0xffffff);
            if (!v)
                return std::nullopt;
            return hexColor(*v, text.size() - 1);
        }
        return std::nullopt;
    }
    // Names are letters only; functional forms end with ')'.
    if (text.empty() || text.back() != ')') {
        if (const auto named = namedColor(text))
            return named;
    }

    const auto open = text.find('(');
    const auto close = text.find(')');
    // The first ')' must be the last character, so nothing can follow the call. This also puts '('
    // before it, which keeps the length of `inner` below from going negative.
    if (open == std::string_view::npos || close == std::string_view::npos ||
        close + 1 != text.size())
        return std::nullopt;
    const std::string_view fname = text.substr(0, open);
    // Comma-separated fields; a trailing comma (or nothing at all) adds no empty last field.
    // Every form takes three or four, so counting stops at five.
    std::array<std::string_view, 5> fields;
    std::size_t fieldCount = 0;
    {
        const std::string_view inner = text.substr(open + 1, close - (open + 1));
        std::size_t start = 0;
        // "1,2," gives two fields, while ",1" gives an empty first one, which later reads as 0. A
        // sixth field is not looked at: five already fail the count checks.
        while (start < inner.size() && fieldCount < fields.size()) {
            const auto comma = inner.find(',', start);
            const std::size_t end = comma == std::string_view::npos ? inner.size() : comma;
            fields[fieldCount++] = inner.substr(start, end - start);
            start = end + 1;
        }
    }
    const std::span<const std::string_view> params(fields.data(), fieldCount);

    float alpha = 1.0f;
    if (fname == "rgba" || fname == "rgb") {
        // The name fixes the count: "rgb" takes exactly three parameters and "rgba" exactly four,
        // with alpha last; the hsl forms below follow the same rule.
        if (fname == "rgba") {
            if (params.size() != 4)
                return std::nullopt;
            alpha = cssFloat(params[3]);
        } else if (params.size() != 3) {
            return std::nullopt;
        }
        return CSSColor{cssInteger(params[0]), cssInteger(params[1]), cssInteger(params[2]), alpha};
    }
    if (fname == "hsla" || fname == "hsl") {
        if (fname == "hsla") {
            if (params.size() != 4)
                return std::nullopt;
            alpha = cssFloat(params[3]);
        } else if (params.size() != 3) {
            return std::nullopt;
        }
        float h = leadingFloat(params[0]) / 360.0f;
        // Drops whole turns: 480 degrees is 1.333 turns and becomes 0.333, the same as 120
        // degrees.
        h = h - std::trunc(h);
        const float s = cssFloat(params[1]);
        const float l = cssFloat(params[2]);
        // `m2` and `m1` are the highest and lowest channel values, with the lightness midway
        // between them. For hsl(120,100%,50%) they are 1 and 0.
        const float m2 = l <= 0.5f ? l * (s + 1.0f) : l + s - l * s;
        const float m1 = l * 2.0f - m2;
        // Red and blue are read a third of a turn ahead of and behind green. At hue 120 and the
        // values above, green is 255 and the other two are 0.
        return CSSColor{unitToByte(hueToChannel(m1, m2, h + 1.0f / 3.0f)),
                        unitToByte(hueToChannel(m1, m2, h)),
                        unitToByte(hueToChannel(m1, m2, h - 1.0f / 3.0f)), alpha};
    }
    // A well-formed call with any other function name ends here without a colour.
    return std::nullopt;
}

}  // namespace map::util
