#include "core/UnitTexts.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/EngineSettings.h"
#include "core/Localization.h"

namespace {

constexpr double kFeetPerMetre = 3.280839895013;
constexpr double kMetresPerMile = 1609.344;

bool imperial() {
    return static_cast<int>(EngineSettings::distanceUnit.get()) == 1;
}

}  // namespace

std::string heightToString(int metres) {
    if (imperial())
        return std::to_string(static_cast<long long>(std::ceil(metres * kFeetPerMetre)));
    return std::to_string(metres);
}

std::string formatHeight(int metres) {
    return heightToString(metres) + "\u2006" + (imperial() ? "ft" : "m");
}

std::string formatDistance(float metres) {
    const bool miles = imperial();
    const double value = miles ? metres / kMetresPerMile : metres / 1000.0;
    const char* unit = miles ? "mi" : "km";
    if (value < 10.0)
        return fmt::format("{:.1f} {}", value, unit);
    return fmt::format("{:.0f} {}", value, unit);
}

std::string formatAzimuth(float radians) {
    if (std::isnan(radians))
        return {};
    double degrees = std::fmod(radians * 180.0 / std::numbers::pi, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    std::string text = fmt::format("{:.1f}", degrees);
    if (text == "360.0")
        text = "0.0";
    return text + "°";
}

std::string formatNameAndHeight(const std::string& name, int metres, bool parentheses) {
    const std::string height = "\u200e" + formatHeight(metres);
    if (name.empty())
        return formatHeight(metres);
    const std::string local = localizedName(name);
    return parentheses ? local + " (" + height + ")" : local + " " + height;
}
