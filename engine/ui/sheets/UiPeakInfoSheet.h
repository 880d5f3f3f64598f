#pragma once

#include <memory>
#include <string>

#include "core/LatLng.h"
#include "ui/widgets/UiSheet.h"

class POI;
class POIMark;
class UiCoordinatesShare;
class UiLabel;
class UiOnlineReferences;

/// The bottom sheet about one selected peak or point of interest: its name
/// and height (or its mark's name) in the title, a mark button, an optional
/// action button, a line with distance, direction and regions, the
/// coordinates with the share row, and the links to online references.
/// Widgets only report; the screen controller binds the buttons.
class UiPeakInfoSheet : public UiSheet {
public:
    /// What button 2 shows: nothing, "bird"/"walk" (travel there) or "eye"
    /// (hide the peak on a photo). Other values keep the last icon.
    enum Mode : unsigned { NoAction = 0, Travel = 1, HidePeak = 2 };

    UiPeakInfoSheet(PointF position, Anchor anchor, SizeF size, std::string name);
    ~UiPeakInfoSheet() override;

    /// Forgets the POI, then slides out.
    void hide(float seconds) override;
    /// Places the sections, then the buttons of the two rows inside them.
    void layoutContent(bool fromSlide) override;

    /// Fills the sheet for `poi` (which may be empty) and slides it in.
    /// `details` is the distance and direction text, `regions` the regions
    /// text (may be empty), `position` the POI's place.
    virtual void showPoi(std::shared_ptr<POI> poi, const std::string& details,
                         const std::string& regions, const LatLng& position, unsigned mode);
    /// Shows the mark's state on button 1 and, with a POI, in the title: an
    /// active mark's name and group icon, else the POI's own name and a flag.
    void setMark(const std::shared_ptr<POIMark>& mark);

    std::shared_ptr<POI> poi() const { return poi_; }
    const LatLng& poiPosition() const noexcept { return position_; }
    std::shared_ptr<UiCoordinatesShare> coordinatesShare() const { return coordinatesShare_; }
    std::shared_ptr<UiOnlineReferences> onlineReferences() const { return onlineReferences_; }
    std::shared_ptr<UiLabel> detailsLabel() const { return detailsLabel_; }
    std::shared_ptr<UiLabel> coordinatesLabel() const { return coordinatesLabel_; }
    std::shared_ptr<UiSheetSection> coordinatesCaption() const { return coordinatesCaption_; }
    std::shared_ptr<UiSheetSection> referencesCaption() const { return referencesCaption_; }

    /// "bird" where the device can fly over the terrain, else "walk".
    static const char* travelIcon();

private:
    void updateTexts();

    std::shared_ptr<UiLabel> detailsLabel_;
    std::shared_ptr<UiSheetSection> coordinatesCaption_;
    std::shared_ptr<UiLabel> coordinatesLabel_;
    std::shared_ptr<UiCoordinatesShare> coordinatesShare_;
    std::shared_ptr<UiSheetSection> referencesCaption_;
    std::shared_ptr<UiOnlineReferences> onlineReferences_;
    std::string details_;
    std::string regions_;
    LatLng position_;
    std::shared_ptr<POI> poi_;
};
