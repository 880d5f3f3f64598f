/*
 * Builds the row of copy, GPX and KML buttons and places them from the left edge of the row's
 * frame. The buttons are made once in the constructor and added as children; layout() then moves
 * their centres without touching their sizes.
 */
#include "ui/sheets/UiCoordinatesShare.h"

#include "ui/data/ThemePalette.h"
#include "ui/sheets/SheetParts.h"
#include "ui/widgets/UiButton.h"

namespace {

std::shared_ptr<UiButton> makeShareButton(const char* name) {
    const float b = sheets::buttonSize();
    auto button =
        std::make_shared<UiButton>(PointF{0, 0}, UiView::Centre, SizeF{b, b}, name, false, 0.0f);
    // Points into the palette instead of copying the colour.
    button->color = &themePalette().sheetForeground;
    button->discSprite = "circle40";
    button->discShadowSprite = "circle40shadow";
    return button;
}

}  // namespace

UiCoordinatesShare::UiCoordinatesShare(PointF position, Anchor anchor, SizeF size,
                                       std::string name)
    : UiViewGroup(position, anchor, size, std::move(name)),
      copyButton_(makeShareButton("copy")),
      gpxButton_(makeShareButton("gpx")),
      kmlButton_(makeShareButton("kml")) {
    addChild(copyButton_);
    addChild(gpxButton_);
    addChild(kmlButton_);
}

void UiCoordinatesShare::layout() {
    const float s = sheets::buttonSize(), g = 1.5f * sheets::buttonPadding();
    const PointF c = frame.centre();
    const float left = c.second - frame.size().width / 2, v = c.first;
    // With a button size of 40 and a padding of 8 the gap g is 12, so from a left edge of 0 the
    // centres lie at 20, 72 and 124.
    copyButton_->setCentre({v, left + 0.5f * s});
    gpxButton_->setCentre({v, left + 1.5f * s + g});
    kmlButton_->setCentre({v, left + 2.5f * s + 2 * g});
    dirty = true;
}
