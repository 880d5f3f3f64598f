#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/PointF.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/widgets/UiViewController.h"

class POI;
class UiAnimatedLabel;
class UiBinocularsWidget;
class UiButton;
class UiCameraView;
class UiCompassWidget;
class UiCoordinateGridWidget;
class UiElevationOffset;
class UiHintValuesLabel;
class UiImageAdjustmentHint;
class UiJoystick;
class UiLabel;
class UiMarkFilter;
class UiPeakInfoSheet;
class UiPeakLabels;
class UiPOIAmenities;
class UiPOIManager;
class UiProgressPopup;
class UiSettingsMenu;
class UiSlider;
class UiViewPointLabel;
class UiViewpointInfoSheet;

/// Where the common widgets of a panorama screen go, from the screen size,
/// the density and the two global layout values (button size B and padding
/// P, pixels). Pure arithmetic, so the layout can be checked without a tree.
struct BaseViewLayout {
    float width = 0.0f;
    float height = 0.0f;
    float density = 1.0f;
    float buttonSize = 80.0f;
    float buttonPadding = 20.0f;
    bool portrait = true;

    /// D: a square button cell with its padding.
    float cell() const noexcept { return 2.0f * buttonPadding + buttonSize; }
    /// Width of the progress pop-up and the viewpoint labels' base.
    float popupWidth() const noexcept;
    /// Width of the slider and the mark filter.
    float sliderWidth() const noexcept;
    /// Horizontal offset of the date/time button from the centre.
    double dateTimeOffset() const noexcept;
    /// Width of the hint labels and their distance from the bottom edge.
    float hintWidth() const noexcept;
    float hintOffset() const noexcept;
    /// The free width beside the slider for the date/time button.
    float dateTimeRoom() const noexcept;
    /// Whether the minus button fits below the plus button beside an
    /// elevation-offset control of that height (else it goes to its right).
    bool zoomButtonsStacked(float elevationOffsetHeight) const noexcept;
};

/// The widget tree of a panorama screen: the root that owns the overlay
/// widgets common to the live and the photo screen (label layers, viewpoint
/// labels, zoom buttons, compass, elevation-offset control, joystick, camera
/// debug view, quick menu, value slider, date/time button, mark filter,
/// coordinate grid, binoculars, sheets, progress pop-up and hints) and lays
/// them out from the display and the global layout values. A screen's init
/// calls, in this order: `init`, `createControls`, its own widgets,
/// `createInfoViews`; the order is the drawing and touch order.
///
class BaseView : public UiViewController {
public:
    explicit BaseView(WidgetGraphics* graphics);
    ~BaseView() override;

    /// Creates the POI label manager and the label layers.
    void init() override;
    void layout() override;
    void update(double seconds) override;
    void setState(int state) override;
    /// Draws the tree, then marks the label lists as shown.
    void draw(void* pass, std::shared_ptr<BackgroundTexture> background) override;
    bool isAnimating() const override;
    /// A label list changed or a label still fades or slides.
    bool labelsAnimating() const;
    /// Stores the manager and attaches its two label layers.
    virtual void setPoiManager(std::shared_ptr<UiPOIManager> manager);
    /// The screen's quick-menu entries, top to bottom (none here).
    virtual void collectMenuItems(std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>& items);

    /// Appends the quick-menu entries both screens end with: the visibility
    /// range with the minimal elevation (the minimal elevation alone without
    /// vertex textures), then the marks.
    static void appendRangeAndMarksItems(
        std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>& items);

    /// The controls common to both screens, in their drawing order.
    void createControls();
    /// Sheets, progress pop-up, logo and hints, after the screen's own widgets.
    void createInfoViews();

    /// The POI whose label lies under the screen point: a peak label first,
    /// else an amenity icon; empty when none.
    std::shared_ptr<POI> labelAt(PointF point, float tolerance, float width, float height) const;
    /// Whether the quick menu is open, and closing it (its toggle unchecked,
    /// the toggle's listeners told).
    bool isMenuOpen() const;
    void closeMenu();
    /// Whether the date/time button has room beside the slider.
    bool hasRoomForDateTimeButton() const;
    /// Shows the date/time button at once when it has room and the slider
    /// shows a time or date scale; hides it at once otherwise.
    void updateDateTimeButton();
    /// Gives the viewpoint label a new text; true when it differed (the
    /// label then lays it out again and must be drawn).
    bool showViewpointText(const std::string& text);

    const std::shared_ptr<UiPOIManager>& poiManager() const noexcept { return poiManager_; }
    const std::shared_ptr<UiPeakLabels>& peakLabels() const noexcept { return peakLabels_; }
    const std::shared_ptr<UiPOIAmenities>& poiAmenities() const noexcept { return poiAmenities_; }
    /// The layout of the current display with the global layout values.
    BaseViewLayout currentLayout() const;

    /// The global layout values the shell sets once (pixels), kept in the
    /// layout metrics that the sheets and pickers lay themselves out with.
    static void setLayoutValues(float buttonSize, float buttonPadding);
    static float buttonSize();
    static float buttonPadding();

    // The widgets (empty before `createControls` / `createInfoViews`).
    std::shared_ptr<UiPeakInfoSheet> peakInfoSheet;
    std::shared_ptr<UiViewpointInfoSheet> viewpointInfoSheet;
    std::shared_ptr<UiElevationOffset> elevationOffset;
    std::shared_ptr<UiCompassWidget> compass;
    std::shared_ptr<UiHintValuesLabel> hintValues;
    std::shared_ptr<UiImageAdjustmentHint> cameraAdjustmentHint;
    std::shared_ptr<UiViewPointLabel> viewpointLabel;
    std::shared_ptr<UiLabel> viewpointDebugLabel;
    std::shared_ptr<UiButton> plusButton;
    std::shared_ptr<UiButton> minusButton;
    std::shared_ptr<UiJoystick> joystick;
    std::shared_ptr<UiCameraView> cameraView;
    std::shared_ptr<UiAnimatedLabel> hintLabel;
    std::shared_ptr<UiSettingsMenu> settingsMenu;
    std::shared_ptr<UiSlider> slider;
    std::shared_ptr<UiButton> dateTimeButton;
    std::shared_ptr<UiMarkFilter> markFilter;
    std::shared_ptr<UiCoordinateGridWidget> coordinateGrid;
    std::shared_ptr<UiBinocularsWidget> binoculars;
    std::shared_ptr<UiProgressPopup> progressPopup;
    /// Built but never attached: nothing draws it and no touch reaches it.
    std::shared_ptr<UiButton> logoButton;

protected:
    /// Sets the alpha at once, stopping a running fade.
    static void setAlphaNow(UiView& view, float alpha);
    /// The elevation-offset control's height (0 without one).
    float elevationOffsetHeight() const;

private:
    std::shared_ptr<UiPOIManager> poiManager_;
    std::shared_ptr<UiPeakLabels> peakLabels_;
    std::shared_ptr<UiPOIAmenities> poiAmenities_;
};
