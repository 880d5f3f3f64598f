// The live screen's view after an arrival: the summits close above a high
// viewpoint can stand in the label band or above a short wide window, where
// no label is written; the view tilts up until they stand below the band.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "controllers/PanoramaLabels.h"
#include "core/EngineSettings.h"
#include "poi/POI.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/views/LiveView.h"

namespace {

/// Only the summits this far from the middle count (device x): a label
/// rises to the right, so the band is judged there too.
constexpr float kMiddle = 0.6f;

}  // namespace

float LiveController::arrivalTilt(const std::vector<float>& anchors, float targetY,
                                  float verticalFov, bool cylindrical) {
    float highest = targetY;
    for (float y : anchors)
        highest = std::max(highest, y);
    if (!(highest > targetY) || !(verticalFov > 0.0f))
        return 0.0f;
    // The angle above the view's centre of a device row.
    const float half = verticalFov / 2.0f;
    const auto angle = [&](float y) {
        return cylindrical ? y * half : std::atan(y * std::tan(half));
    };
    return std::min(angle(highest) - angle(targetY), kMaxArrivalTilt);
}

void LiveController::update(bool resized, double seconds) {
    ScreenController::update(resized, seconds);
    if (arrivalFraming_ && renderState() != Flying && elevationComplete() && labels_ &&
        labels_->settled())
        frameArrivalSummits();
}

void LiveController::frameArrivalSummits() {
    arrivalFraming_ = false;
    // A compass or a camera picture sets the view: it is not the screen's
    // to turn.
    const auto* cam = camera();
    if (compassAttitude() == 1 || (cam && cam->isCapturing()))
        return;
    const auto& manager = liveView().poiManager();
    if (!manager)
        return;
    const UiVisiblePeakLabels& peaks = manager->peakLabels();
    const float height = peaks.metrics.height;
    if (!(height > 0.0f))
        return;
    std::vector<float> anchors;
    for (const auto& entry : peaks.currentList())
        if (entry && entry->poi && !entry->poi->isHidden() && std::fabs(entry->x) < kMiddle)
            anchors.push_back(entry->y);
    // Below the band at its usual height, with room for the leader line.
    const float target = 1.0f - 2.0f * (peaks.bandMin() + 10.0f * peaks.metrics.scale) / height;
    const float tilt = arrivalTilt(anchors, target, renderer_->verticalFieldOfView(),
                                   EngineSettings::projection.get() == Projection::Cylindrical);
    if (tilt <= 0.0f)
        return;
    spdlog::debug("livecontroller: arrival view tilts up {:.1f} degrees for its summits",
                  tilt * 57.29578f);
    renderer_->setAltitude(renderer_->camera().altitude() - tilt, 0.5f);
}
