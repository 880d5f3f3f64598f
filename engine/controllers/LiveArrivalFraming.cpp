// The live screen's view after an arrival: the summits close above a high
// viewpoint can stand in the label band or above a short wide window, where
// no label is written; the view tilts up until they stand below the band.
// A view that shows no labelled summit at all (a narrow view facing the
// slope above a town) turns or widens to the place's best visible summit
// first.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "controllers/PanoramaLabels.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/views/LiveView.h"

namespace {

/// Only the summits this far from the middle count (device x): a label
/// rises to the right, so the band is judged there too.
constexpr float kMiddle = 0.6f;
/// Where a summit brought into view may stand (device x and y): left of
/// the right part its label rises into, and well above the bottom.
constexpr float kLeftmost = -0.6f, kRightmost = 0.4f, kLowest = -0.6f;
/// Each step of widening, a factor on the field of view.
constexpr float kWidening = 1.1f;

constexpr float kPi = 3.14159265f;
/// Compass units (0x4000 a turn) to radians.
constexpr float kRadiansPerUnit = 2.0f * kPi / 16384.0f;
constexpr float kRadiansPerDegree = kPi / 180.0f;

float halfHorizontal(const LiveController::ArrivalView& v, float fov) {
    return (v.aspectRatio > 1.0f ? fov : 2.0f * std::atan(v.aspectRatio * std::tan(fov / 2.0f))) /
           2.0f;
}

float halfVertical(const LiveController::ArrivalView& v, float fov) {
    return (v.aspectRatio > 1.0f ? 2.0f * std::atan(std::tan(fov / 2.0f) / v.aspectRatio) : fov) /
           2.0f;
}

/// The angle from -pi to pi.
float wrapped(float angle) {
    return std::remainder(angle, 2.0f * kPi);
}

/// Device position of a summit `offset` radians right of the view's
/// direction, `elevation` up, in a view pitched `pitch` up; none behind.
std::optional<std::pair<float, float>> devicePoint(const LiveController::ArrivalView& v, float fov,
                                                   float pitch, float offset, float elevation) {
    const float h = halfHorizontal(v, fov), vh = halfVertical(v, fov);
    if (v.cylindrical)
        return std::pair{offset / h, (elevation - pitch) / vh};
    const float forward = std::cos(elevation) * std::cos(offset);
    const float right = std::cos(elevation) * std::sin(offset);
    const float up = std::sin(elevation);
    const float depth = forward * std::cos(pitch) + up * std::sin(pitch);
    if (!(depth > 1e-4f))
        return std::nullopt;
    return std::pair{right / depth / std::tan(h),
                     (up * std::cos(pitch) - forward * std::sin(pitch)) / depth / std::tan(vh)};
}

/// The pitch (up positive) that puts the summit on device row `y`.
float pitchFor(const LiveController::ArrivalView& v, float fov, float offset, float elevation,
               float y) {
    const float vh = halfVertical(v, fov);
    if (v.cylindrical)
        return elevation - y * vh;
    const float t = y * std::tan(vh);
    const float forward = std::cos(elevation) * std::cos(offset), up = std::sin(elevation);
    return std::atan2(up - t * forward, forward + t * up);
}

/// The view at this field of view and direction that shows the summit
/// where it may stand, tilting at most the arrival's limit; none otherwise.
std::optional<LiveController::ArrivalView> framed(const LiveController::ArrivalView& v, float fov,
                                                  float azimuth,
                                                  const LiveController::SummitSight& summit,
                                                  float bandY) {
    const float offset = wrapped(summit.azimuth - azimuth);
    if (!(std::fabs(offset) < kPi / 2.0f))
        return std::nullopt;
    const float pitch = -v.altitude;
    const auto now = devicePoint(v, fov, pitch, offset, summit.elevation);
    float wanted = pitch;
    if (!now || now->second > bandY)
        wanted = pitchFor(v, fov, offset, summit.elevation, bandY);
    else if (now->second < kLowest)
        wanted = pitchFor(v, fov, offset, summit.elevation, kLowest);
    if (!(std::fabs(wanted - pitch) <= LiveController::kMaxArrivalTilt))
        return std::nullopt;
    const auto at = devicePoint(v, fov, wanted, offset, summit.elevation);
    if (!at || at->first < kLeftmost || at->first > kRightmost || at->second > bandY + 1e-3f ||
        at->second < kLowest - 1e-3f)
        return std::nullopt;
    LiveController::ArrivalView result = v;
    result.azimuth = azimuth;
    result.altitude = -wanted;
    result.fieldOfView = fov;
    return result;
}

/// The fields of view from the current one, widening step by step up to
/// the arrival's widest (only the current one when it is wider already).
std::vector<float> widenings(float fov) {
    std::vector<float> steps{fov};
    while (steps.back() < LiveController::kMaxArrivalFieldOfView)
        steps.push_back(std::min(steps.back() * kWidening, LiveController::kMaxArrivalFieldOfView));
    return steps;
}

}  // namespace

std::optional<LiveController::ArrivalView> LiveController::viewOfSummits(
    const ArrivalView& view, const std::vector<SummitSight>& summits, float bandY, bool mayTurn) {
    if (!(view.fieldOfView > 0.0f) || !(view.aspectRatio > 0.0f))
        return std::nullopt;
    const std::vector<float> fovs = widenings(view.fieldOfView);
    // Keeping the direction first: widening and tilting do, where they can
    // show any summit.
    for (const SummitSight& summit : summits)
        for (float fov : fovs)
            if (auto shown = framed(view, fov, view.azimuth, summit, bandY))
                return shown;
    if (!mayTurn)
        return std::nullopt;
    // Else the smallest turn that shows one: the view stays as near as it
    // can to the one the place opened with.
    std::vector<SummitSight> nearest = summits;
    std::stable_sort(nearest.begin(), nearest.end(), [&](const auto& a, const auto& b) {
        return std::fabs(wrapped(a.azimuth - view.azimuth)) <
               std::fabs(wrapped(b.azimuth - view.azimuth));
    });
    for (const SummitSight& summit : nearest) {
        // The shortest turn that faces the summit.
        const float facing = view.azimuth + wrapped(summit.azimuth - view.azimuth);
        for (float fov : fovs)
            if (auto shown = framed(view, fov, facing, summit, bandY))
                return shown;
    }
    return std::nullopt;
}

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
    // A turn or widening is done before its last tilt is judged.
    const bool viewMoving = renderer_->azimuthAnimation().isActive() ||
                            renderer_->fieldOfViewAnimation().isActive() ||
                            renderer_->altitudeAnimation().isActive();
    if (arrivalFraming_ && renderState() != Flying && elevationComplete() && labels_ &&
        labels_->settled() && !(arrivalRefining_ && viewMoving))
        frameArrivalSummits();
}

void LiveController::frameArrivalSummits() {
    arrivalFraming_ = false;
    const bool refining = std::exchange(arrivalRefining_, false);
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
    // Below the band at its usual height, with room for the leader line.
    const float target = 1.0f - 2.0f * (peaks.bandMin() + 10.0f * peaks.metrics.scale) / height;
    std::vector<float> anchors;
    for (const auto& entry : peaks.currentList())
        if (entry && entry->poi && !entry->poi->isHidden() && std::fabs(entry->x) < kMiddle)
            anchors.push_back(entry->y);
    const float tilt = arrivalTilt(anchors, target, renderer_->verticalFieldOfView(),
                                   EngineSettings::projection.get() == Projection::Cylindrical);
    if (tilt <= 0.0f) {
        // Nothing labelled and nothing above the band in the middle: the
        // view is turned or widened to a summit, and once its labels are in,
        // the summits' own anchors set the last tilt.
        if (!refining && peaks.activeMap().empty() && showArrivalSummit(target))
            arrivalFraming_ = arrivalRefining_ = true;
        return;
    }
    spdlog::debug("livecontroller: arrival view tilts up {:.1f} degrees for its summits",
                  tilt * 57.29578f);
    renderer_->setAltitude(renderer_->camera().altitude() - tilt, 0.5f);
}

bool LiveController::showArrivalSummit(float bandY) {
    // A demo steers the view itself.
    if (const auto* demo = main_.demoController(); demo && demo->isRunning())
        return false;
    if (!pois_)
        return false;
    const POICandidates ranked = pois_->visibleSummits();
    if (ranked.empty())
        return false;
    const auto& camera = renderer_->camera();
    const float eye = pois_->observerElevation() + pois_->eyeHeight();
    std::vector<SummitSight> summits;
    summits.reserve(ranked.size());
    for (const auto& candidate : ranked) {
        // Heights are drawn scaled about the eye.
        const float elevation =
            std::atan(camera.verticalScale() * std::tan(candidate->poi->elevationAngle(eye)));
        summits.push_back(
            {static_cast<float>(candidate->poi->azimuth()) * kRadiansPerUnit, elevation});
    }
    const ArrivalView now{camera.azimuth(), camera.altitude(), camera.fieldOfView(),
                          camera.aspectRatio(),
                          EngineSettings::projection.get() == Projection::Cylindrical};
    const auto shown = viewOfSummits(now, summits, bandY, !directionGiven_);
    if (!shown)
        return false;
    spdlog::debug(
        "livecontroller: arrival view shows a summit: azimuth {:.1f}, altitude {:.1f}, "
        "field of view {:.1f} degrees",
        shown->azimuth / kRadiansPerDegree, shown->altitude / kRadiansPerDegree,
        shown->fieldOfView / kRadiansPerDegree);
    constexpr float kSeconds = 0.75f;
    if (shown->azimuth != now.azimuth)
        renderer_->setAzimuth(shown->azimuth, kSeconds);
    if (shown->fieldOfView != now.fieldOfView)
        renderer_->setFieldOfView(shown->fieldOfView, kSeconds);
    if (shown->altitude != now.altitude)
        renderer_->setAltitude(shown->altitude, kSeconds);
    return true;
}

const char* LiveController::noLabelsReasonKey(bool bareGround, std::size_t poisAround,
                                              std::size_t summitsInSight) {
    if (bareGround)
        return "nolabels_noelevation";
    if (poisAround == 0)
        return "nolabels_nopeakdata";
    if (summitsInSight == 0)
        return "nolabels_nonevisible";
    return "nolabels_turn";
}

std::string LiveController::noLabelsReason() {
    if (!journey_ || renderState() == Flying || !elevationComplete() || !shadowsComplete() ||
        !labelsComplete())
        return {};
    auto* pois = components_->pois;
    if (!pois)
        return {};
    std::size_t around = 0;
    {
        std::lock_guard lock(pois->poiIndexMutex());
        around = pois->poiIndex().size();
    }
    return noLabelsReasonKey(renderer_->bareGround(), around, pois->visibleSummits().size());
}
