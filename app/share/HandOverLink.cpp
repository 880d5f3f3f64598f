/*
 * Builds the text of the link that carries a photo's position and date to the application.
 * handOverLink joins the fixed start, the position block and the date in that order, and sends
 * each number through handOverNumber, which takes the shortest round-trip digits from
 * std::to_chars and lays them out again in plain or exponent form. Neither function keeps state.
 */
#include "share/HandOverLink.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

std::string handOverNumber(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The shortest round-trip digits and their decimal exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    // std::to_chars writes no terminating null, so the text's length comes from the end pointer it
    // returns.
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string sign;
    // The sign comes from the text, not from a comparison with 0, so -0.0 keeps it and gives
    // "-0.0".
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    if (exponent < -4 || exponent >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + exp;
    }
    const int pointAt = exponent + 1;  // digits before the point
    // 0.00011 has the digits "11" and exponent -4, so pointAt is -3 and three zeros follow the
    // point.
    if (pointAt <= 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    // 1e15 has the single digit "1" and pointAt 16: fifteen zeros fill it up before ".0".
    if (static_cast<std::size_t>(pointAt) >= digits.size())
        return sign + digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0') +
               ".0";
    return sign + digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
           digits.substr(static_cast<std::size_t>(pointAt));
}

std::string handOverLink(const SharedPhotoInfo& info) {
    std::string link = "orvanta://?image=true";
    // A photo at exactly 0, 0 reads as one without a position.
    if (info.latitude != 0.0 || info.longitude != 0.0) {
        link += "&lat=" + handOverNumber(info.latitude);
        link += "&lng=" + handOverNumber(info.longitude);
        link += "&azi=" + handOverNumber(info.azimuth);
        link += "&fov=" + handOverNumber(60.0);
    }
    // The date's characters (digits, "-", ":", "T", "Z") need no escaping.
    if (!info.date.empty())
        link += "&date=" + info.date;
    return link;
}
