#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/ShellUtilities.h"
#include "shell/ShellViewPoint.h"

/// Everything the engine command handler can make happen: engine calls
/// through the bridge and the shell's own actions (screens, sensors, camera,
/// sharing, the browser). The application implements it on the bridge and
/// its screens; tests record the calls.
class CommandEffects {
public:
    virtual ~CommandEffects() = default;

    // sensors and idle state
    virtual void startLocationUpdates() = 0;
    virtual void stopLocationUpdates() = 0;
    virtual void startMotionUpdates() = 0;
    virtual void pauseMotionUpdates() = 0;
    /// Keeps the screen on (screen saver off) while set.
    virtual void setKeepScreenOn(bool on) = 0;
    virtual void startNetworkMonitor() = 0;
    virtual void stopNetworkMonitor() = 0;
    virtual void createShutterKeys() = 0;

    // engine calls
    virtual void labelTexture_draw(float scale, const std::string& debugFileName) = 0;
    virtual void labelHiresTexture_draw(float scale) = 0;
    virtual void startLocationRetrievingIfNeeded(double ageSeconds, std::uint32_t source) = 0;
    virtual void snapshot_onreadyforexport() = 0;
    virtual void uicontroller_closeAll() = 0;
    virtual float settings_fovCorrection() = 0;
    virtual void downloadController_cancelDownloads() = 0;
    virtual void show_linklookup_failed() = 0;
    /// The engine's rendered snapshot as an image (empty when there is none);
    /// the engine's buffer is released afterwards.
    virtual RgbaImage takeSnapshotImage() = 0;
    /// The demo screenshot as an image (empty when there is none); the
    /// engine is told it was handled.
    virtual RgbaImage takeDemoScreenshot() = 0;

    // camera
    /// Creates the camera when there is none (and access is allowed) and
    /// starts it; `resume` also tells the engine capturing resumed.
    virtual void cameraInitAndStart(bool resume) = 0;
    virtual void cameraStart() = 0;
    virtual void cameraStop() = 0;
    virtual void cameraRelease() = 0;
    virtual void cameraZoomed() = 0;
    /// True when a camera exists and the snapshot was requested.
    virtual bool cameraCaptureSnapshot(const shell::ViewPoint& viewpoint) = 0;
    virtual void loadSnapshotTexture(const std::string& path) = 0;
    virtual void releaseSnapshotTexture() = 0;

    // screens
    virtual void showPhotoBrowser() = 0;
    virtual void confirmDeletePhoto(const std::string& fileName) = 0;
    virtual void editViewpointName(const std::string& name) = 0;
    virtual void showViewpointSelection(const shell::ViewPoint& viewpoint) = 0;
    virtual void showSideMenu() = 0;
    virtual void showHistory() = 0;
    virtual void showDemoOverview() = 0;
    virtual void editMark(const std::string& markId) = 0;
    virtual void presentCheatCodePrompt() = 0;
    virtual void mailStatus() = 0;
    /// Whether the panorama is the screen in front (hints show only there).
    virtual bool panoramaInFront() = 0;
    virtual void showNewDataPrompt() = 0;
    /// An error alert with the text (from "alert error").
    virtual void showErrorAlert(const std::string& message) = 0;

    // output
    /// Saves or shares an exported image; `argument` is the viewpoint text
    /// after the verb.
    virtual void exportImage(const RgbaImage& image, const std::string& argument, bool share) = 0;
    virtual void shareViewpoint() = 0;
    /// Writes the text into the file and offers it; false when that failed.
    virtual bool shareTextFile(const std::string& text, const std::string& path) = 0;
    virtual void copyToClipboard(const std::string& text) = 0;
    virtual void appendScreenshot(const RgbaImage& image) = 0;
    virtual void sendScreenshots() = 0;

    // network and accounts
    /// GET of the address; the answer's body (none on failure) arrives later
    /// on the UI thread.
    virtual void httpGetText(const std::string& url,
                             std::function<void(std::optional<std::string>)> done) = 0;
    /// Opens an http or https address in the desktop's browser.
    virtual void openWebAddress(const std::string& url) = 0;
    virtual void markCreatedOrUpdated(const std::string& markId) = 0;
    virtual void backendSync() = 0;
    virtual void startDownloads() = 0;
    virtual bool shouldRequestReview() = 0;
    /// Asks for a rating; true when the request was shown.
    virtual bool requestReview() = 0;
    /// After a shown request: remembers the build and restarts the day count.
    virtual void reviewRequestShown() = 0;

    /// A failure the user must hear about (a share file that could not be
    /// written); the application shows it as an alert.
    virtual void reportFailure(const std::string& message) = 0;
};
