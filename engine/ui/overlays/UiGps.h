#pragma once

#include <memory>

#include "ui/overlays/UiGpsButton.h"
#include "ui/widgets/UiViewGroup.h"

class UiAnimatedLabel;

/// The live screen's GPS control: the button with a toast above it that
/// shows the accuracy of the last fix. The children sit inside the group:
/// the button fills its bottom square, the toast's bottom edge lies
/// 1.5 font heights below the group's top.
class UiGps : public UiViewGroup {
public:
    UiGps(PointF position, Anchor anchor, SizeF size, std::string name);

    void layout() override;

    /// The toast's height in pixels (12 points, 14 at the largest label size).
    static float toastHeight();

    const std::shared_ptr<UiGpsButton>& button() const noexcept { return button_; }
    const std::shared_ptr<UiAnimatedLabel>& accuracyLabel() const noexcept { return accuracy_; }

private:
    std::shared_ptr<UiGpsButton> button_;
    std::shared_ptr<UiAnimatedLabel> accuracy_;
};
