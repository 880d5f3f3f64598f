#pragma once

#include <memory>
#include <numbers>
#include <string>

#include "core/ObserverList.h"
#include "core/PointF.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"
#include "ui/views/BaseView.h"

class POI;
class UiButton;
class UiToggleButton;
class UiViewpointInfoSheet;

/// The screen's label manager as the photo screen uses it: the peak labels
/// on screen, hidden-peak display, hit tests and the selection. The label
/// views attach their manager here; without one no label is known.
class PhotoLabelManager {
public:
    virtual ~PhotoLabelManager() = default;
    /// Every POI the manager knows at the moment (its label set).
    virtual std::vector<std::shared_ptr<POI>> knownPois() const { return {}; }
    /// Hidden peaks drawn at half opacity instead of not at all.
    virtual void setShowHidden(bool show) { showHidden_ = show; }
    bool showHidden() const { return showHidden_; }
    /// The label under a screen point (pixels, from the top left) within
    /// `radius` pixels; empty when none.
    virtual std::shared_ptr<POI> labelAt(PointF point, float radius) {
        (void)point, (void)radius;
        return nullptr;
    }
    virtual void select(std::shared_ptr<POI> poi) { selected_ = std::move(poi); }
    virtual void clearSelection() { selected_.reset(); }
    std::shared_ptr<POI> selected() const { return selected_; }
    /// Starts the peak label band anew for the display (a new viewpoint).
    virtual void resetBand() {}
    virtual void redraw() {}

private:
    bool showHidden_ = false;
    std::shared_ptr<POI> selected_;
};

/// A button of the photo screen: what the controller reads and sets of it.
struct SnapshotButton {
    std::string name;
    bool visible = true;
    /// 0 normal, 1 busy.
    int state = 0;
    /// Palette colour of its primary colour.
    int primaryColour = 0;
    float iconRotation = 0.0f;
    bool dirty = false;
    ObserverList<bool> clickListeners;

    void show(bool shown) {
        if (visible != shown)
            dirty = true;
        visible = shown;
    }
    void click() { clickListeners.fire(true); }
};

/// A toggle of the photo screen ("move", "silhouette", the quick menu).
struct SnapshotToggle {
    std::string name;
    bool visible = true;
    bool checked = false;
    int state = 0;
    bool dirty = false;
    ObserverList<bool> checkedListeners;

    /// Sets the checked state; with `notify` the listeners hear it.
    void setChecked(bool value, bool notify) {
        checked = value;
        state = 0;
        dirty = true;
        if (notify)
            checkedListeners.fire(value);
    }
    /// What a user's press does: flips it and tells the listeners.
    void toggle() { setChecked(!checked, true); }
};

/// The photo screen's widget tree: the common panorama overlay of `BaseView`
/// (labels, viewpoint label, zoom buttons, elevation-offset control,
/// compass, joystick, quick menu, slider, mark filter, binoculars, sheets,
/// hints) plus "back", "move", "reset", "viewpointselection", "trash",
/// "silhouette" and "export" and the viewpoint sheet without astronomy. The
/// snapshot renderer updates and draws it over the photo.
///
/// The controller drives the screen through the small state records below
/// (buttons, toggles, sheet and overlay flags); the tree shows that state
/// each frame and hands the widgets' clicks and toggles back to the records'
/// listeners. Touches that no widget took and taps reach the controller
/// through the tree's own listener lists.
class SnapshotView : public BaseView, public SnapshotScreenView {
public:
    explicit SnapshotView(WidgetGraphics* graphics = nullptr);
    ~SnapshotView() override;

    /// Builds the tree: labels, the common controls, the photo screen's
    /// buttons, the viewpoint sheet, the info views.
    void init() override;
    /// The common layout, then "move" and "reset" below "back" on a tall
    /// screen, beside it on a short one.
    void layout() override;
    /// The photo screen's quick-menu entries: visibility range (and minimal
    /// elevation) or minimal elevation alone, then marks.
    void collectMenuItems(std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>& items) override;

    // SnapshotScreenView
    void invalidateGlyphs() override { UiViewController::invalidateGlyphs(); }
    bool binocularsVisible() const override { return binocularsShown; }
    bool animationsRunning() const override { return isAnimating(); }
    HeldEyeControls heldEyeControls() const override;
    void setSilhouetteButtonColour(int themeColour) override;
    void updateWidgets(double seconds, bool layoutChanged) override;
    void drawWidgets(double frameTime, const std::shared_ptr<BackgroundTexture>& background) override;
    void setViewpointMarkerMode(int mode) override;
    bool setViewpointText(const std::string& text) override { return showViewpointText(text); }
    void drawOnly(bool peakLabels, bool viewpointMarker,
                  const std::shared_ptr<BackgroundTexture>& background) override;

    /// The "export" button in the theme's full foreground colour (a new photo)
    /// or in mid grey; each marks the button dirty only on a change.
    void emphasizeExport();
    void dimExport();

    PhotoLabelManager& labels() { return *labels_; }
    void setLabelManager(std::unique_ptr<PhotoLabelManager> labels);

    /// Hides the peak and viewpoint sheets, the binoculars and the dialogs.
    void closeAll(int mode);

    SnapshotButton back{"back"};
    SnapshotToggle move{"move"};
    SnapshotButton reset{"reset"};
    SnapshotButton viewpointSelection{"viewpointselection"};
    SnapshotButton trash{"trash"};
    SnapshotToggle silhouette{"silhouette"};
    SnapshotButton exportButton{"export"};
    SnapshotToggle quickMenu{"settings"};
    SnapshotButton elevationOffsetState{"elevationoffset"};
    SnapshotButton joystickState{"joystick"};

    bool viewpointLabelShown = true;
    bool peakSheetShown = false;
    std::shared_ptr<POI> peakSheetPoi;
    bool viewpointSheetShown = false;
    bool binocularsShown = false;
    PointF binocularsPosition;
    bool dialogsShown = false;
    bool settingsSliderShown = false;
    bool adjustmentHintShown = false;
    int silhouetteColour = SnapshotPanoramaRenderer::kSilhouetteColourHidden;

    /// The peak sheet's "eye" and the viewpoint sheet's "edit" buttons.
    ObserverList<bool> peakSheetEyeListeners;
    ObserverList<bool> viewpointSheetEditListeners;
    ObserverList<bool> viewpointLabelListeners;

    // The photo screen's own widgets (empty before `init`).
    std::shared_ptr<UiButton> backButton;
    std::shared_ptr<UiToggleButton> moveToggle;
    std::shared_ptr<UiButton> resetButton;
    std::shared_ptr<UiButton> viewpointSelectionButton;
    std::shared_ptr<UiButton> trashButton;
    std::shared_ptr<UiToggleButton> silhouetteToggle;
    std::shared_ptr<UiButton> exportWidget;
    /// The viewpoint sheet without astronomy (the base's `viewpointInfoSheet`
    /// points to it too).
    std::shared_ptr<UiViewpointInfoSheet> viewpointSheet;

private:
    /// Widget events to the state records' listeners.
    void bindWidgets();
    /// The state records onto the widgets.
    void showState();

    std::unique_ptr<PhotoLabelManager> labels_;
    /// Set while the tree itself changes a widget: its listeners then stay
    /// quiet, so the controller hears each change once.
    bool showing_ = false;
    bool laidOut_ = false;
};
