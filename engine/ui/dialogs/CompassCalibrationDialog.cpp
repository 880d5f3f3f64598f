/*
 * Runs a timed demonstration of the compass calibration movement inside a dialog. `update`
 * advances a small state machine from waiting through raising, looping and lowering to a final
 * hold, then hides the dialog. `layout` fits the panel to the screen and derives the size of the
 * figure, which `drawLines` needs along with the path points that the first `update` builds. The
 * path angle set by `update` decides which stretch of the figure is drawn a second time.
 */
#include "ui/dialogs/CompassCalibrationDialog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Localization.h"
#include "core/ScreenViews.h"
#include "ui/data/ThemePalette.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Width and height are given before density scaling; the key serves both as the label's name
// argument and as the lookup for its text.
std::shared_ptr<UiLabel> label(PointF position, UiView::Anchor anchor, float width, float height,
                               const char* key, int style) {
    const float d = widgets::density();
    auto made = std::make_shared<UiLabel>(position, anchor, SizeF{width * d, height * d}, key,
                                          style, 1);
    made->setText(localizedString(key));
    made->setViewIds(22, 22);
    return made;
}

}  // namespace

CompassCalibrationDialog::CompassCalibrationDialog(PointF position, Anchor anchor)
    : UiDialog(position, anchor, SizeF{380 * widgets::density(), 320 * widgets::density()},
               "compasscalibrationdialog", true, true),
      title_(label(position, anchor, 370, 20, "compass_calibration_title", 3)),
      text_(label(position, anchor, 370, 40, "compass_calibration_text", 0)),
      // A computer has no cover to warn about: the last line says how to close.
      cover_(label(position, anchor, 370, 40, "compass_calibration_close", 0)) {
    title_->setBold(true);
    addChild(title_);
    addChild(text_);
    addChild(cover_);
}

// A figure-eight whose crossing is at the origin: t = 0 gives the tip (1, 0), turned to (0.866,
// 0.5), and t = π/2 gives the centre.
std::array<float, 2> CompassCalibrationDialog::pathPoint(float t) {
    const float s = std::sin(t), c = std::cos(t);
    const float q = 1 + s * s;
    const float x = c / q, y = s * c / q;
    return {0.8660254f * x - 0.5f * y, 0.5f * x + 0.8660254f * y};
}

int CompassCalibrationDialog::phoneFrame(float pathAngle) {
    // The cosine term rises from 0 to 1 at π and falls back, so the frames run forward and then in
    // reverse. Angle 0 gives 1 and π/2 gives 6; at π the sum is 11, hence the cap.
    const int r = static_cast<int>(std::lround(10 * (1 - std::cos(pathAngle)) / 2));
    return std::min(r + 1, 10);
}

SizeF CompassCalibrationDialog::dialogSize(float w, float h, float d) {
    // Portrait screens swap the two sides. At density 2 a 720 by 1280 screen gives 640 by 760; at
    // density 3 the width is capped at 720 − 54 = 666.
    return {std::min(d * (w < h ? 320.0f : 380.0f), w - 18 * d),
            std::min(d * (w < h ? 380.0f : 320.0f), h - 18 * d)};
}

void CompassCalibrationDialog::enter(int state) {
    state_ = state;
    stateTime_ = 0;
    markDirty();
}

void CompassCalibrationDialog::show(float seconds) {
    // A still pose survives being shown; otherwise the animation restarts from the beginning, so a
    // dialog shown again replays it fully.
    if (state_ != Still) {
        state_ = Wait;
        stateTime_ = 0;
        phoneRotation_ = 0;
        pathAngle_ = 0;
        loopCount_ = 0;
    }
    UiViewGroup::show(seconds);
}

void CompassCalibrationDialog::setStillPose() {
    state_ = Still;
    // Both angles fit the `Loops` formula: for 5.969, 1 − cos is 0.0489, which gives π/2 − 0.1153
    // = 1.4555. Change them together.
    phoneRotation_ = 1.4554760f;
    pathAngle_ = 5.9690261f;
}

void CompassCalibrationDialog::layout() {
    UiDialog::layout();
    const float d = widgets::density();
    const SizeF size = dialogSize(widgets::screenWidth(), widgets::screenHeight(), d);
    frame = RectF(frame.centre(), size);
    // Reserves 150 density units of the shorter side for the title and texts: 640 pixels at
    // density 2 leave 340.
    pathSize_ = std::min(size.width, size.height) - 150 * d;
    const float top = frame.top();
    const float x = frame.centre().second;
    // Positions are vertical coordinate first, then horizontal.
    title_->setCentre({top + 27 * d, x});
    text_->frame = RectF({top + 72 * d, x}, {size.width - 18 * d, 40 * d});
    cover_->frame = RectF({frame.bottom() - 32 * d, x}, {size.width - 18 * d, 40 * d});
}

void CompassCalibrationDialog::update(double seconds) {
    // 64 steps plus a repeated end point close the curve. Starting at 3π/2 puts the first point on
    // the central crossing.
    if (path_.empty())
        for (int i = 0; i < kPathPoints; ++i)
            path_.push_back(pathPoint(static_cast<float>(i) * 2 * kPi / 64 + 3 * kPi / 2));
    stateTime_ += static_cast<float>(seconds);
    switch (state_) {
    case Wait:
        if (stateTime_ >= 1.5f)
            enter(Raise);
        break;
    case Raise:
        // Half a second turns the phone from 0 to π/2, the angle at which `Loops` starts.
        phoneRotation_ = stateTime_ * kPi;
        markDirty();
        if (stateTime_ >= 0.5f) {
            enter(Loops);
            loopCount_ = 0;
        }
        break;
    case Loops:
        pathAngle_ = stateTime_ / 3 * 2 * kPi;
        // Starts and ends each loop at π/2 and reaches −π halfway, so consecutive loops join
        // without a jump.
        phoneRotation_ = kPi / 2 - 1.5f * kPi * (1 - std::cos(pathAngle_)) / 2;
        markDirty();
        if (stateTime_ >= 3) {
            // The count is 0, 1 and 2 at the ends of the loops, so the third one leads to `Lower`.
            if (loopCount_ > 1) {
                enter(Lower);
            } else {
                ++loopCount_;
                stateTime_ = 0;
            }
        }
        break;
    case Lower:
        phoneRotation_ = (0.5f - stateTime_) * kPi;
        markDirty();
        if (stateTime_ >= 0.5f) {
            // Angle 0 makes the highlighted stretch in `drawLines` empty during the hold.
            pathAngle_ = 0;
            phoneRotation_ = 0;
            enter(Hold);
        }
        break;
    case Hold:
        if (stateTime_ >= 2.5f) {
            // Restarting the clock keeps `hide` from being called again on the next frame. The
            // phases add up to 1.5 + 0.5 + 9 + 0.5 + 2.5 = 14 s.
            stateTime_ = 0;
            hide(0.4f);
        }
        break;
    default:
        break;
    }
    UiDialog::update(seconds);
}

void CompassCalibrationDialog::drawLines(LineRenderer& renderer, void* pass) {
    if (path_.empty())
        return UiDialog::drawLines(renderer, pass);
    const float w = widgets::screenWidth(), h = widgets::screenHeight();
    // Just in front of the dialog's panel. The points are in clip space, so
    // the depth is taken through the 2-D views' projection as the panel's is.
    const float z = overlayClipDepth(zIndex - 0.01f);
    std::vector<LineRenderer::Point3> points;
    // Clip space spans 2 units per axis, so a path coordinate of 1 lands `pathSize_` / 2 pixels
    // from the screen centre. Dividing by width and height separately keeps the figure
    // undistorted.
    for (const auto& p : path_)
        points.push_back({p[0] * pathSize_ / w, p[1] * pathSize_ / h, z});
    // Entry 21 in the order of `members()` is `accent`.
    const Color colour = withAlpha(*themePalette().members()[21], alpha);
    const float width = 2 * widgets::density() * widgets::textScale();
    renderer.draw(foregroundViewId, points, colour, colour, width, LineRenderer::kOverlayEdge);
    const int n = static_cast<int>(points.size());
    // The head moves twice as fast as the tail. At angle π the stretch covers points 32 to 64;
    // after that the head stays clamped at the end while the tail catches up. The clamps also keep
    // the iterators within `points`.
    const int i0 = std::clamp(static_cast<int>(pathAngle_ * 32 / kPi), 0, n);
    const int i1 = std::clamp(static_cast<int>(pathAngle_ * 64 / kPi), 0, n);
    if (i1 > i0) {
        const std::vector<LineRenderer::Point3> done(points.begin() + i0, points.begin() + i1);
        renderer.draw(foregroundViewId, done, colour, colour, width, LineRenderer::kOverlayEdge);
    }
    UiDialog::drawLines(renderer, pass);
}
