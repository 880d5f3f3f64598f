#pragma once

// The bridge's way to the engine's screens: fetched from the engine root at
// every call, never kept. Each answer holds the controller alive for the call.

#include <memory>
#include <string>

class BaseView;
class LiveController;
class MainApp;
class ScreenController;
class SnapshotController;
class ViewPoint;
class ViewPoint_Bridge;

namespace bridge {

/// The screen shown now; empty while none is.
std::shared_ptr<ScreenController> activeScreen(const MainApp& main);
/// The live screen; empty before it was first shown.
std::shared_ptr<LiveController> liveScreen(const MainApp& main);
/// The photo screen; empty before it was first shown.
std::shared_ptr<SnapshotController> snapshotScreen(const MainApp& main);
/// The widget tree of the screen shown now; null while none is.
BaseView* activeView(const MainApp& main);

/// The engine viewpoint of a bridge viewpoint: the name localised, an empty
/// name replaced by the coordinates; with `full` also elevation, offset,
/// accuracy and source.
std::shared_ptr<ViewPoint> toEngineViewpoint(const ViewPoint_Bridge& viewpoint, bool full);
/// The bridge form of an engine viewpoint (position, name, elevation,
/// offset, source).
ViewPoint_Bridge toBridgeViewpoint(const ViewPoint& viewpoint);

}  // namespace bridge
