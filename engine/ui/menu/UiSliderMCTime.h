#pragma once

#include <string>

#include "ui/widgets/UiSliderMC.h"

class AstroManager;

/// Turns the slider into a time-of-day dial for the sun and moon: its value
/// is the astronomy manager's date as a Julian day, one tick per local hour
/// 75 points apart (a day is 24 × 75 points of drag), arrows step 10 minutes,
/// and reset returns to the clock. Keeps no state: every answer is read from
/// the manager, which outlives every screen.
class UiSliderMCTime final : public UiSliderMC {
public:
    explicit UiSliderMCTime(AstroManager& astro);

    int kind() const override { return 3; }
    int divisions() const override { return 24; }
    /// The astro date as a Julian day.
    double position() override;
    /// 10 minutes.
    double step() const override { return 1.0 / (24 * 6); }
    /// Follows the clock again.
    void reset() override;
    double toPosition(double) const override { return 0; }
    double toValue(double) const override { return 0; }
    /// "7:00": the local hour of the Julian day, halves rounded away from zero.
    std::string tickLabel(double julianDay) const override;
    bool wraps() const override { return true; }
    double tickSpacing() const override;
    int hasSubTicks() const override { return 1; }
    /// Fixes the astro date (the manager stops following the clock).
    void setPosition(double julianDay) override;
    std::string title() const override;
    /// "<now> (14. Mar 2024 09:05)" while following the clock, else
    /// "09:05 (14. Mar 2024)", in the observer's local time.
    std::string valueText() const override;

    /// The local hour 0..23 at a Julian day with a UTC offset in hours.
    static int localHour(double julianDay, double utcOffsetHours);

private:
    AstroManager& astro_;
};
