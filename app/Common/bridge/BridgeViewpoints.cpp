// Viewpoints into the engine, photos opened as snapshots, imported photos'
// sidecars, and the target viewpoint read back as coordinates, texts and links.

#include <spdlog/spdlog.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "astro/TimeZoneProvider.h"
#include "controllers/AppComponents.h"
#include "controllers/SnapshotController.h"
#include "controllers/FirstStartupController.h"
#include "controllers/LiveController.h"
#include "core/DateTime.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "render/PanoramaRenderer.h"

namespace {

/// The target of the live screen's journey, or the empty viewpoint (invalid
/// position, elevation 0, offset 2) before the first one.
std::shared_ptr<ViewPoint> targetOf(const MainApp& main) {
    // Either the live screen or its journey target can be absent. Both cases fall through to the
    // empty viewpoint, so the result is never null and the callers below dereference it unchecked.
    if (const auto live = bridge::liveScreen(main))
        if (auto target = live->journeyTarget())
            return target;
    // A new object is made on each call, so nothing set on it carries over to the next caller.
    auto empty = std::make_shared<ViewPoint>("");
    empty->setElevationOffset(2.0f);
    return empty;
}

}  // namespace

void MainController_Bridge::startLoadingViewpoint(const ViewPoint_Bridge& viewpoint) {
    // The loading and import methods convert with true, while setSnapshotViewpoint passes false.
    // Keep that difference when copying one of these bodies.
    auto converted = bridge::toEngineViewpoint(viewpoint, true);
    _mainCtrl()->loadViewpoint(std::move(converted));
}

void MainController_Bridge::renderer_setViewDirection(double azimuth, double altitude) {
    constexpr double kRadians = std::numbers::pi / 180.0;
    // Turns degrees into radians, or into no value when the input is NaN or infinite. Each angle
    // is converted on its own, so one unusable angle does not stop the other from being passed on.
    const auto radians = [](double degrees) -> std::optional<float> {
        if (!std::isfinite(degrees))
            return std::nullopt;
        // fmod removes whole turns and keeps the sign: 450 degrees becomes 90, about 1.571, and
        // -450 becomes -90, about -1.571. The reduction is done in double, before narrowing to
        // float, so large angles lose less precision.
        return static_cast<float>(std::fmod(degrees, 360.0) * kRadians);
    };
    // Without a live screen the direction is dropped, not stored for later.
    if (const auto live = bridge::liveScreen(*_mainCtrl()))
        live->lookAt(radians(azimuth), radians(altitude));
}

void MainController_Bridge::startLocationRetrievingIfNeeded(double secondsSinceSaved,
                                                            std::uint64_t source) {
    // The engine takes the source first and the age second, the reverse of the bridge's order.
    _mainCtrl()->startLocationRetrievingIfNeeded(static_cast<int>(source), secondsSinceSaved);
}

void MainController_Bridge::startLoadingCamera() { _mainCtrl()->startLoadingCamera(); }

void MainController_Bridge::reloadCurrentViewpoint() {
    _mainCtrl()->reloadCurrentViewpoint(false);
}

void MainController_Bridge::startLoadingSnapshot(const std::string& imagePath,
                                                 const std::string& jsonPath,
                                                 bool photobrowserparent) {
    _mainCtrl()->startLoadingSnapshot(imagePath, jsonPath, photobrowserparent ? 0 : 2, 0.0f);
}

void MainController_Bridge::createImportedImageMetadata(const std::string& imagePath,
                                                        const std::string& jsonPath,
                                                        const ViewPoint_Bridge& viewpoint,
                                                        float defaultfov, float azimut,
                                                        float altitude) {
    // The conversion makes an engine viewpoint of its own, which is then handed over by move. The
    // local must not be used after the next call.
    auto converted = bridge::toEngineViewpoint(viewpoint, true);
    _mainCtrl()->createImportedImageMetadata(imagePath, jsonPath, std::move(converted), defaultfov,
                                             azimut, altitude);
}

bool MainController_Bridge::createImportedPhotoMetadata(const std::string& sourcePath,
                                                        const std::string& jsonPath,
                                                        const std::optional<ViewPoint_Bridge>& viewpoint,
                                                        float defaultfov) {
    // Calls the snapshot controller directly and passes its result back, whereas the
    // createImportedImageMetadata overloads go through the engine root and return nothing. An
    // absent viewpoint travels on as a null pointer.
    return SnapshotController::importPhoto(
        sourcePath, jsonPath, viewpoint ? bridge::toEngineViewpoint(*viewpoint, true) : nullptr,
        defaultfov);
}

void MainController_Bridge::createImportedImageMetadata(const std::string& imagePath,
                                                        const std::string& jsonPath,
                                                        float defaultfov) {
    // The overload for a photo without a known place: a null viewpoint, with azimuth and altitude
    // both 0.
    _mainCtrl()->createImportedImageMetadata(imagePath, jsonPath, nullptr, defaultfov, 0.0f, 0.0f);
}

void MainController_Bridge::setViewpointName(const std::string& name) {
    // The local shared pointer keeps the engine root alive until the method returns, even if
    // set_mainCtrl replaces it meanwhile.
    const auto main = _mainCtrl();
    // Acts on the active screen, which need not be the live one that most methods here ask for.
    // With no active screen the name is dropped.
    if (const auto screen = bridge::activeScreen(*main))
        screen->setViewpointName(name);
}

void MainController_Bridge::setSnapshotViewpoint(const ViewPoint_Bridge& viewpoint) {
    auto converted = bridge::toEngineViewpoint(viewpoint, false);
    _mainCtrl()->setSnapshotViewpoint(std::move(converted));
}

LatLng_Bridge MainController_Bridge::targetViewpointCoords() {
    LatLng_Bridge result;
    // Validity is not checked here, unlike in the text and geo variants. Before the first journey
    // the caller receives the empty viewpoint's invalid coordinates and has to recognise them
    // itself.
    const auto target = targetOf(*_mainCtrl());
    result.setLatitude(target->latitude());
    result.setLongitude(target->longitude());
    return result;
}

std::string MainController_Bridge::targetViewpointCoordsStr() {
    const auto target = targetOf(*_mainCtrl());
    // No place, no text (not the coordinate texts of the invalid value).
    return target->isValid() ? target->latLng().toString(EngineSettings::coordinateFormat.get())
                             : std::string();
}

std::string MainController_Bridge::targetViewpointUrl() {
    // The link is requested even for the empty viewpoint, so what it looks like without a place is
    // decided by webLink.
    return targetOf(*_mainCtrl())->webLink();
}

std::string MainController_Bridge::targetViewpointUrlScheme() {
    return targetOf(*_mainCtrl())->appLink();
}

std::string MainController_Bridge::targetViewpointGeoUrl() {
    const auto target = targetOf(*_mainCtrl());
    // An empty string tells the caller that there is no place to link to.
    return target->isValid() ? target->geoUri() : std::string();
}

ViewPoint_Bridge MainController_Bridge::targetViewpoint() {
    // The numbers are copied into a value object, so the shell keeps no pointer into the engine.
    return bridge::toBridgeViewpoint(*targetOf(*_mainCtrl()));
}

float MainController_Bridge::currentElevationOffset() {
    const auto live = bridge::liveScreen(*_mainCtrl());
    // Reads the camera's present offset, not the target's. Without a live screen it is 0, whereas
    // the empty viewpoint from targetOf carries 2.
    return live ? live->panorama().camera().elevationOffset() : 0.0f;
}

std::string MainController_Bridge::localTimeOffset() {
    // The viewpoint's zone now, from the engine's zone database; like the
    // engine's local times, UTC while it has no database or no place.
    const auto main = _mainCtrl();
    const auto target = targetOf(*main);
    // This is a plain pointer obtained from the engine root, so `main` has to stay in scope for as
    // long as it is used.
    const TimeZoneProvider* zones = main->timeZoneProvider();
    std::optional<double> hours;
    // Both conditions must hold before the lookup: the pointer may be null, and an invalid
    // position has no zone. Otherwise `hours` stays unset and 0 is formatted.
    if (zones && target->isValid())
        hours = zones->utcOffsetAt(target->latLng(), JulianDate::now());
    return utcOffsetText(hours.value_or(0.0));
}

void MainController_Bridge::displayShowMe(int poiId) {
    // The request is ignored while there is no live screen.
    if (const auto live = bridge::liveScreen(*_mainCtrl()))
        live->showMe(poiId);
}

void MainController_Bridge::displayStartupPopup(bool positionAtOnce) {
    // Needs no null check, because the constructor refuses a component set without a first-start
    // controller.
    components_->firstStartup->start(positionAtOnce);
}

void MainController_Bridge::displayCompassCalibrationPopup() {
    if (const auto live = bridge::liveScreen(*_mainCtrl()))
        live->showCompassCalibration(false);
}
