#pragma once

#include <memory>

#include "ui/views/BaseView.h"

class UiAstroWidget;
class UiGps;
class UiHorizonWidget;
class UiImageView;
class UiShowMe;
class UiSnapshotButton;
class UiToggleButton;

/// The widget tree of the live screen: the common panorama overlay of
/// `BaseView` plus the sun and moon overlay, the menu, camera, shutter,
/// reset, compass-calibration and view-angle buttons, the snapshot
/// thumbnail, the horizon indicator, the GPS control, the show-me pointer
/// and the viewpoint sheet. The live renderer owns it and draws it after
/// the labels; the live controller binds its listeners and drives it.
class LiveView : public BaseView {
public:
    explicit LiveView(WidgetGraphics* graphics);
    ~LiveView() override;

    /// Builds the tree: labels, the common controls, the live widgets, the
    /// info views.
    void init() override;
    /// The common layout, then the camera button below or beside the menu.
    void layout() override;
    /// The common behaviour; except for state 1 also hides the show-me
    /// pointer and the thumbnail.
    void setState(int state) override;
    /// The live screen's quick-menu entries: date (and time), visibility
    /// range (and minimal elevation) or minimal elevation alone, marks.
    void collectMenuItems(std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>& items) override;

    /// Whether the device has what the camera controls need.
    static bool cameraControlsAvailable();

    std::shared_ptr<UiAstroWidget> sunMoonOverlay;
    std::shared_ptr<UiButton> menuButton;
    std::shared_ptr<UiToggleButton> cameraToggle;
    std::shared_ptr<UiSnapshotButton> shutterButton;
    std::shared_ptr<UiButton> resetButton;
    std::shared_ptr<UiButton> calibrationButton;
    std::shared_ptr<UiButton> viewAngleButton;
    std::shared_ptr<UiImageView> thumbnail;
    std::shared_ptr<UiHorizonWidget> horizon;
    std::shared_ptr<UiGps> gps;
    std::shared_ptr<UiShowMe> showMe;
    /// The viewpoint sheet with its sun-and-moon section (the base's
    /// `viewpointInfoSheet` points to it too).
    std::shared_ptr<UiViewpointInfoSheet> viewpointSheet;
};
