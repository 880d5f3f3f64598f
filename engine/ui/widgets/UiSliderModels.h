/*
 * Declares the models that tell a UiSlider what its scale means. Each one fixes the tick count,
 * the arrow step and whether the scale wraps, and maps positions to its own setting. The slider
 * multiplies divisions() by tickSpacing() to turn dragged pixels into a position, so changing
 * either also changes how fast a drag moves the value.
 */
#pragma once

#include <functional>

#include "astro/JulianDate.h"
#include "ui/widgets/UiSliderMC.h"

class AstroManager;

/// The field-of-view correction factor: position = factor − 0.5.
class UiSliderMCFovCorrection final : public UiSliderMC {
public:
    /// `fieldOfView` gives the camera's current horizontal field of view in radians.
    explicit UiSliderMCFovCorrection(std::function<float()> fieldOfView);

    int kind() const override { return 6; }
    // Twenty intervals of 0.05 equal the arrow step, so one click moves by exactly one tick.
    int divisions() const override { return 20; }
    double position() override;
    double step() const override { return 0.05; }
    void reset() override;
    // This and toValue() are inverses: factor 0.75 is position 0.25.
    double toPosition(double value) const override { return value - 0.5; }
    double toValue(double position) const override { return position + 0.5; }
    std::string tickLabel(double position) const override;
    bool wraps() const override { return false; }
    double tickSpacing() const override;
    int hasSubTicks() const override { return 1; }
    void setPosition(double position) override;
    std::string title() const override;
    std::string valueText() const override;

private:
    // Called without a check whenever text is formatted, so it must hold a function, and whatever
    // that captures must stay valid as long as the model.
    std::function<float()> fieldOfView_;
};

/// The visibility range on a cube scale from 312474.5625 / 64 m to 312474.5625 m.
class UiSliderMCVisibilityRange final : public UiSliderMC {
public:
    static constexpr double kMaximum = 312474.5625;

    int kind() const override { return 4; }
    // Ticks are 0.2 apart and a step is 0.05, so four clicks lead from one label to the next.
    int divisions() const override { return 5; }
    double position() override;
    double step() const override { return 0.05; }
    void reset() override;
    // Always 0 here; the real conversions are positionOf() and rangeAt().
    double toPosition(double) const override { return 0; }
    double toValue(double) const override { return 0; }
    std::string tickLabel(double position) const override;
    bool wraps() const override { return false; }
    double tickSpacing() const override;
    int hasSubTicks() const override { return 1; }
    void setPosition(double position) override;
    std::string title() const override;
    std::string valueText() const override;

    /// 312474.5625 × (0.25 + 0.75 p)³ metres.
    static double rangeAt(double position);
    static double positionOf(double metres);
};

/// The minimal elevation in whole metres, 0..10000 m (0..30000 ft imperial).
class UiSliderMCMinimalElevation final : public UiSliderMC {
public:
    int kind() const override { return 5; }
    // This, step() and range() switch together with the unit setting; change them together, or the
    // labels stop falling on round figures.
    int divisions() const override;
    double position() override;
    double step() const override;
    void reset() override;
    double toPosition(double) const override { return 0; }
    double toValue(double) const override { return 0; }
    std::string tickLabel(double position) const override;
    bool wraps() const override { return false; }
    double tickSpacing() const override;
    int hasSubTicks() const override { return 1; }
    void setPosition(double position) override;
    std::string title() const override;
    std::string valueText() const override;

    /// 9144.000000000344 m with imperial units, else 10000 m.
    static double range();
};

/// The astronomy date's day of the year; wraps over the year's end.
class UiSliderMCDate final : public UiSliderMC {
public:
    explicit UiSliderMCDate(AstroManager& astro);

    int kind() const override { return 2; }
    // One interval for each month, all of equal length, so a label can lie slightly off the
    // month's real start: tick 2 is at day 60.8 of 365.
    int divisions() const override { return 12; }
    double position() override;
    // One day in a year of 365 days, and slightly more than a day in a leap year.
    double step() const override { return 1.0 / 365.0; }
    void reset() override;
    double toPosition(double) const override { return 0; }
    double toValue(double) const override { return 0; }
    std::string tickLabel(double position) const override;
    bool wraps() const override { return true; }
    double tickSpacing() const override;
    int hasSubTicks() const override { return 1; }
    void setPosition(double position) override;
    std::string title() const override;
    std::string valueText() const override;

private:
    // Held by reference, so the manager must outlive the model.
    AstroManager& astro_;
    // Written by position() and read by setPosition() for the year length, so position() has to be
    // called first, as UiSlider::setModel() does.
    JulianDate lastRead_;
};
