/*
 * Drives the side menu from a fixed table of rows whose index identifies a row everywhere, from
 * visibility and enabling to the screen openers. The model copies the settings once, when it is
 * built, and the buttons show those copies; each change then writes both the copy and the host's
 * settings before saving. Without settings a change is ignored. Taps on rows go to the openers or,
 * once the menu has closed, to the host, while group headers and settings rows have their own
 * methods.
 */
#include "SideMenuModel.h"

#include "shell/Settings.h"

namespace {

constexpr const char* kSearchGroup = "search";
constexpr const char* kSettingsGroup = "settings";
constexpr const char* kInfoGroup = "info";
/// The font size is stored and pushed a moment after the tap; its buttons
/// wait for that, so a second step cannot overtake the first.
constexpr std::chrono::milliseconds kFontCommitDelay(50);

}  // namespace

const std::array<SideMenuModel::Row, SideMenuModel::kRowCount>& SideMenuModel::rows() {
    using K = Kind;
    // The position in this table is the row number, and `screens` in the openers is indexed by it:
    // "maps" is row 3, so its opener is screens[3]. Inserting or moving a row shifts those
    // numbers. kRowCount has to match the entries, since a shorter list still compiles and leaves
    // blank rows of kind Account at the end.
    static const std::array<Row, kRowCount> table{{
        {K::Account, "account", "Account", ""},
        {K::Group, "search_menu", "Search Menu", kSearchGroup},
        {K::Screen, "all_peaks", "All peaks", kSearchGroup},
        {K::Screen, "maps", "Maps (Online)", kSearchGroup},
        {K::Screen, "mymarks", "My marks", kSearchGroup},
        {K::Screen, "coordinates_input", "Enter coordinates", kSearchGroup},
        {K::Screen, "visible_peaks", "Visible Peaks", kSearchGroup},
        {K::Screen, "photos", "Photos", kSearchGroup},
        {K::Group, "info_settings", "Settings", kSettingsGroup},
        {K::Theme, "preferences_appearance", "Theme", kSettingsGroup},
        {K::Units, "preferences_units", "Units", kSettingsGroup},
        {K::FontSize, "preferences_font", "Font size", kSettingsGroup},
        {K::Coordinates, "coordinates", "Coordinates", kSettingsGroup},
        {K::Elevation, "elevations", "Elevation", kSettingsGroup},
        {K::Sun, "astro_sun", "Solar orbit", kSettingsGroup},
        {K::Moon, "astro_moon", "Lunar orbit", kSettingsGroup},
        {K::Grid, "coordinategrid", "Coordinate grid", kSettingsGroup},
        {K::Update, "update", "Update", kSettingsGroup},
        {K::CompassCalibration, "preferences_compasscalibration", "Compass calibration", kSettingsGroup},
        {K::Screen, "info_offlineoperation", "Offline mode", kSettingsGroup},
        {K::Group, "info_help", "Info Help", kInfoGroup},
        {K::Manual, "info_help_manual", "Manual", kInfoGroup},
        {K::About, "about_feedback", "About & Feedback", kInfoGroup},
    }};
    return table;
}

SideMenuModel::SideMenuModel(SideMenuHost& host, Openers openers)
    : host_(host), openers_(std::move(openers)) {
    readSettings();
}

void SideMenuModel::readSettings() {
    const Settings* settings = host_.settings();
    // Without settings the initial values of the members stay in place, such as theme 2 and metric
    // units.
    if (!settings)
        return;
    theme_ = settings->theme;
    fontSize_ = settings->fontSize;
    metric_ = settings->distanceUnit == 0;
    degrees_ = settings->coordinateFormat == 0;
    elevations_ = settings->showElevations;
    sun_ = settings->showSun;
    moon_ = settings->showMoon;
    grid_ = settings->showCoordinateGrid;
}

void SideMenuModel::appear() { openGroup_.reset(); }

// An empty optional equals no string, so with everything collapsed this is false for each group.
bool SideMenuModel::groupOpen(const std::string& group) const { return openGroup_ == group; }

bool SideMenuModel::rowVisible(std::size_t row) const {
    if (row >= kRowCount)
        return false;
    const Row& r = rows()[row];
    if (r.kind == Kind::Account || r.kind == Kind::Group || r.group.empty())
        return true;
    return groupOpen(r.group);
}

void SideMenuModel::toggleSection(std::size_t headerRow) {
    if (headerRow >= kRowCount || rows()[headerRow].kind != Kind::Group)
        return;
    const std::string& group = rows()[headerRow].group;
    // One optional holds the open group, so opening "info" while "search" is open replaces it and
    // collapses "search" without a further step.
    if (groupOpen(group))
        openGroup_.reset();
    else
        openGroup_ = group;
}

bool SideMenuModel::rowEnabled(std::size_t row) const {
    if (row >= kRowCount)
        return false;
    switch (rows()[row].kind) {
    case Kind::Account: return static_cast<bool>(openers_.account);
    // The opener is looked up on each call, so a change made through openers() takes effect
    // without rebuilding the model.
    case Kind::Screen: return static_cast<bool>(openers_.screens[row]);
    case Kind::Manual: return static_cast<bool>(openers_.manual);
    case Kind::About: return static_cast<bool>(openers_.about);
    default: return true;
    }
}

void SideMenuModel::selectRow(std::size_t row) {
    // Screen and manual openers are called below without another test; rowEnabled has already made
    // sure they are set, as calling an empty one would throw.
    if (row >= kRowCount || !rowEnabled(row))
        return;
    switch (rows()[row].kind) {
    case Kind::Screen:
        openers_.screens[row]();
        break;
    case Kind::Update:
        host_.dismissMenu([this] {
            // The settings are asked for again because this runs after the menu has closed, when
            // the panorama may be gone.
            if (host_.settings())
                host_.checkDataMigration();
        });
        break;
    case Kind::CompassCalibration:
        host_.dismissMenu([this] {
            if (host_.settings())
                host_.displayCompassCalibrationPopup();
        });
        break;
    case Kind::Manual:
        openers_.manual(host_.networkConnected());
        break;
    case Kind::About:
        openers_.about();
        break;
    case Kind::Account:
        accountPressed();
        break;
    // Group headers and settings rows count as enabled but do nothing here; toggleSection and the
    // step, choose and toggle methods handle them.
    default:
        break;
    }
}

void SideMenuModel::accountPressed() {
    // This can also be called directly, without the check in selectRow, so it tests the opener
    // itself.
    if (openers_.account)
        openers_.account();
}

void SideMenuModel::logoTapped() { host_.dismissMenu({}); }

void SideMenuModel::stepTheme(int step) {
    Settings* settings = host_.settings();
    if (!settings)
        return;
    // Adding 3 first keeps a step back from going below zero: from 0 it gives (0 + 3 - 1) % 3 = 2,
    // and a step forward from 2 gives 6 % 3 = 0.
    settings->theme = (settings->theme + 3 + step) % 3;
    theme_ = settings->theme;
    host_.saveSettings();
    // The theme is not one of the values pushed with the settings.
    host_.applyTheme(settings->theme);
}

void SideMenuModel::stepFont(int step) {
    Settings* settings = host_.settings();
    if (!settings || !fontButtonsEnabled_)
        return;
    fontButtonsEnabled_ = false;
    // The new size is in the settings and on the button at once; only saving and pushing wait for
    // the delayed task.
    settings->fontSize = (settings->fontSize + 3 + step) % 3;
    fontSize_ = settings->fontSize;
    host_.runLater(kFontCommitDelay, [this] {
        if (host_.settings()) {
            host_.saveSettings();
            host_.applySettingsToEngine();
        }
        // This stands outside the settings test so that the buttons come back even if the settings
        // vanished during the delay.
        fontButtonsEnabled_ = true;
    });
}

void SideMenuModel::storeAndPush() {
    host_.saveSettings();
    host_.applySettingsToEngine();
}

void SideMenuModel::chooseUnits(bool metric) {
    Settings* settings = host_.settings();
    if (!settings)
        return;
    metric_ = metric;
    settings->distanceUnit = metric ? 0 : 1;
    storeAndPush();
}

void SideMenuModel::chooseCoordinateFormat(bool degrees) {
    Settings* settings = host_.settings();
    if (!settings)
        return;
    degrees_ = degrees;
    settings->coordinateFormat = degrees ? 0 : 1;
    storeAndPush();
}

void SideMenuModel::chooseElevations(bool show) {
    Settings* settings = host_.settings();
    if (!settings)
        return;
    elevations_ = show;
    settings->showElevations = show;
    storeAndPush();
}

void SideMenuModel::toggleSun() {
    Settings* settings = host_.settings();
    if (!settings)
        return;
    // The flip starts from the copy the button shows, not from settings->showSun, so the stored
    // value ends up matching the button. The moon and grid toggles work the same way.
    sun_ = !sun_;
    settings->showSun = sun_;
    storeAndPush();
}

void SideMenuModel::toggleMoon() {
    Settings* settings = host_.settings();
    if (!settings)
        return;
    moon_ = !moon_;
    settings->showMoon = moon_;
    storeAndPush();
}

void SideMenuModel::toggleGrid() {
    Settings* settings = host_.settings();
    if (!settings)
        return;
    grid_ = !grid_;
    settings->showCoordinateGrid = grid_;
    storeAndPush();
}

std::string SideMenuModel::themeKey() const {
    static const char* keys[] = {"preferences_light", "preferences_dark", "preferences_auto"};
    // The remainder keeps the index inside the three keys whatever number the settings held: 4
    // would give 1, the dark key.
    return keys[theme_ % 3];
}

std::string SideMenuModel::fontKey() const {
    static const char* keys[] = {"preferences_font_small", "preferences_font_medium",
                                 "preferences_font_large"};
    return keys[fontSize_ % 3];
}
