#pragma once

#include <functional>
#include <memory>

#include "demo/DemoEngine.h"

class LiveController;
class POI;
class POIManager;
class PopupController;
class ScreenController;
class UiBinocularsWidget;
class UiDemoVisuals;
class UiElevationOffset;
class UiViewController;

/// A demo visual that is a `UiDemoVisuals` widget.
class WidgetDemoVisual final : public DemoVisual {
public:
    explicit WidgetDemoVisual(std::shared_ptr<UiDemoVisuals> widget);

    const std::string& name() const override;
    void place(int anchor, PointF position) override;
    int anchor() const override;
    PointF position() const override;
    void setMode(int mode, const std::string& text) override;
    void setText(const std::string& text) override;
    void setAngle(float radians) override;
    void setWrapped(bool wrapped) override;
    void setZIndex(float depth) override;
    void moveOffsetTo(PointF offset, float seconds) override;
    void hide(float seconds) override;

    const std::shared_ptr<UiDemoVisuals>& widget() const noexcept { return widget_; }

private:
    std::shared_ptr<UiDemoVisuals> widget_;
};

/// Where the screens' widgets are, asked at every call: the widget trees
/// change with the active screen, and a screen may have none yet.
struct DemoWidgetTrees {
    /// The active screen's tree.
    std::function<UiViewController*()> active;
    /// The live screen's tree, whatever screen is active.
    std::function<UiViewController*()> live;
    std::function<PopupController*()> popups;
    /// The engine's POI manager (the label layers look POIs up in it).
    std::function<POIManager*()> pois;
    /// The active and the live screen's controllers, null where there is
    /// none. Closing the screen's UI, selecting a POI and opening the
    /// viewpoint sheet or the compass calibration go through them, so that
    /// they do what the screen's own handlers do; without a controller the
    /// tree alone is worked.
    std::function<ScreenController*()> activeScreen;
    std::function<LiveController*()> liveScreen;
};

/// The ui words' back end over the screens' widget trees. Widgets are found
/// by name among a tree's top-level views and their children, and worked
/// through the toolkit's own classes (buttons, image views, sheets, sliders,
/// dialogs, the GPS button, the demo overlay), so it acts on whatever
/// widgets a tree holds. A word whose widget a screen does not have, or
/// whose widget is of another kind, does nothing.
class ViewTreeDemoWidgets final : public DemoWidgets {
public:
    explicit ViewTreeDemoWidgets(DemoWidgetTrees trees);

    bool hasView(const std::string& name) override;
    bool isButton(const std::string& name) override;
    bool isButtonEnabled(const std::string& name) override;
    void setButtonSelected(const std::string& name, bool selected, bool silent) override;
    void queueClick(const std::string& name) override;
    int viewAnchor(const std::string& name) override;
    PointF viewPosition(const std::string& name) override;

    void setGpsButtonState(int state) override;
    void startShutterAnimation() override;
    void showThumbnail(const std::string& path, float seconds, float fade) override;
    void showCompassCalibration() override;
    void hideHorizon(float seconds) override;
    void deselectCameraButton() override;
    bool setLiveSlider(float value, float seconds) override;

    float elevationOffsetValue() override;
    void setElevationOffsetValue(float value) override;
    void highlightElevationOffset() override;
    void setElevationOffsetSelected(bool selected) override;
    PointF binocularsCentre() override;
    void placeBinoculars(PointF centre) override;
    void moveBinocularsBy(PointF offset, float seconds) override;
    void showBinoculars() override;
    void sheetAction(const std::string& sheet, const std::string& action) override;
    void presentExportDialog(const std::vector<std::string>& selectedOptions,
                             float fade) override;
    void hideDialogs(float seconds) override;

    void showMessage(const std::string& text, float seconds) override;
    void hidePopups() override;
    void showImageAdjustmentHint(const std::string& text, bool still) override;
    void hideImageAdjustmentHint() override;

    std::optional<DemoVisiblePoi> findVisiblePoi(std::int32_t id) override;
    void selectPoi(std::int32_t id) override;
    void setPoiHidden(std::int32_t id, bool hidden) override;
    void markPoi(std::int32_t id, double latitude, double longitude) override;
    void showViewpointInfo() override;
    void closeUi(int mode) override;

    std::shared_ptr<DemoVisual> createVisual(const std::string& name) override;
    void presentVisual(const std::shared_ptr<DemoVisual>& visual, float fade) override;
    std::shared_ptr<DemoVisual> findVisual(const std::string& name) override;

    /// The size of a new visual in pixels at the current density.
    static SizeF visualSize();
    /// The POI with the id while it is visible on the active screen, with
    /// its placement (vertical first, -1..1) when asked.
    std::shared_ptr<POI> visiblePoi(std::int32_t id, PointF* placement) const;

private:
    UiViewController* active() const;
    UiViewController* live() const;
    ScreenController* activeScreen() const;
    LiveController* liveScreen() const;
    /// The active screen's "elevationoffset" control and "binoculars" lens.
    std::shared_ptr<UiElevationOffset> elevationOffset() const;
    std::shared_ptr<UiBinocularsWidget> binoculars() const;

    DemoWidgetTrees trees_;
};
