#include "controllers/PanoramaLabels.h"

#include <spdlog/spdlog.h>

#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "poi/POIManager.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/views/BaseView.h"

PanoramaLabels::PanoramaLabels(POIManager& pois) : pois_(pois) {}

PanoramaLabels::~PanoramaLabels() = default;

void PanoramaLabels::setViewSector(const AziSector& sector) { pois_.setViewSector(sector); }

void PanoramaLabels::setElevationOffset(float offset) { pois_.setEyeHeight(offset); }

void PanoramaLabels::setLabelBudget(int budget) { pois_.setLabelSpacing(budget); }

bool PanoramaLabels::hasPendingChanges() const {
    return pois_.isDisplayChanged() || (view_ && view_->labelsAnimating());
}

void PanoramaLabels::animateLabels(double) {
    // The label fades run with the tree's update, which its owner runs.
    // Settled is what nothing changes any more: no pass runs or waits, the
    // lists of the last one were laid out (the layout takes the change), and
    // no label fades or slides.
    quiet_ = laidOut_ && view_ && pois_.isSettled() && !pois_.isDisplayChanged() &&
             !view_->labelsAnimating();
}

void PanoramaLabels::drawLabels(std::shared_ptr<const PositionCalc> projection, Vec3f eye,
                                float) {
    // The blend behind the labels reaches their lines through the tree's
    // draw, which hands the renderer's background to the line renderer.
    if (!view_ || !view_->poiManager())
        return;
    const Display& display = currentDisplay();
    UiPOIManager& manager = *view_->poiManager();
    manager.setProjection(std::move(projection));
    // A capture shows the last frame's layout at its own resolution.
    if (captureState() == CaptureState::Capturing) {
        manager.reproject();
    } else {
        manager.update(pois_, static_cast<float>(display.width),
                       static_cast<float>(display.height), eye,
                       EngineSettings::visibilityRange.get());
        laidOut_ = true;
    }
    const auto candidates = manager.peakLabels().currentList().size();
    const auto shown = manager.peakLabels().activeMap().size();
    if (candidates != loggedCandidates_ || shown != loggedShown_) {
        spdlog::debug("labels: {} peak candidates, {} labels shown, band {:.0f} px", candidates,
                      shown, manager.peakLabels().band());
        for (const auto& entry : manager.peakLabels().currentList())
            spdlog::debug("labels: {} at {:.3f}/{:.3f}", entry->poi->name(), entry->x, entry->y);
        loggedCandidates_ = candidates;
        loggedShown_ = shown;
    }
}

void PanoramaLabels::invalidateGlyphs() {
    if (view_)
        view_->invalidateGlyphs();
}

std::shared_ptr<POI> PanoramaLabels::labelAt(PointF point) const {
    if (!view_)
        return nullptr;
    const Display& display = screenDisplay();
    return view_->labelAt(point, 30.0f * display.density, static_cast<float>(display.width),
                          static_cast<float>(display.height));
}

bool PanoramaLabels::settled() const { return quiet_; }
