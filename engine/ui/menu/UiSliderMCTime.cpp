/*
 * Maps the slider's value, ticks and texts onto the astronomy manager's date. Moving the slider
 * fixes that date, reset hands it back to the clock, and the texts read it afresh on every call.
 * Times are computed in UTC Julian days and shifted by the UTC offset just for display.
 */
#include "ui/menu/UiSliderMCTime.h"

#include <cmath>

#include <fmt/format.h>

#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "core/Localization.h"
#include "ui/widgets/WidgetMetrics.h"

UiSliderMCTime::UiSliderMCTime(AstroManager& astro) : astro_(astro) {}

double UiSliderMCTime::position() { return astro_.date().julianDay(); }

void UiSliderMCTime::reset() { astro_.setUseNow(true); }

void UiSliderMCTime::setPosition(double julianDay) {
    // NaN and infinities are dropped here, so the manager keeps its current date and mode.
    if (std::isfinite(julianDay))
        astro_.setJulianDay(julianDay);
}

int UiSliderMCTime::localHour(double julianDay, double utcOffsetHours) {
    // Julian days begin at noon, hence the half day. std::round rounds
    // halves away from zero; fmod keeps the sign, so negative hours wrap up.
    const double hours = std::round((utcOffsetHours / 24.0 + 0.5 + julianDay) * 24.0);
    // Converting a non-finite double to int is undefined behaviour, so this check must precede the
    // cast.
    if (!std::isfinite(hours))
        return 0;
    const int h = int(std::fmod(hours, 24.0));
    return h < 0 ? h + 24 : h;
}

std::string UiSliderMCTime::tickLabel(double julianDay) const {
    return fmt::format("{}:00", localHour(julianDay, astro_.utcOffset()));
}

double UiSliderMCTime::tickSpacing() const { return 75.0 * widgets::density(); }

std::string UiSliderMCTime::title() const { return localizedString("astro_time"); }

std::string UiSliderMCTime::valueText() const {
    const JulianDate shown = astro_.date();
    // The offset is requested for the displayed date rather than taken from the general one.
    const double local = shown.julianDay() + astro_.utcOffsetAt(shown) / 24.0;
    const std::string date = formatJulianDate(true, false, local);
    const std::string time = formatJulianTime(false, local);
    if (astro_.usesNow())
        return localizedString("astro_now") + " (" + date + " " + time + ")";
    return time + " (" + date + ")";
}
