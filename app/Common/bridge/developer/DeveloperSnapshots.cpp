/*
 * Answers camera snapshot commands with a picture of the live screen. A command picks a file name,
 * requests the screenshot and queues a pending entry; a later report call takes out the entries
 * marked written and passes their paths and sizes to the bridge. Entries not yet marked stay
 * queued for the next call.
 */
#include "app/Common/bridge/developer/DeveloperBridge.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <vector>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/LiveController.h"
#include "controllers/PhotoPaths.h"
#include "core/AppPaths.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "gfx/gfx.h"

// True means the command was consumed, even if no live screen is open or no name is free; false
// means it is another command.
bool DeveloperBridge::handleCameraSnapshotCommand(const std::string& command) {
    if (command.rfind("camera snapshot", 0) != 0)
        return false;
    if (!bridge::liveScreen(*bridge_._mainCtrl()))
        return true;
    const std::string photos = AppPaths::documentPath("/photos");
    std::error_code error;
    std::filesystem::create_directories(photos, error);
    // Numbered like the shell's photos; an existing file is never replaced.
    std::optional<std::string> path;
    // With OV_1.png and OV_2.png on disk, the first two passes reset the path and n = 3 ends the
    // loop.
    for (int n = 1; n < 100000 && !path; ++n) {
        path = photoPathForName(photos, "OV_" + std::to_string(n) + ".png");
        if (path && std::filesystem::exists(*path, error))
            path.reset();
    }
    if (!path) {
        spdlog::error("developer: no free photo name in {}", photos);
        return true;
    }
    // No camera here: the photo is the screen as it is drawn, written when
    // the frame ends; the camera hears of it after that.
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, path->c_str());
    const Display& display = screenDisplay();
    snapshots_->push_back(
        {*path, static_cast<float>(display.width), static_cast<float>(display.height)});
    return true;
}

void DeveloperBridge::reportWrittenSnapshots() {
    std::vector<PendingSnapshot> written;
    // Entries leave the shared list before the bridge is called, so each is reported at most once.
    std::erase_if(*snapshots_, [&](const PendingSnapshot& snapshot) {
        if (snapshot.written)
            written.push_back(snapshot);
        return snapshot.written;
    });
    for (const PendingSnapshot& snapshot : written) {
        std::error_code error;
        // A missing file is logged and dropped, not retried.
        if (!std::filesystem::exists(snapshot.path, error)) {
            spdlog::error("developer: the snapshot {} was not written", snapshot.path);
            continue;
        }
        spdlog::info("developer: snapshot saved as {}", snapshot.path);
        bridge_.camera_onsnapshottaken(snapshot.path, snapshot.width, snapshot.height);
    }
}
