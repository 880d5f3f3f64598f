/*
 * Loads the shell's display preferences from the user defaults, writes them back, and hands them
 * to the engine through a setter interface. Construction starts from the member defaults in the
 * class and replaces a field where the store yields a usable value, so a partly filled store still
 * gives a complete object. The distance unit differs in that its starting value comes from the
 * locale. Saving and applying are separate steps, and neither triggers the other.
 */
#include "shell/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "shell/UserDefaults.h"

namespace {

// Leaves the field alone when the store gives no value, so the default already in it survives. The
// bounds 0 to UINT32_MAX keep the narrowing cast lossless.
void readEnum(const UserDefaults& defaults, const char* key, std::uint32_t& field) {
    if (const auto value = defaults.integer(key, 0, UINT32_MAX))
        field = static_cast<std::uint32_t>(*value);
}

void readBool(const UserDefaults& defaults, const char* key, bool& field) {
    if (const auto value = defaults.boolean(key))
        field = *value;
}

}  // namespace

Settings::Settings(const UserDefaults& defaults) : Settings(defaults, localeUsesMetricSystem()) {}

Settings::Settings(const UserDefaults& defaults, bool localeIsMetric) {
    readEnum(defaults, "settings.theme", theme);
    readEnum(defaults, "settings.projection", projection);
    // The locale's unit has to be in place before the read below: a stored value then overwrites
    // it, and without one the 0 (metric) or 1 stays.
    distanceUnit = localeIsMetric ? 0 : 1;
    readEnum(defaults, "settings.distanceunit", distanceUnit);
    readEnum(defaults, "settings.coordinateformat", coordinateFormat);
    readEnum(defaults, "settings.textsize", fontSize);
    readBool(defaults, "settings.showelevations", showElevations);
    readBool(defaults, "settings.showsun", showSun);
    readBool(defaults, "settings.showmoon", showMoon);
    readBool(defaults, "settings.showcoordinategrid", showCoordinateGrid);
    readBool(defaults, "settings.writelogfile", writeLogFile);
    // The field-of-view slider's range.
    if (const auto value = defaults.number("settings.fovcorrection", 0.5, 1.5))
        fovcorrection = static_cast<float>(*value);
}

void Settings::save(UserDefaults& defaults) const {
    const UserDefaults::Batch oneWrite(defaults);
    defaults.setInteger("settings.theme", theme);
    defaults.setInteger("settings.projection", projection);
    defaults.setInteger("settings.distanceunit", distanceUnit);
    defaults.setInteger("settings.textsize", fontSize);
    defaults.setInteger("settings.coordinateformat", coordinateFormat);
    defaults.setBool("settings.showelevations", showElevations);
    defaults.setBool("settings.showsun", showSun);
    defaults.setBool("settings.showmoon", showMoon);
    defaults.setBool("settings.showcoordinategrid", showCoordinateGrid);
}

void Settings::applyToEngine(SettingsTarget& engine) const {
    engine.settings_projection(projection);
    engine.settings_distanceUnit(distanceUnit);
    engine.settings_fontSize(fontSize);
    engine.settings_coordinateFormat(coordinateFormat);
    engine.settings_showElevations(showElevations);
    engine.settings_showSun(showSun);
    engine.settings_showMoon(showMoon);
    engine.settings_showCoordinateGrid(showCoordinateGrid);
    engine.settings_fovCorrection(fovcorrection);
}

std::string Settings::description() const {
    auto flag = [](bool value) { return value ? "true" : "false"; };
    char buffer[320];
    std::snprintf(buffer, sizeof buffer,
                  "theme:%u, projection:%u, distanceUnit:%u, coordinateFormat:%u, textSize:%u, "
                  "showElevations:%s, showSun:%s, showMoon:%s, showCoordinateGrid:%s, fovcorr:%g",
                  theme, projection, distanceUnit, coordinateFormat, fontSize,
                  flag(showElevations), flag(showSun), flag(showMoon), flag(showCoordinateGrid),
                  static_cast<double>(fovcorrection));
    return buffer;
}

// The first variable that is set and not empty decides, so LC_ALL outranks the other two. For
// "en_US.UTF-8" the underscore is at index 2, the two characters after it are "US", and the result
// is false; "de_CH" gives "CH" and true. With no variable set, or a name such as "C", there is no
// territory and metric is assumed.
bool Settings::localeUsesMetricSystem() {
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // language_TERRITORY[.codeset][@modifier]
    const std::size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos)
        return true;
    const std::string_view territory = locale.substr(underscore + 1, 2);
    return territory != "US" && territory != "LR" && territory != "MM";
}
