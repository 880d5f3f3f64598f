/*
 * Shows and edits the astronomy date through twelve arrow buttons driven by one table. The
 * constructor ties button i to entry i, `layout` places it from the same entry, and a click sends
 * that entry's shift to the astronomy manager. The manager holds the only copy of the date: after
 * each shift the listeners run, then all three labels are read back from it.
 */
#include "ui/widgets/DateTimePicker.h"

#include <numbers>

#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/data/ThemePalette.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr std::uint16_t kPickerViewId = 22;

/// Row (from 1, top) and column (0 left, 1 right) of each arrow, and its
/// shift: years, months, days, hours, minutes.
struct Arrow {
    int row, column;
    int years, months, days, hours, minutes;
};
// Each entry has exactly one non-zero shift, and both the arrow's direction and the choice in
// `shift` depend on that. {3, 0, 0, 1, 0, 0, 0} is row 3, left column, one month forward; the
// entry below it in row 4 undoes it.
constexpr Arrow kArrows[12] = {
    {1, 0, 0, 0, 0, 1, 0},   {2, 0, 0, 0, 0, -1, 0},  {1, 1, 0, 0, 0, 0, 1},
    {2, 1, 0, 0, 0, 0, -1},  {3, 0, 0, 1, 0, 0, 0},   {4, 0, 0, -1, 0, 0, 0},
    {3, 1, 0, 0, 1, 0, 0},   {4, 1, 0, 0, -1, 0, 0},  {5, 0, 100, 0, 0, 0, 0},
    {6, 0, -100, 0, 0, 0, 0}, {5, 1, 1, 0, 0, 0, 0},  {6, 1, -1, 0, 0, 0, 0},
};

float buttonSize() { return layoutMetrics().layoutScale; }
float buttonPadding() { return layoutMetrics().buttonPadding; }

}  // namespace

DateTimePicker::DateTimePicker(AstroManager& astro, PointF position, Anchor anchor)
    : UiDialog(position, anchor, {3 * buttonSize(), 6 * buttonSize()}, "datetimepicker", false,
               true),
      astro_(astro) {
    hardShadow = true;
    closeMode = OutsideTapOrState;
    const float b = buttonSize(), p = buttonPadding();
    const auto makeLabel = [&](const char* labelName) {
        auto label = std::make_shared<UiLabel>(position, anchor, SizeF{b, p}, labelName, 0, 1);
        label->setViewIds(kPickerViewId, kPickerViewId);
        addChild(label);
        return label;
    };
    timeLabel = makeLabel("datetimetime");
    monthDayLabel = makeLabel("datetimemonthday");
    yearLabel = makeLabel("datetimeyear");
    // The click handlers capture a raw `this`, so they test this token first and do nothing once
    // the dialog is gone.
    const auto alive = lifetime();
    for (int i = 0; i < 12; ++i) {
        // With one non-zero shift per entry, the sum has that shift's sign: 100 years gives a turn
        // of -π/2, -100 years a turn of +π/2.
        const bool adds = kArrows[i].years + kArrows[i].months + kArrows[i].days +
                              kArrows[i].hours + kArrows[i].minutes > 0;
        const float half = std::numbers::pi_v<float> / 2;
        auto button = std::make_shared<UiButton>(position, anchor, SizeF{b + 2 * p, b + 2 * p},
                                                 "angle", true, adds ? -half : half);
        button->setZIndex(zIndex);
        button->setViewIds(kPickerViewId, kPickerViewId);
        button->clickListeners += [this, alive, i](const TouchEvent&) {
            if (!alive.expired())
                shift(i);
        };
        addChild(button);
        arrows[i] = std::move(button);
    }
    refreshLabels();
}

DateTimePicker::~DateTimePicker() = default;

std::pair<float, int> DateTimePicker::pickerWidth() { return {3 * buttonSize(), 3}; }

void DateTimePicker::shift(int arrow) {
    // A `dateChanged` listener may drop the last outside reference to the dialog; this one keeps
    // it alive until the labels are refreshed.
    const auto keep = weak_from_this().lock();
    const Arrow& a = kArrows[arrow];
    if (a.hours || a.minutes)
        astro_.shiftTime(a.hours, a.minutes);
    else
        astro_.shiftDate(a.years, a.months, a.days);
    dateChanged.fire(true);
    // Runs after the listeners, so a date they changed themselves is shown too.
    refreshLabels();
}

void DateTimePicker::refreshLabels() {
    const JulianDate shown = astro_.date();
    // Julian dates count days, so the offset in hours is divided by 24: +6 h adds 0.25. The offset
    // is looked up for the shown date, not for today.
    const double t = shown.julianDay() + astro_.utcOffsetAt(shown) / 24.0;
    timeLabel->setText(formatJulianTime(false, t));
    monthDayLabel->setText(formatJulianDate(false, true, t));
    yearLabel->setText(formatJulianYear(t));
}

void DateTimePicker::layout() {
    // Goes first, because the positions below are taken from `frame`.
    UiDialog::layout();
    const float b = buttonSize();
    const PointF c = frame.centre();
    const float top = frame.top();
    const float left = c.second - frame.size().width / 2 + b / 2;
    const float right = c.second + frame.size().width / 2 - b / 2;
    // Each label sits on the border between its two arrow rows: rows 1 and 2 have their centres at
    // 0.5 b and 1.5 b, the time label at b.
    timeLabel->setCentre({top + b, c.second});
    monthDayLabel->setCentre({top + 3 * b, c.second});
    yearLabel->setCentre({top + 5 * b, c.second});
    for (int i = 0; i < 12; ++i)
        arrows[i]->setCentre({top + (float(kArrows[i].row) - 0.5f) * b,
                              kArrows[i].column == 0 ? left : right});
}

void DateTimePicker::drawLines(LineRenderer& renderer, void* pass) {
    UiDialog::drawLines(renderer, pass);
    const float b = buttonSize(), z = zIndex - 0.01f;
    const RectF& f = frame;
    // Takes (vertical, horizontal) like the frame's points and swaps them, as `toClipSpace` gets
    // the horizontal value first.
    const auto clip = [z](float v, float h) {
        const auto p = toClipSpace({h, v});
        return LineRenderer::Point3{p[0], p[1], z};
    };
    // Two separators, under rows 2 and 4, each a pair of end points inset by a quarter button.
    const std::vector<LineRenderer::Point3> points{
        clip(f.top() + 2 * b, f.left() + b / 4), clip(f.top() + 2 * b, f.right() - b / 4),
        clip(f.top() + 4 * b, f.left() + b / 4), clip(f.top() + 4 * b, f.right() - b / 4)};
    const Color line = withAlpha(themePalette().separator, alpha);
    renderer.draw(foregroundViewId, points, line, line, widgets::density());
}

Color DateTimePicker::backgroundColor() const {
    return withAlpha(themePalette().dialogBackground, 0.98f);
}
