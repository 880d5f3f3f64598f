// The screen controller's observers of the developer settings, the display
// settings, the device orientation, the renderer's camera and the sun.
#include "astro/AstroManager.h"
#include "controllers/ScreenController.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "render/PanoramaRenderer.h"

void ScreenController::connectSettingObservers() {
    const std::weak_ptr<int> alive = lifetime_;
    // Observers in process-wide lists outlive a controller: each checks it.
    const auto guarded = [alive](auto function) {
        // Generic over the argument list, so one wrapper fits handlers that take a bool, a
        // setting's type or a camera position. The token and the function are copied into the
        // result, which therefore does not depend on this method's locals.
        return [alive, function](const auto&... values) {
            if (!alive.expired())
                function(values...);
        };
    };
    // The three switches share one handler, which gets the new value but not which switch it came
    // from.
    for (Setting<bool>* option :
         {&DebugSettings::debugMode, &DebugSettings::showCameraView, &DebugSettings::showJoystick})
        option->observe(guarded([this](bool value) { onDebugOptionChanged(value); }));
    DebugSettings::mapTileSource.observe(
        guarded([this](const MapTileSource& source) { onMapSourceChanged(source); }));
    EngineSettings::fontSize.observe(
        guarded([this](const FontSizeSetting& size) { onFontSizeChanged(size); }));
    EngineSettings::distanceUnit.observe(
        guarded([this](const DistanceUnit& unit) { onDistanceUnitChanged(unit); }));
    // The new value is dropped here and for the moon and the projection, as the shared handler
    // takes no argument.
    EngineSettings::showSun.observe(guarded([this](bool) { onDisplayOptionChanged(); }));
    EngineSettings::showMoon.observe(guarded([this](bool) { onDisplayOptionChanged(); }));
    EngineSettings::projection.observe(guarded([this](const Projection&) { onDisplayOptionChanged(); }));
    EngineSettings::coordinateFormat.observe(
        guarded([this](const CoordinateFormat& format) { onCoordinateFormatChanged(format); }));
    DeviceInfo::instance().deviceOrientation.observe(
        guarded([this](const DeviceOrientation&) { onDeviceOrientationChanged(); }));
    // Must be a reference: listeners added to a copy of the camera would not hear the renderer's
    // own one.
    auto& camera = panorama().camera();
    camera.elevationOffsetListeners() +=
        guarded([this](float metres) { onCameraElevationOffsetChanged(metres); });
    camera.positionListeners() += guarded([this](PointF position) { onCameraPositionChanged(position); });
    // The sun is observed only if there is an astro manager at the time of this call.
    if (auto* astro = components_->astro)
        astro->sunListeners += guarded([this](const AziAltJd& sun) { onSunPositionChanged(sun); });
}
