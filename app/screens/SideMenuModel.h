#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Settings;

/// What the side menu needs of the window: the user's settings (none while
/// the panorama is not there), storing and pushing them, the theme, closing
/// the menu before an action, and a delayed task.
class SideMenuHost {
public:
    virtual ~SideMenuHost() = default;
    virtual Settings* settings() = 0;
    virtual void saveSettings() = 0;
    virtual void applySettingsToEngine() = 0;
    virtual void applyTheme(std::uint32_t theme) = 0;
    /// Closes the menu with its screens; `then` runs once it is closed.
    virtual void dismissMenu(std::function<void()> then) = 0;
    /// Runs `task` on the UI thread after `delay`.
    virtual void runLater(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual bool networkConnected() = 0;
    /// The update row's work: the data-migration prompt, else the tile update.
    virtual void checkDataMigration() = 0;
    virtual void displayCompassCalibrationPopup() = 0;
};

/// The side menu: 23 rows in one list, three collapsible groups of which at
/// most one is open, the theme and font-size steppers, two-way choices and
/// toggles that store and push the settings at once, and rows that act only
/// after the menu has closed. Rows that open a screen call the opener the
/// window gives them; a row without one is shown disabled.
class SideMenuModel {
public:
    enum class Kind {
        Account, Group, Screen, Theme, Units, FontSize, Coordinates, Elevation,
        Sun, Moon, Grid, Update, CompassCalibration, Manual, About
    };
    struct Row {
        Kind kind;
        std::string key;       ///< text key
        std::string fallback;  ///< English text when the table has none
        std::string group;     ///< group key; a group header carries its own
    };
    static constexpr std::size_t kRowCount = 23;
    static const std::array<Row, kRowCount>& rows();

    /// The screens a row can open.
    struct Openers {
        std::function<void()> account;
        std::array<std::function<void()>, kRowCount> screens{};  ///< by row
        std::function<void(bool online)> manual;
        std::function<void()> about;
    };

    SideMenuModel(SideMenuHost& host, Openers openers);
    /// The openers; a row gets or loses its screen by changing them.
    Openers& openers() { return openers_; }

    /// The menu shows: every group collapsed.
    void appear();
    /// Rows that are shown now (headers always, group rows of the open group).
    bool rowVisible(std::size_t row) const;
    bool groupOpen(const std::string& group) const;
    /// A tap on a group header: flips it, collapses every other.
    void toggleSection(std::size_t headerRow);
    /// Whether a row can be used (a screen row needs its opener).
    bool rowEnabled(std::size_t row) const;
    /// A tap on a row (screen rows, update, compass, manual, about).
    void selectRow(std::size_t row);
    void accountPressed();
    void logoTapped();

    // Settings rows.
    void themePrev() { stepTheme(-1); }
    void themeNext() { stepTheme(+1); }
    void fontPrev() { stepFont(-1); }
    void fontNext() { stepFont(+1); }
    /// False between a font-size step and its commit.
    bool fontButtonsEnabled() const { return fontButtonsEnabled_; }
    void chooseUnits(bool metric);
    void chooseCoordinateFormat(bool degrees);
    void chooseElevations(bool show);
    void toggleSun();
    void toggleMoon();
    void toggleGrid();

    /// What the buttons show (read from the settings when the menu was made).
    std::string themeKey() const;
    std::string fontKey() const;
    bool metricSelected() const { return metric_; }
    bool degreesSelected() const { return degrees_; }
    bool elevationsShown() const { return elevations_; }
    bool sunSelected() const { return sun_; }
    bool moonSelected() const { return moon_; }
    bool gridSelected() const { return grid_; }

private:
    void stepTheme(int step);
    void stepFont(int step);
    void storeAndPush();
    void readSettings();

    SideMenuHost& host_;
    Openers openers_;
    std::optional<std::string> openGroup_;
    std::uint32_t theme_ = 2, fontSize_ = 0;
    bool metric_ = true, degrees_ = false, elevations_ = true;
    bool sun_ = true, moon_ = false, grid_ = false;
    bool fontButtonsEnabled_ = true;
};
