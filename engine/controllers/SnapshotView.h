#pragma once

#include <memory>
#include <numbers>
#include <string>

#include "core/ObserverList.h"
#include "core/PointF.h"
#include "render/SnapshotPanoramaRenderer.h"

class POI;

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

/// The photo screen's widget tree: "back", "move", "reset",
/// "viewpointselection", "trash", "silhouette" and "export", the quick menu
/// toggle, the viewpoint label, the peak and viewpoint sheets and the
/// binoculars, as the controller drives them. The snapshot renderer owns it
/// and calls it each frame through `SnapshotScreenView`; the widget toolkit
/// draws these states once its views are attached.
class SnapshotView : public SnapshotScreenView {
public:
    SnapshotView();

    // SnapshotScreenView
    void init() override;
    bool binocularsVisible() const override { return binocularsShown; }
    void setSilhouetteButtonColour(int themeColour) override { silhouetteColour = themeColour; }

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
    SnapshotButton elevationOffset{"elevationoffset"};
    SnapshotButton joystick{"joystick"};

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

    /// Touches that no widget took, and taps (a short touch, pixels).
    ObserverList<bool> touchBeganListeners;
    ObserverList<bool> touchEndedListeners;
    ObserverList<PointF> tapListeners;
    /// The peak sheet's "eye" and the viewpoint sheet's "edit" buttons.
    ObserverList<bool> peakSheetEyeListeners;
    ObserverList<bool> viewpointSheetEditListeners;
    ObserverList<bool> viewpointLabelListeners;

private:
    std::unique_ptr<PhotoLabelManager> labels_;
};
