#pragma once

#include <cstdint>
#include <string>

class UserDefaults;

/// The engine setters the user's settings go to (the bridge's settings
/// calls); the application forwards them to the bridge, tests record them.
class SettingsTarget {
public:
    virtual ~SettingsTarget() = default;
    virtual void settings_projection(std::uint32_t value) = 0;
    virtual void settings_distanceUnit(std::uint32_t value) = 0;
    virtual void settings_fontSize(std::uint32_t value) = 0;
    virtual void settings_coordinateFormat(std::uint32_t value) = 0;
    virtual void settings_showElevations(bool value) = 0;
    virtual void settings_showSun(bool value) = 0;
    virtual void settings_showMoon(bool value) = 0;
    virtual void settings_showCoordinateGrid(bool value) = 0;
    virtual void settings_fovCorrection(float value) = 0;
};

/// The user's display settings, kept in the user defaults under
/// "settings.*" keys and pushed into the engine's settings store.
class Settings {
public:
    std::uint32_t theme = 2;  ///< 0 light, 1 dark, 2 follow the desktop
    std::uint32_t projection = 0;
    std::uint32_t distanceUnit = 0;
    std::uint32_t fontSize = 0;
    std::uint32_t coordinateFormat = 1;
    bool showElevations = true;
    bool showSun = true;
    bool showMoon = false;
    bool showCoordinateGrid = false;
    float fovcorrection = 1.0f;
    bool writeLogFile = false;
    std::int32_t sortOrder = 0;  ///< memory only

    /// Loads every value, the default where a key is absent or of the wrong
    /// kind (negative enumeration values count as absent). The distance unit
    /// follows the locale when none is stored.
    explicit Settings(const UserDefaults& defaults);
    Settings(const UserDefaults& defaults, bool localeIsMetric);

    /// Stores the first nine fields (not the correction, not the log flag).
    void save(UserDefaults& defaults) const;
    /// Pushes nine values (never the theme).
    void applyToEngine(SettingsTarget& engine) const;
    std::string description() const;

    /// Whether the current locale measures in metres (LC_MEASUREMENT, else
    /// LC_ALL / LANG: the United States, Liberia and Myanmar do not).
    static bool localeUsesMetricSystem();
};
