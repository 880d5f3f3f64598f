#pragma once

#include <memory>
#include <string>

#include "ui/sheets/UiAstroLabels.h"
#include "ui/widgets/UiSheet.h"

class POI;
class POIMark;
class UiCoordinatesShare;
class UiLabel;
class ViewPoint;

/// The bottom sheet about the observer's viewpoint: its name (or its mark's)
/// and height in the title, a mark button, a share or edit button, the
/// coordinates with the share row and, on the live screen, the rise and set
/// times of the sun and the moon.
class UiViewpointInfoSheet : public UiSheet {
public:
    /// What button 2 shows: "share" (live screen) or "edit" (photo screen).
    /// Other values keep the last icon.
    enum Mode : unsigned { Share = 0, Edit = 1 };

    UiViewpointInfoSheet(PointF position, Anchor anchor, SizeF size, std::string name,
                         bool withAstro);
    ~UiViewpointInfoSheet() override;

    /// Forgets the viewpoint (the closest POI stays), then slides out.
    void hide(float seconds) override;
    /// Chooses one or two sun-and-moon rows by the sheet's width, places the
    /// sections, then the buttons of the share row and the rows.
    void layoutContent(bool fromSlide) override;

    /// Fills the sheet and slides it in. `closestPoi` (may be empty) carries
    /// the viewpoint's mark; `fallbackElevation` stands in for a viewpoint
    /// elevation of exactly 0.
    virtual void showViewpoint(std::shared_ptr<ViewPoint> viewpoint,
                               std::shared_ptr<POI> closestPoi, const AstroRiseSetTexts& astro,
                               unsigned mode, float fallbackElevation);
    /// Shows the mark's state on button 1 and, with a viewpoint, in the
    /// title: an active mark's name, else the viewpoint's own name.
    void setMark(const std::shared_ptr<POIMark>& mark);

    std::shared_ptr<ViewPoint> viewpoint() const { return viewpoint_; }
    std::shared_ptr<POI> poi() const { return poi_; }
    float fallbackElevation() const noexcept { return fallbackElevation_; }
    /// The whole metres the title shows.
    int displayedElevation() const;
    /// False for a viewpoint at elevation 0 whose fallback is not set (the
    /// journey passes -1 then): the title shows the name without a height.
    bool elevationKnown() const;
    std::shared_ptr<UiCoordinatesShare> coordinatesShare() const { return coordinatesShare_; }
    std::shared_ptr<UiLabel> coordinatesLabel() const { return coordinatesLabel_; }
    std::shared_ptr<UiSheetSection> coordinatesCaption() const { return coordinatesCaption_; }
    /// Empty without the sun-and-moon section.
    std::shared_ptr<UiSheetSection> astroCaption() const { return astroCaption_; }
    std::shared_ptr<UiAstroLabels> astroLabels() const { return astroLabels_; }

private:
    void updateTexts(const AstroRiseSetTexts& astro);

    std::shared_ptr<UiSheetSection> coordinatesCaption_;
    std::shared_ptr<UiLabel> coordinatesLabel_;
    std::shared_ptr<UiCoordinatesShare> coordinatesShare_;
    std::shared_ptr<UiSheetSection> astroCaption_;
    std::shared_ptr<UiAstroLabels> astroLabels_;
    std::shared_ptr<ViewPoint> viewpoint_;
    float fallbackElevation_ = -1;
    std::shared_ptr<POI> poi_;
};
