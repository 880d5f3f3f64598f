#pragma once

#include <memory>

#include "core/PointF.h"
#include "ui/widgets/UiViewController.h"

class POI;
class UiPeakLabels;
class UiPOIAmenities;
class UiPOIManager;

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
};

/// The widget tree of a panorama screen: the root that owns the overlay
/// widgets common to the live and the photo screen. Here: the POI label
/// manager with its two label layers (peak labels and amenity icons), the
/// label hit test, the per-frame label animation and the view state's
/// effect on the selection. The screens derive from it and add their own.
class BaseView : public UiViewController {
public:
    explicit BaseView(WidgetGraphics* graphics);
    ~BaseView() override;

    /// Creates the POI label manager and the label layers.
    void init() override;
    void layout() override;
    void update(double seconds) override;
    void setState(int state) override;
    bool isAnimating() const override;
    /// Stores the manager and attaches its two label layers.
    virtual void setPoiManager(std::shared_ptr<UiPOIManager> manager);

    /// The POI whose label lies under the screen point: a peak label first,
    /// else an amenity icon; empty when none.
    std::shared_ptr<POI> labelAt(PointF point, float tolerance, float width, float height) const;

    const std::shared_ptr<UiPOIManager>& poiManager() const noexcept { return poiManager_; }
    const std::shared_ptr<UiPeakLabels>& peakLabels() const noexcept { return peakLabels_; }
    const std::shared_ptr<UiPOIAmenities>& poiAmenities() const noexcept { return poiAmenities_; }
    /// The layout of the current display with the global layout values.
    BaseViewLayout currentLayout() const;

    /// The global layout values the shell sets once (pixels).
    static void setLayoutValues(float buttonSize, float buttonPadding);

private:
    std::shared_ptr<UiPOIManager> poiManager_;
    std::shared_ptr<UiPeakLabels> peakLabels_;
    std::shared_ptr<UiPOIAmenities> poiAmenities_;
};
