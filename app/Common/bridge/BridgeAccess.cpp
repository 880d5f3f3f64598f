/*
 * Looks up the engine's screens and converts viewpoints between the bridge's type and the
 * engine's. Each screen lookup casts a controller pointer of the engine root at run time, so a
 * missing controller and one of another type both come back as an empty pointer, which callers
 * test before use.
 */
#include "app/Common/bridge/BridgeAccess.h"

#include "app/Common/bridge/BridgeValues.h"
#include "controllers/LiveController.h"
#include "controllers/SnapshotController.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"

namespace bridge {

std::shared_ptr<ScreenController> activeScreen(const MainApp& main) {
    return std::dynamic_pointer_cast<ScreenController>(main.activeController());
}

std::shared_ptr<LiveController> liveScreen(const MainApp& main) {
    return std::dynamic_pointer_cast<LiveController>(main.liveController());
}

std::shared_ptr<SnapshotController> snapshotScreen(const MainApp& main) {
    return std::dynamic_pointer_cast<SnapshotController>(main.snapshotController());
}

BaseView* activeView(const MainApp& main) {
    const auto screen = activeScreen(main);
    // The view is borrowed from the screen and no ownership passes to the caller.
    return screen ? screen->screenView() : nullptr;
}

std::shared_ptr<ViewPoint> toEngineViewpoint(const ViewPoint_Bridge& given, bool full) {
    const std::string name = localizedName(given.name().value_or(std::string()));
    // Latitude and longitude stay doubles all the way into the engine.
    auto viewpoint =
        std::make_shared<ViewPoint>(name, CoordinateFormat(1), given.latitude(), given.longitude());
    // Without `full` the four fields below keep whatever the ViewPoint constructor gave them.
    if (full) {
        viewpoint->setElevation(given.elevation());
        viewpoint->setElevationOffset(given.elevationOffset());
        viewpoint->setHorizAccuracy(given.horizaccuracy());
        viewpoint->setSource(static_cast<int>(given.source()));
    }
    return viewpoint;
}

// Horizontal accuracy is not carried back, so a viewpoint sent through both conversions loses it.
ViewPoint_Bridge toBridgeViewpoint(const ViewPoint& viewpoint) {
    ViewPoint_Bridge result;
    result.setLatitude(viewpoint.latitude());
    result.setLongitude(viewpoint.longitude());
    result.setName(viewpoint.name());
    result.setElevation(viewpoint.elevation());
    result.setElevationOffset(viewpoint.elevationOffset());
    result.setSource(static_cast<std::uint64_t>(viewpoint.source()));
    return result;
}

}  // namespace bridge
