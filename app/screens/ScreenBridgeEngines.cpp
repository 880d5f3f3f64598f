/*
 * Serves the marks, history and info screens by passing their requests to the panorama's bridge.
 * The bridge is looked up through PanoramaReach in the methods that need it and is not kept,
 * because it is absent while there is no panorama. Without it a request yields an empty optional,
 * false, zero, an empty string or a default viewpoint, or does nothing; withMarksStoreClosed is
 * the exception and still runs its work. Viewpoints are converted on their way in and out, and
 * logging needs no bridge.
 */
#include "ScreenBridgeEngines.h"


#include "ScreenViewPoints.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "cloud/BridgeCloudEngine.h"
#include "shell/Settings.h"

namespace {

// Null covers two cases: no `bridge` function was given, or it returned none. The first is tested
// because calling an empty std::function throws.
MainController_Bridge* bridgeOf(const PanoramaReach& reach) {
    return reach.bridge ? reach.bridge() : nullptr;
}

}  // namespace

// ---- marks ---------------------------------------------------------------------------------

bool BridgeMarksEngine::available() { return bridgeOf(reach_) != nullptr; }

std::optional<std::vector<std::string>> BridgeMarksEngine::searchByGroup(const std::string& group,
                                                                         const std::string& text,
                                                                         bool prefix) {
    MainController_Bridge* bridge = bridgeOf(reach_);
    // An empty optional says there was no engine to ask, which a caller can tell apart from a
    // search that ran and found nothing.
    if (!bridge)
        return std::nullopt;
    return bridge->mark_searchbygroup(group, text, prefix);
}

std::optional<Mark> BridgeMarksEngine::mark(const std::string& id) {
    MainController_Bridge* bridge = bridgeOf(reach_);
    if (!bridge)
        return std::nullopt;
    // Mark reads through a cloud engine, so the bridge is wrapped in one for just this call.
    BridgeCloudEngine engine(*bridge);
    return Mark::fromLocalStorage(engine, id);
}

bool BridgeMarksEngine::saveMark(const Mark& mark) {
    MainController_Bridge* bridge = bridgeOf(reach_);
    if (!bridge)
        return false;
    BridgeCloudEngine engine(*bridge);
    const bool saved = mark.saveToLocalStorage(engine);
    // The panorama's label of the mark follows at once.
    if (saved)
        bridge->mark_reloadLabels();
    return saved;
}

void BridgeMarksEngine::drainEngineCommands() {
    if (reach_.drainEngineCommands)
        reach_.drainEngineCommands();
}

std::string BridgeMarksEngine::createMarkOfCurrentViewpoint() {
    MainController_Bridge* bridge = bridgeOf(reach_);
    return bridge ? bridge->mark_createofcurrentviewpoint() : std::string();
}

void BridgeMarksEngine::exportMarks(const std::string& path, std::uint64_t format) {
    if (MainController_Bridge* bridge = bridgeOf(reach_))
        bridge->exportMarksToFile(path, format, "");
}

void BridgeMarksEngine::startLoadingViewpoint(const shell::ViewPoint& viewpoint) {
    if (MainController_Bridge* bridge = bridgeOf(reach_))
        bridge->startLoadingViewpoint(toBridge(viewpoint));
}

void BridgeMarksEngine::logInfo(const std::string& text) { MainController_Bridge::log_info(text); }

std::optional<std::uint32_t> BridgeMarksEngine::distanceUnit() {
    const Settings* settings = reach_.settings ? reach_.settings() : nullptr;
    // 0 is itself a unit (the side menu stores it for metric), so missing settings are reported as
    // an empty optional, not as 0.
    if (!settings)
        return std::nullopt;
    return settings->distanceUnit;
}

// ---- history -------------------------------------------------------------------------------

bool BridgeHistoryEngine::available() { return bridgeOf(reach_) != nullptr; }

int BridgeHistoryEngine::viewpointHistoryCount() {
    MainController_Bridge* bridge = bridgeOf(reach_);
    // Zero leaves a caller no index to pass to viewpointHistory.
    return bridge ? bridge->viewpointHistoryCount() : 0;
}

shell::ViewPoint BridgeHistoryEngine::viewpointHistory(int index) {
    MainController_Bridge* bridge = bridgeOf(reach_);
    return bridge ? fromBridge(bridge->viewpointHistory(index)) : shell::ViewPoint();
}

void BridgeHistoryEngine::startLoadingViewpoint(const shell::ViewPoint& viewpoint) {
    if (MainController_Bridge* bridge = bridgeOf(reach_))
        bridge->startLoadingViewpoint(toBridge(viewpoint));
}

void BridgeHistoryEngine::logInfo(const std::string& text) { MainController_Bridge::log_info(text); }

// ---- info page -----------------------------------------------------------------------------

bool BridgeInfoPageEngine::debugMode() {
    MainController_Bridge* bridge = bridgeOf(reach_);
    return bridge && bridge->settings_debug();
}

std::string BridgeInfoPageEngine::markFilename() {
    MainController_Bridge* bridge = bridgeOf(reach_);
    return bridge ? bridge->mark_filename() : std::string();
}

void BridgeInfoPageEngine::withMarksStoreClosed(const std::function<void()>& work) {
    // The bridge takes the work as a function because the closing has to enclose it. Without a
    // bridge the work runs directly, so it is not dropped.
    if (MainController_Bridge* bridge = bridgeOf(reach_))
        bridge->mark_withStoreClosed(work);
    else
        work();
}

void BridgeInfoPageEngine::logInfo(const std::string& text) { MainController_Bridge::log_info(text); }
void BridgeInfoPageEngine::logDebug(const std::string& text) { MainController_Bridge::log_debug(text); }
