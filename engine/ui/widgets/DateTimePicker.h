#pragma once

#include <array>
#include <memory>
#include <utility>

#include "ui/widgets/UiDialog.h"

class AstroManager;
class UiButton;
class UiLabel;

/// A small framed dialog for setting the astronomy date and time directly:
/// three rows (time, day and month, year) between columns of arrow buttons
/// that shift hours, minutes, days, months, years and centuries. It holds no
/// date of its own; every refresh reads the astronomy manager.
class DateTimePicker : public UiDialog {
public:
    DateTimePicker(AstroManager& astro, PointF position, Anchor anchor);
    ~DateTimePicker() override;

    void layout() override;
    void drawLines(LineRenderer& renderer, void* pass) override;
    Color backgroundColor() const override;

    /// (3 B, 3): the picker's width and its column count.
    static std::pair<float, int> pickerWidth();
    /// Sets the three rows from the astronomy date in local time.
    void refreshLabels();

    /// Called with true after every shift, before the rows are refreshed.
    ListenerList<bool> dateChanged;
    std::shared_ptr<UiLabel> timeLabel;
    std::shared_ptr<UiLabel> monthDayLabel;
    std::shared_ptr<UiLabel> yearLabel;
    std::array<std::shared_ptr<UiButton>, 12> arrows;

private:
    void shift(int arrow);

    AstroManager& astro_;
};
