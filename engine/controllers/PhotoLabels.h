#pragma once

#include <memory>
#include <vector>

#include "controllers/SnapshotView.h"

class PanoramaLabels;

/// The photo screen's label manager over the panorama's label pipeline: the
/// label sets of the screen's `UiPOIManager` are what it knows, hit tests
/// and the selection go through it, and hidden peaks show at half opacity
/// when asked to.
class PanoramaPhotoLabels final : public PhotoLabelManager {
public:
    explicit PanoramaPhotoLabels(PanoramaLabels& labels);

    std::vector<std::shared_ptr<POI>> knownPois() const override;
    void setShowHidden(bool show) override;
    std::shared_ptr<POI> labelAt(PointF point, float radius) override;
    void select(std::shared_ptr<POI> poi) override;
    void clearSelection() override;
    void resetBand() override;

private:
    PanoramaLabels& labels_;
};
