/*
 * Implements four slider scales, each converting between a position and a stored setting or the
 * astronomy date. position() and valueText() read the current value and setPosition() writes it,
 * so the slider shares one value with other users of the setting. Only the date model remembers
 * something between calls: the date last read by position(). Tick labels are computed from the
 * position passed in, not from the setting's current value.
 */
#include "ui/widgets/UiSliderModels.h"

#include <cmath>

#include <fmt/format.h>

#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/UnitTexts.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Any nonzero distance unit counts as imperial.
bool imperial() { return int(EngineSettings::distanceUnit.get()) != 0; }

}  // namespace

// ---- field-of-view correction --------------------------------------------------------------

UiSliderMCFovCorrection::UiSliderMCFovCorrection(std::function<float()> fieldOfView)
    : fieldOfView_(std::move(fieldOfView)) {}

double UiSliderMCFovCorrection::position() {
    // Factors from 0.5 to 1.5 fill the scale, so the default factor 1 lies at its centre.
    return double(EngineSettings::fovCorrection.get()) - 0.5;
}

void UiSliderMCFovCorrection::reset() { EngineSettings::fovCorrection.set(1.0f); }

void UiSliderMCFovCorrection::setPosition(double p) {
    EngineSettings::fovCorrection.set(float(p + 0.5));
}

std::string UiSliderMCFovCorrection::tickLabel(double p) const {
    // The camera's angle is multiplied by this tick's factor: 1 radian gives 57° at p = 0.5 and
    // 86° at p = 1.
    return fmt::format("{:.0f}°", double(fieldOfView_()) * (p + 0.5) * kDegreesPerRadian);
}

double UiSliderMCFovCorrection::tickSpacing() const { return 75.0 * widgets::density(); }

std::string UiSliderMCFovCorrection::title() const { return localizedString("camerafov"); }

std::string UiSliderMCFovCorrection::valueText() const {
    return fmt::format("{:.1f}°",
                       fieldOfView_() * EngineSettings::fovCorrection.get() * 57.29578f);
}

// ---- visibility range ----------------------------------------------------------------------

double UiSliderMCVisibilityRange::rangeAt(double p) {
    // The cube gives short ranges more of the scale: p = 0.5 makes t = 0.625 and about 76288 m,
    // roughly a quarter of the maximum.
    const double t = 0.25 + 0.75 * p;
    return kMaximum * t * t * t;
}

double UiSliderMCVisibilityRange::positionOf(double metres) {
    // Inverse of rangeAt(). A range below its minimum gives a negative position: 0 m becomes −1/3.
    return (std::cbrt(metres / kMaximum) - 0.25) / 0.75;
}

double UiSliderMCVisibilityRange::position() {
    return positionOf(EngineSettings::visibilityRange.get());
}

// As a float this literal equals kMaximum, so the default lies at position 1.
void UiSliderMCVisibilityRange::reset() { EngineSettings::visibilityRange.set(312474.56f); }

void UiSliderMCVisibilityRange::setPosition(double p) {
    EngineSettings::visibilityRange.set(float(rangeAt(p)));
}

std::string UiSliderMCVisibilityRange::tickLabel(double p) const {
    return formatDistance(float(rangeAt(p)));
}

double UiSliderMCVisibilityRange::tickSpacing() const { return 75.0 * widgets::density(); }

std::string UiSliderMCVisibilityRange::title() const {
    return localizedString("visibilityrange");
}

std::string UiSliderMCVisibilityRange::valueText() const {
    return formatDistance(EngineSettings::visibilityRange.get());
}

// ---- minimal elevation ---------------------------------------------------------------------

double UiSliderMCMinimalElevation::range() { return imperial() ? 9144.000000000344 : 10000.0; }

// Ticks fall on round figures in either unit: every 5000 ft or every 2000 m.
int UiSliderMCMinimalElevation::divisions() const { return imperial() ? 6 : 5; }

// One step is 2000 ft or 500 m.
double UiSliderMCMinimalElevation::step() const { return imperial() ? 1.0 / 15.0 : 0.05; }

double UiSliderMCMinimalElevation::position() {
    // The range follows the unit setting at each call, so a stored height moves on the scale when
    // the unit changes: 5000 m is at 0.5 in metric but about 0.547 in imperial, where 10000 m lies
    // past 1.
    return double(EngineSettings::minimalElevation.get()) / range();
}

void UiSliderMCMinimalElevation::reset() { EngineSettings::minimalElevation.set(0); }

void UiSliderMCMinimalElevation::setPosition(double p) {
    // The cast drops the fraction: one imperial step from 0 is 609.6 m and is stored as 609.
    EngineSettings::minimalElevation.set(int(range() * p));
}

std::string UiSliderMCMinimalElevation::tickLabel(double p) const {
    return formatHeight(int(range() * p));
}

double UiSliderMCMinimalElevation::tickSpacing() const { return 75.0 * widgets::density(); }

std::string UiSliderMCMinimalElevation::title() const {
    return localizedString("minimalelevation");
}

std::string UiSliderMCMinimalElevation::valueText() const {
    return formatHeight(EngineSettings::minimalElevation.get());
}

// ---- date ----------------------------------------------------------------------------------

UiSliderMCDate::UiSliderMCDate(AstroManager& astro) : astro_(astro) {}

double UiSliderMCDate::position() {
    lastRead_ = astro_.date();
    return lastRead_.dayOfYear() / double(lastRead_.daysInYear());
}

// The default is to follow the current time, not a fixed date.
void UiSliderMCDate::reset() { astro_.setUseNow(true); }

void UiSliderMCDate::setPosition(double p) {
    const JulianDate current = astro_.date();
    const auto fields = current.get();
    const double days = double(lastRead_.daysInYear());
    JulianDate date;
    // The day is counted from the start of the year and passed with month 1, which leaves finding
    // the real month to JulianDate: p = 0.5 in a 365-day year asks for day 182 of January, meaning
    // 1 July. The time of day and the calendar are carried over unchanged.
    date.set(fields.year, 1, std::floor(days * p), double(fields.hour), double(fields.minute),
             fields.second, current.isGregorian());
    astro_.setDate(date);
}

std::string UiSliderMCDate::tickLabel(double p) const {
    // The second remainder keeps the index in 0..11 for negative positions: p = −0.25 gives −3,
    // then 9. At p = 1 the index is 0 again, the same as at p = 0.
    const long n = ((std::lround(12 * p) % 12) + 12) % 12;
    return localizedString("month_shrt_" + std::to_string(n));
}

double UiSliderMCDate::tickSpacing() const { return 120.0 * widgets::density(); }

std::string UiSliderMCDate::title() const { return localizedString("astro_date"); }

std::string UiSliderMCDate::valueText() const {
    const JulianDate shown = astro_.date();
    // The offset is in hours and Julian dates count days, hence the division by 24.
    const double t = shown.julianDay() + astro_.utcOffsetAt(shown) / 24.0;
    const std::string date = formatJulianDate(true, false, t);
    const std::string time = formatJulianTime(false, t);
    if (astro_.usesNow())
        return localizedString("astro_now") + " (" + date + " " + time + ")";
    return date + " (" + time + ")";
}
