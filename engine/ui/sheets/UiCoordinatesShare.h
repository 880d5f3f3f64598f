#pragma once

#include <memory>
#include <string>

#include "core/LatLng.h"
#include "ui/widgets/UiViewGroup.h"

class UiButton;

/// A row of three small round buttons under a sheet's coordinates: copy the
/// coordinates, share a GPX file, share a KML file. It only reports clicks;
/// the screen controller binds them and shares the position kept here.
class UiCoordinatesShare : public UiViewGroup {
public:
    UiCoordinatesShare(PointF position, Anchor anchor, SizeF size, std::string name);

    /// Places the buttons from the left edge of the rectangle the sheet gave
    /// the row, one button size plus 1.5 paddings apart; their sizes stay.
    void layout() override;

    /// Keeps the position to share (no relayout).
    void setPosition(const LatLng& position) { sharedPosition_ = position; }
    const LatLng& sharedPosition() const noexcept { return sharedPosition_; }

    std::shared_ptr<UiButton> copyButton() const { return copyButton_; }
    std::shared_ptr<UiButton> gpxButton() const { return gpxButton_; }
    std::shared_ptr<UiButton> kmlButton() const { return kmlButton_; }

private:
    LatLng sharedPosition_;
    std::shared_ptr<UiButton> copyButton_;
    std::shared_ptr<UiButton> gpxButton_;
    std::shared_ptr<UiButton> kmlButton_;
};
