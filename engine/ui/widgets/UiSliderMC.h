#pragma once

#include <string>

/// What a slider's scale means: maps the slider position (0..1, beyond for
/// wrapping models) to a setting, labels the ticks, gives the step, the
/// spacing and the titles, and writes the setting.
class UiSliderMC {
public:
    virtual ~UiSliderMC() = default;

    /// 2 date, 3 time of day, 4 visibility range, 5 minimal elevation,
    /// 6 field-of-view correction.
    virtual int kind() const = 0;
    /// Tick intervals across the position range 0..1.
    virtual int divisions() const = 0;
    /// The setting's current position.
    virtual double position() = 0;
    /// Position change of one arrow step.
    virtual double step() const = 0;
    /// Restores the setting's default (and notifies its observers).
    virtual void reset() = 0;
    /// Setting value to position; 0 in models that do not convert.
    virtual double toPosition(double value) const = 0;
    virtual double toValue(double position) const = 0;
    virtual std::string tickLabel(double position) const = 0;
    /// Positions outside 0..1 are allowed and labelled cyclically.
    virtual bool wraps() const = 0;
    /// Pixels between neighbouring ticks.
    virtual double tickSpacing() const = 0;
    /// Above 0: a bullet halfway between ticks.
    virtual int hasSubTicks() const = 0;
    /// Writes the setting; observers hear only of a real change.
    virtual void setPosition(double position) = 0;
    virtual std::string title() const = 0;
    virtual std::string valueText() const = 0;
};
