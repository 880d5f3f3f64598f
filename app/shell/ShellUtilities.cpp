/*
 * Holds the shell's small stateless helpers: writing coordinates, parsing numbers, choosing mark
 * colours, running a regular expression, looking at network interfaces and converting pixel
 * buffers. formatLatLng() passes absolute values and a hemisphere letter to format(), which splits
 * them with toDegreesMinutesSeconds() unless decimal degrees are asked for. The number parsers
 * differ in what they accept: the decimal pair tries a point and then a comma, while
 * parseWholeNumber() goes through strtod and takes no comma.
 */
#include "shell/ShellUtilities.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <regex>
#include <sstream>

#include "shell/RegisterLocalizations.h"

// Each part is floored, not rounded, so minutes and seconds stay below 60. For 47.3508 the degrees
// are 47, the rest is 21.048 minutes, and 0.048 of a minute is 2.88 seconds, giving 47, 21 and 2.
// The sign is kept apart because -0.5 has 0 degrees, which could not carry it.
CoordinatesFormatter::Dms CoordinatesFormatter::toDegreesMinutesSeconds(double x) {
    Dms dms;
    const double a = std::fabs(x);
    dms.negative = x < 0;
    dms.degrees = static_cast<int>(std::floor(a));
    const double minutes = (a - dms.degrees) * 60.0;
    dms.minutes = static_cast<int>(std::floor(minutes));
    dms.seconds = static_cast<int>(std::floor((minutes - dms.minutes) * 60.0));
    return dms;
}

// The sign is a separate argument so that positions between 0 and -1 degree can be expressed:
// (true, 0, 30, 0) gives -0.5. A minute or second count of 75 is taken as 59, not carried over.
double CoordinatesFormatter::fromDegreesMinutesSeconds(bool negative, int d, int m, int s) {
    m = std::clamp(m, 0, 59);
    s = std::clamp(s, 0, 59);
    const double value = d + m / 60.0 + s / 3600.0;
    return negative ? -value : value;
}

std::string CoordinatesFormatter::format(std::string_view letter, bool precise, int code,
                                         double value) {
    char buffer[96];
    // A string_view need not end in a zero byte, which %s relies on, so the letter is copied
    // first.
    const std::string hemisphere(letter);
    if (code == 1) {
        std::snprintf(buffer, sizeof buffer, precise ? "%1.5f°%s" : "%1.2f°%s", value,
                      hemisphere.c_str());
        return buffer;
    }
    // The negative flag is not printed, so a signed value would lose its sign here. With 8.4908
    // and "E" the precise form is 8°29'26"E and the short one 8°29'E.
    const Dms dms = toDegreesMinutesSeconds(value);
    if (precise)
        std::snprintf(buffer, sizeof buffer, "%d°%02d'%02d\"%s", dms.degrees, dms.minutes,
                      dms.seconds, hemisphere.c_str());
    else
        std::snprintf(buffer, sizeof buffer, "%d°%02d'%s", dms.degrees, dms.minutes,
                      hemisphere.c_str());
    return buffer;
}

// Zero counts as north and east, since only values below 0 take "S" or "W".
std::string CoordinatesFormatter::formatLatLng(bool precise, int code, double lat, double lng) {
    return format(lat < 0 ? "S" : "N", precise, code, std::fabs(lat)) + " " +
           format(lng < 0 ? "W" : "E", precise, code, std::fabs(lng));
}

std::string CoordinatesFormatter::hemisphereLetter(const LocalizedStrings& strings,
                                                   char hemisphere) {
    switch (hemisphere) {
        case 'N':
            return strings.text("hemisphere_north", "N");
        case 'S':
            return strings.text("hemisphere_south", "S");
        case 'E':
            return strings.text("hemisphere_east", "E");
        case 'W':
            return strings.text("hemisphere_west", "W");
        default:
            return std::string(1, hemisphere);
    }
}

namespace {

/// A plain decimal number with the given separator: optional sign, digits
/// with at most one separator, optional exponent; the whole text.
bool readDecimal(std::string_view text, char separator, double& value) {
    if (text.empty())
        return false;
    std::string copy(text);
    // Turns the chosen separator into the point the stream expects. With a comma as separator,
    // "1,5" becomes "1.5", while "1.234,5" is refused at its point. A second separator, as in
    // "1,2,3", gives "1.2.3", which the stream leaves partly unread, so the last check fails.
    for (char& c : copy) {
        if (c == separator)
            c = '.';
        else if (c == '.' && separator != '.')
            return false;
    }
    // Formatted extraction skips leading blanks, so a leading space has to be refused before the
    // stream sees it.
    if (copy.front() == ' ' || copy.back() == ' ')
        return false;
    std::istringstream in(copy);
    // The global C++ locale may use another decimal mark or digit grouping; the classic one fixes
    // both.
    in.imbue(std::locale::classic());
    in >> value;
    return in && in.peek() == std::char_traits<char>::eof() && std::isfinite(value);
}

}  // namespace

bool isDecimalNumber(std::string_view text) {
    double value = 0;
    return readDecimal(text, '.', value) || readDecimal(text, ',', value);
}

// Text that is no number and the text "0" both give 0; isDecimalNumber() makes the same two
// attempts and tells them apart.
float parseDecimalFloat(std::string_view text) {
    double value = 0;
    if (readDecimal(text, '.', value) || readDecimal(text, ',', value))
        return static_cast<float>(value);
    return 0.0f;
}

// Despite the name, fractions and exponents such as "1.5" and "1e3" are accepted. On failure the
// caller's value stays untouched.
bool parseWholeNumber(std::string_view text, double& value) {
    if (text.empty())
        return false;
    const unsigned char first = static_cast<unsigned char>(text.front());
    // strtod would skip these blanks silently, so they are refused here.
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return false;
    const std::string copy(text);
    // strtod follows the C locale unless the program changed it; the
    // application never calls setlocale for numbers.
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(copy.c_str(), &end);
    // Comparing with the full size also refuses text with a zero byte inside, where strtod stops
    // early. The finite check drops "inf", "nan" and overflowing numbers such as "1e999".
    if (end != copy.c_str() + copy.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

ShellColor markColor(std::string_view name, bool dark) {
    auto rgb = [](int r, int g, int b) {
        return ShellColor{r / 255.0f, g / 255.0f, b / 255.0f};
    };
    if (name == "blue")
        return rgb(0, 193, 246);
    if (name == "green")
        return rgb(124, 212, 1);
    if (name == "yellow")
        return rgb(255, 192, 0);
    if (name == "red")
        return rgb(252, 66, 90);
    if (name == "pink")
        return rgb(244, 15, 151);
    return dark ? ShellColor{1, 1, 1} : ShellColor{0.2f, 0.2f, 0.2f};
}

const std::vector<std::string>& markGroupNames() {
    // The order matters: the name at index i belongs to bit 1 << i, so "bookmark" at index 2 is
    // bit 4.
    static const std::vector<std::string> names{"favorite", "star", "bookmark", "home"};
    return names;
}

std::vector<std::string> capturedGroups(const std::string& text, const std::string& pattern) {
    std::regex expression;
    try {
        expression = std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        return {};
    }
    std::smatch match;
    if (!std::regex_search(text, match, expression))
        return {};
    std::vector<std::string> groups;
    // Index 0 is the whole match and is left out. Skipped groups close the gap, so positions can
    // shift: "(a)?(b)" on "b" returns just {"b"}.
    for (std::size_t i = 1; i < match.size(); ++i)
        if (match[i].matched)
            groups.push_back(match[i].str());
    return groups;
}

namespace {

/// Whether any network interface passes the test; false when the list
/// cannot be read. The list is released in every case.
template <typename Test>
bool anyInterface(Test test) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next)
        found = test(*entry);
    freeifaddrs(list);
    return found;
}

}  // namespace

bool isConnectedToNetwork() {
    return anyInterface([](const ifaddrs& entry) {
        // An entry may carry no address at all, so ifa_addr is tested for null as well as the
        // flags.
        return entry.ifa_addr && (entry.ifa_flags & IFF_UP) && (entry.ifa_flags & IFF_RUNNING) &&
               !(entry.ifa_flags & IFF_LOOPBACK);
    });
}

bool isCellularDevice() {
    return anyInterface([](const ifaddrs& entry) {
        const std::string_view name = entry.ifa_name ? entry.ifa_name : "";
        // substr() shortens itself on names of fewer than four characters, so no length check is
        // needed. "wwan0" matches; whether the interface is up plays no part.
        return name == "pdp_ip0" || name.substr(0, 4) == "wwan";
    });
}

// The buffer must hold at least width * height * 4 bytes with no padding between rows. A null
// buffer or a size of zero or less gives an empty image.
RgbaImage makeImageFromPixels(const std::uint8_t* bgrx, int width, int height) {
    RgbaImage image;
    if (!bgrx || width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    // Widening before the multiplication matters: 50000 by 50000 is 2.5 billion pixels, more than
    // a 32-bit int holds.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.pixels.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        image.pixels[i * 4 + 0] = bgrx[i * 4 + 2];
        image.pixels[i * 4 + 1] = bgrx[i * 4 + 1];
        image.pixels[i * 4 + 2] = bgrx[i * 4 + 0];
        image.pixels[i * 4 + 3] = 255;
    }
    return image;
}
