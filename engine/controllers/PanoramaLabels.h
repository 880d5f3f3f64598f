#pragma once

#include <memory>

#include "render/PanoramaRenderer.h"

class POI;
class POIManager;
class BaseView;

/// The labels of one panorama screen as the renderer sees them: it passes
/// the view sector, eye height and label spacing on to the POI manager, and
/// each frame lays out the label sets of the screen's widget tree with the
/// frame's projection. The tree's owner (the renderer) updates and draws it.
class PanoramaLabels final : public PanoramaPoiSink {
public:
    /// Labels shown by a tree attached later and drawn by its owner.
    explicit PanoramaLabels(POIManager& pois);
    ~PanoramaLabels() override;

    void setViewSector(const AziSector& sector) override;
    void setElevationOffset(float offset) override;
    void setLabelBudget(int budget) override;
    bool hasPendingChanges() const override;
    void animateLabels(double seconds) override;
    void drawLabels(std::shared_ptr<const PositionCalc> projection, Vec3f eye,
                    float backgroundBlend) override;
    void invalidateGlyphs() override;

    /// The POI passes are finished, their last lists are laid out and no
    /// label moves or fades.
    bool settled() const;
    /// The tree whose label layers show the labels; without one nothing is laid out.
    void attachView(std::shared_ptr<BaseView> view) { view_ = std::move(view); }
    BaseView* view() { return view_.get(); }
    POIManager& pois() { return pois_; }
    /// The POI under a touch (screen point, pixels): a peak label first,
    /// else an amenity icon.
    std::shared_ptr<POI> labelAt(PointF point) const;

private:
    POIManager& pois_;
    std::shared_ptr<BaseView> view_;
    bool laidOut_ = false;
    bool quiet_ = false;
    std::size_t loggedCandidates_ = 0;
    std::size_t loggedShown_ = 0;
};
