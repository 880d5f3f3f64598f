/*
 * Serialises a JSON tree by walking it recursively and appending to one string. Containers are
 * written here, strings pass through repair and ASCII escaping, and floats are formatted by
 * shortestDoubleText, so the library's own float text is not used. That function takes the
 * shortest scientific digits apart and sets them again in fixed or exponent form.
 */
#include "controllers/CompactJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/Utf8Text.h"

using nlohmann::json;

std::string shortestDoubleText(double value) {
    // Infinity and NaN must leave here: their text has no 'e' for the parsing below to find.
    if (!std::isfinite(value))
        return "null";
    // The shortest digits that read back exactly, in scientific form:
    // "-1.2300000190734863e+01".
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    std::string sign;
    // The sign is set aside so that digit positions count from the first digit; negative zero
    // keeps it and becomes "-0.0".
    if (text[0] == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    const auto e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits = text.substr(0, e);
    if (digits.size() > 1)
        digits.erase(1, 1);  // drop the decimal point
    // Where the decimal point falls after the first digit count.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    // Fixed form covers exponents -4 to 15: 0.0001 has point -3 and stays fixed, 0.00001 has point
    // -4 and becomes "1e-05".
    if (point > -4 && point <= 16) {
        std::string fixed;
        if (point <= 0) {
            fixed = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        } else if (point >= count) {
            // 45 arrives as "4.5e+01": digits "45", point 2, no zeros to pad, so "45.0".
            fixed = digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
        } else {
            // 12.5 has digits "125" and point 2, which splits into "12" and "5".
            fixed = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                    digits.substr(static_cast<std::size_t>(point));
        }
        return sign + fixed;
    }
    std::string mantissa = digits.substr(0, 1);
    if (count > 1)
        mantissa += "." + digits.substr(1);
    const int shown = exponent < 0 ? -exponent : exponent;
    return sign + mantissa + (exponent < 0 ? "e-" : "e+") + (shown < 10 ? "0" : "") +
           std::to_string(shown);
}

namespace {

/// A valid string's JSON text with every non-ASCII character escaped, as
/// Python does by default.
std::string asciiJson(const std::string& valid) {
    // The argument must be valid UTF-8, because dump throws on invalid bytes by default; callers
    // therefore run validUnicodeText first.
    return json(valid).dump(-1, ' ', true);
}

void write(const json& value, std::string& out) {
    switch (value.type()) {
        case json::value_t::object: {
            out += '{';
            bool first = true;
            // The default json keeps members in a std::map: byte order.
            for (const auto& [key, member] : value.items()) {
                if (!first)
                    out += ',';
                first = false;
                out += asciiJson(validUnicodeText(key));
                out += ':';
                write(member, out);
            }
            out += '}';
            break;
        }
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const json& element : value) {
                if (!first)
                    out += ',';
                first = false;
                write(element, out);
            }
            out += ']';
            break;
        }
        case json::value_t::number_float:
            out += shortestDoubleText(value.get<double>());
            break;
        case json::value_t::string:
            out += asciiJson(validUnicodeText(value.get_ref<const std::string&>()));
            break;
        default:
            // Integers, booleans and null: the library's text.
            out += value.dump();
            break;
    }
}

}  // namespace

std::string compactSortedJson(const json& value) {
    std::string out;
    write(value, out);
    return out;
}
