/*
 * Resolves a viewpoint text in a fixed order: with a comma it is read as coordinates and nothing
 * else, otherwise the built-in names are tried and then the peak files in the order given. The
 * first match wins, so a built-in name hides a peak of the same name.
 */
#include "HeadlessViewpoints.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The number must reach to the end of the text: " 9.5" passes because from_chars skips no blanks
// itself and the loop does, while "9.5 " fails, though out is already set by then.
bool parseDouble(const std::string& text, double& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, out);
    return error == std::errc() && stop == end;
}

// Names must be lower case, as they are compared with the lowered text. The first entry is the
// default view, and a row without a fifth value keeps the struct's altitude of -5.
const HeadlessViewpoint kBuiltIn[] = {
    {"vaduz", 47.13935, 9.52447, 175.0},
    {"gokyo-ri", 27.96155, 86.68295, 95.0},
    // Everest, Lhotse and Nuptse stand 17-19 degrees above Kala Patthar:
    // looking up 15 degrees keeps them below the label band.
    {"kala-patthar", 27.99583, 86.82861, 100.0, -15.0},
};

}  // namespace

HeadlessViewpoint defaultHeadlessViewpoint() { return kBuiltIn[0]; }

std::optional<HeadlessViewpoint> findHeadlessViewpoint(const std::string& text,
                                                       const std::vector<std::string>& peakFiles) {
    if (const auto comma = text.find(','); comma != std::string::npos) {
        HeadlessViewpoint v;
        v.name = text;
        // The ranges are written as conditions to meet, so a parsed "nan" fails them too.
        if (parseDouble(text.substr(0, comma), v.latitude) &&
            parseDouble(text.substr(comma + 1), v.longitude) && v.latitude >= -85.0 &&
            v.latitude <= 85.0 && v.longitude >= -180.0 && v.longitude <= 180.0)
            return v;
        return std::nullopt;
    }
    const std::string wanted = lower(text);
    for (const auto& v : kBuiltIn)
        if (v.name == wanted)
            return v;
    for (const auto& path : peakFiles) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::stringstream fields(line);
            std::string name, lat, lon;
            if (!std::getline(fields, name, ',') || !std::getline(fields, lat, ',') ||
                !std::getline(fields, lon, ','))
                continue;
            if (lower(name) != wanted)
                continue;
            HeadlessViewpoint v;
            v.name = name;
            // A matching row with unreadable numbers does not end the search; a later row may
            // still match.
            if (parseDouble(lat, v.latitude) && parseDouble(lon, v.longitude))
                return v;
        }
    }
    return std::nullopt;
}
