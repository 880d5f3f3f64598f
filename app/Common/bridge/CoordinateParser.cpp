/*
 * Turns a typed coordinate text into signed degrees. Two patterns first reject foreign letters and
 * misplaced hemisphere letters, then the numbers are collected and split into equal halves,
 * latitude before longitude. Each half is taken apart into degrees, minutes and seconds and summed
 * again, and the hemisphere letters act last, on the finished values.
 */
#include "app/Common/bridge/CoordinateParser.h"

#include <cmath>
#include <cstdlib>
#include <regex>
#include <vector>

namespace {

/// One coordinate: sign, degrees, minutes, seconds and thousandths of an
/// arc second, and whether it was written as degrees alone.
struct DmsValue {
    int sign = 1;
    double degrees = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    double thousandths = 0.0;
    bool degreesOnly = false;
};

double toNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Reads `count` numbers starting at `first`. The caller guarantees 1 to 3 of them, all inside the
// vector.
DmsValue dmsOf(const std::vector<std::string>& numbers, std::size_t first, std::size_t count) {
    DmsValue value;
    const double lead = toNumber(numbers[first]);
    // The sign is read at single precision, so "-0" counts as positive.
    value.sign = static_cast<float>(lead) < 0.0f ? -1 : 1;
    value.degrees = std::abs(lead);
    if (count > 1)
        value.minutes = std::abs(toNumber(numbers[first + 1]));
    if (count > 2)
        value.seconds = std::abs(toNumber(numbers[first + 2]));
    value.degreesOnly = count == 1;
    if (value.degreesOnly) {
        const double d = value.degrees;
        // The packed forms are told apart by size alone, largest first. Above 909090 the number is
        // thousandths of an arc second: 172800000 / 3600000 gives 48 degrees.
        if (d > 909090.0) {
            value.thousandths = d;
            value.degrees = 0.0;
        } else if (d > 9090.0) {
            // DDMMSS: 483015 splits into 48 degrees, 30 minutes and 15 seconds.
            value.degrees = std::floor(d / 10000.0);
            const double rest = d - value.degrees * 10000.0;
            value.minutes = std::floor(rest / 100.0);
            value.seconds = std::floor(rest - value.minutes * 100.0);
        } else if (d > 360.0) {
            // DDMM.m: 4830.5 splits into 48 degrees and 30.5 minutes.
            value.degrees = std::floor(d / 100.0);
            value.minutes = d - value.degrees * 100.0;
        }
    }
    return value;
}

// The sign applies to the whole sum, so "-10 30" means -10.5 and not -9.5.
double degreesOf(const DmsValue& v) {
    return (v.degrees + v.minutes / 60.0 + v.seconds / 3600.0 + v.thousandths / 3600000.0) *
           v.sign;
}

}  // namespace

ParsedCoordinates parseCoordinateText(const std::string& text) {
    using std::regex;
    static const regex kOtherLetter("(?![neswd])[a-z]", regex::ECMAScript | regex::icase);
    // Allows at most one N or S, followed by at most one E or W. "48 N 11 E" passes, "11 E 48 N"
    // does not.
    static const regex kHemispheres("^[^nsew]*[ns]?[^nsew]*[ew]?[^nsew]*$",
                                    regex::ECMAScript | regex::icase);
    static const regex kNumber("-?\\d+(\\.\\d+)?", regex::ECMAScript);

    ParsedCoordinates failed;
    if (std::regex_search(text, kOtherLetter))
        return failed;
    if (!std::regex_match(text, kHemispheres))
        return failed;
    std::vector<std::string> numbers;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kNumber);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(it->str());
    // Accepts 2, 4 or 6 numbers: one, two or three per coordinate.
    if (numbers.empty() || numbers.size() % 2 != 0 || numbers.size() > 6)
        return failed;
    const std::size_t half = numbers.size() / 2;
    ParsedCoordinates result;
    result.ok = true;
    result.latitude = degreesOf(dmsOf(numbers, 0, half));
    result.longitude = degreesOf(dmsOf(numbers, half, half));
    if (text.find_first_of("sS") != std::string::npos)
        result.latitude = -result.latitude;
    if (text.find_first_of("wW") != std::string::npos)
        result.longitude = -result.longitude;
    return result;
}
