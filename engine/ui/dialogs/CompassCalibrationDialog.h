#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/UiDialog.h"
#include "ui/widgets/UiLabel.h"

/// Asks the user to calibrate the compass and shows how: the tilted
/// figure-eight is drawn dashed and traced three times, then the dialog
/// fades out by itself (14 s after it was shown); a tap closes it earlier.
/// A computer is not waved through the air: no phone travels along the
/// figure, whose trace shows the movement alone.
class CompassCalibrationDialog : public UiDialog {
public:
    enum AnimationState : int { Wait = 0, Raise = 1, Loops = 2, Lower = 3, Hold = 4, Still = 5 };
    static constexpr int kPathPoints = 65;

    CompassCalibrationDialog(PointF position, Anchor anchor);

    void show(float seconds) override;
    void layout() override;
    void update(double seconds) override;
    void drawLines(LineRenderer& renderer, void* pass) override;

    /// A fixed pose that the animation never advances.
    void setStillPose();

    /// The figure-eight point at parameter t (unit size, turned by 30°).
    static std::array<float, 2> pathPoint(float t);
    /// The phone frame 1..10 for a path angle.
    static int phoneFrame(float pathAngle);
    /// Dialog size in pixels for a screen.
    static SizeF dialogSize(float screenWidth, float screenHeight, float density);

    int animationState() const noexcept { return state_; }
    float stateTime() const noexcept { return stateTime_; }
    float phoneRotation() const noexcept { return phoneRotation_; }
    float pathAngle() const noexcept { return pathAngle_; }
    int loopCount() const noexcept { return loopCount_; }

private:
    void enter(int state);

    std::vector<std::array<float, 2>> path_;
    std::shared_ptr<UiLabel> title_, text_, cover_;
    float pathSize_ = 0;
    int state_ = Wait;
    float stateTime_ = 0;
    float phoneRotation_ = 0;
    float pathAngle_ = 0;
    int loopCount_ = 0;
};
