// Settings, the astronomy date, localised texts, the typed-coordinate
// parser, the viewpoint history, the marks export and the status text.

#include <spdlog/spdlog.h>

#include <cmath>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/CoordinateParser.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "astro/AstroManager.h"
#include "astro/JulianDate.h"
#include "controllers/AppComponents.h"
#include "controllers/ScreenController.h"
#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "core/LocalHistoryStorage.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "poi/CloudManagerApp.h"
#include "poi/POIMarkManager.h"
#include "poi/PoiExport.h"

namespace {

// Numbers up to 2147483647 pass unchanged. Larger ones are not refused but lose their upper bits,
// so 4294967298 becomes 2; callers must pass values that fit.
std::int32_t narrow(std::uint64_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

// ---- settings ----------------------------------------------------------------------------------

void MainController_Bridge::settings_theme(std::uint64_t theme) {
    // The unchecked conversion does not test whether the number names a theme, so the shell must
    // send a valid one. The same holds for the projection below.
    EngineSettings::theme.set(Theme::_from_integral_unchecked(narrow(theme)));
}

void MainController_Bridge::settings_projection(std::uint64_t projection) {
    EngineSettings::projection.set(Projection::_from_integral_unchecked(narrow(projection)));
}

void MainController_Bridge::settings_distanceUnit(std::uint64_t unit) {
    // Stored as a plain number without an enum conversion, as are the font size and the coordinate
    // format.
    EngineSettings::distanceUnit.set(narrow(unit));
}

void MainController_Bridge::settings_fontSize(std::uint64_t size) {
    EngineSettings::fontSize.set(narrow(size));
}

void MainController_Bridge::settings_coordinateFormat(std::uint64_t format) {
    EngineSettings::coordinateFormat.set(narrow(format));
}

void MainController_Bridge::settings_showElevations(bool show) {
    EngineSettings::showElevations.set(show);
}

void MainController_Bridge::settings_showSun(bool show) { EngineSettings::showSun.set(show); }

void MainController_Bridge::settings_showMoon(bool show) { EngineSettings::showMoon.set(show); }

void MainController_Bridge::settings_showCoordinateGrid(bool show) {
    EngineSettings::showCoordinateGrid.set(show);
}

void MainController_Bridge::settings_offlineMap(bool keep) {
    EngineSettings::offlineMap.set(keep);
}

void MainController_Bridge::settings_fovCorrection(float factor) {
    EngineSettings::fovCorrection.set(factor);
}

float MainController_Bridge::settings_fovCorrection() { return EngineSettings::fovCorrection.get(); }

bool MainController_Bridge::settings_debug() { return DebugSettings::debugMode.get(); }

std::uint64_t MainController_Bridge::settings_dataformat() {
    // Goes through the signed 32-bit number before widening, so a negative value would be
    // sign-extended: -1 would arrive as 18446744073709551615.
    return static_cast<std::uint64_t>(static_cast<std::int32_t>(EngineSettings::dataFormat.get()));
}

void MainController_Bridge::settings_versionInfo(const std::string& text) {
    // Writes through the reference that versionInfo() returns; there is no set() call as for the
    // other settings.
    EngineSettings::versionInfo() = text;
}

void MainController_Bridge::settings_setCustomLocale(const std::string& locale) {
    setCustomLocale(locale);
}

void MainController_Bridge::localization_register(const std::string& key,
                                                  const std::string& text) {
    localizationRegister(key, text);
}

BridgeString MainController_Bridge::localization_text(const std::string& key) {
    // Has to stay a reference: a missing key is recognised by the address of the shared
    // placeholder, not by its content. A copy would have its own address, and the placeholder
    // would be returned as if it were a real text.
    const std::string& text = localizedString(key);
    if (&text == &missingLocalizedString())
        return std::nullopt;
    return text;
}

// ---- astronomy ---------------------------------------------------------------------------------

void MainController_Bridge::astro_datenow() {
    components_->astro->setUseNow(true);
}

double MainController_Bridge::astro_utcOffset() { return components_->astro->utcOffset(); }

void MainController_Bridge::astro_date(int year, int month, int day, int hour, int min) {
    // True from 15 October 1582 on, the first day of the Gregorian calendar. For 1582-10-14 all
    // three conditions fail and the date counts as Julian; 1582-10-15 passes by the last one,
    // 1582-11-01 by the second.
    const bool gregorian = year > 1582 || (year == 1582 && month > 10) ||
                           (year == 1582 && month == 10 && day > 14);
    JulianDate date;
    date.set(year, month, day, hour, min, 0.0, gregorian);
    components_->astro->setDate(date);
}

// ---- coordinates, history, export, status -------------------------------------------------------

bool MainController_Bridge::parseCoords(const std::string& text) {
    // The range test below is written with negated comparisons so that NaN is refused too: every
    // comparison with NaN is false, and a plain "> 90.0" would let it through. The limits
    // themselves are accepted: latitude 90.0 passes, 90.1 does not.
    ParsedCoordinates parsed = parseCoordinateText(text);
    // A position outside the globe is no position: refused rather than
    // clamped or wrapped somewhere the user did not mean.
    if (parsed.ok && (!(std::abs(parsed.latitude) <= 90.0) || !(std::abs(parsed.longitude) <= 180.0)))
        parsed = ParsedCoordinates{};
    // Stored on failure as well, so a refused text overwrites the last good position. The shell
    // must look at the returned bool before it reads parseCoordsResultLat and
    // parseCoordsResultLng.
    set_parseLatitude(parsed.latitude);
    set_parseLongitude(parsed.longitude);
    return parsed.ok;
}

double MainController_Bridge::parseCoordsResultLat() { return _parseLatitude(); }

double MainController_Bridge::parseCoordsResultLng() { return _parseLongitude(); }

int MainController_Bridge::viewpointHistoryCount() {
    (void)_mainCtrl();
    // The storage object is created for this call, and the bridge keeps no count between calls.
    LocalHistoryStorage history;
    return history.count();
}

ViewPoint_Bridge MainController_Bridge::viewpointHistory(int index) {
    (void)_mainCtrl();
    LocalHistoryStorage history;
    // The index is passed on unchecked. It belongs to the history as it is now, so a count fetched
    // before the history changed may no longer match.
    return bridge::toBridgeViewpoint(history.viewpointAt(index));
}

// Codes 0 to 3 go through and any larger number becomes 0: 4 gives 0, and so does 4294967297,
// which a bare cast would turn into 1. The leading :: picks the free function, since the member of
// the same name would hide it.
void MainController_Bridge::exportMarksToFile(const std::string& path, std::uint64_t format,
                                              const std::string& searchstr) {
    // A number that does not fit names no format (it must not wrap to one).
    const auto code = format <= 3 ? static_cast<std::uint32_t>(format) : 0u;
    ::exportMarksToFile(code, path, components_->cloud->markManager(), searchstr);
}

void MainController_Bridge::handleCheatcode(const std::string& word) {
    const auto main = _mainCtrl();
    // Without an active screen the word is dropped silently.
    if (const auto screen = bridge::activeScreen(*main))
        screen->handleCheatcode(word);
}

std::string MainController_Bridge::logCurrentStatus() { return _mainCtrl()->statusText(); }
