#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Common/bridge/MainController_Bridge.h"
#include "devices/AttitudeSources.h"
#include "devices/Camera.h"
#include "devices/LocationAndMotion.h"
#include "shell/CommandEffects.h"
#include "shell/GestureCanvas.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/Settings.h"

class DesktopCloud;
class DesktopDownloads;
class DesktopPhotos;
class FileOffer;
class UserDefaults;

/// The engine's settings setters on the bridge.
class BridgeSettingsTarget : public SettingsTarget {
public:
    explicit BridgeSettingsTarget(MainController_Bridge& bridge) : bridge_(bridge) {}
    void settings_projection(std::uint32_t v) override { bridge_.settings_projection(v); }
    void settings_distanceUnit(std::uint32_t v) override { bridge_.settings_distanceUnit(v); }
    void settings_fontSize(std::uint32_t v) override { bridge_.settings_fontSize(v); }
    void settings_coordinateFormat(std::uint32_t v) override { bridge_.settings_coordinateFormat(v); }
    void settings_showElevations(bool v) override { bridge_.settings_showElevations(v); }
    void settings_showSun(bool v) override { bridge_.settings_showSun(v); }
    void settings_showMoon(bool v) override { bridge_.settings_showMoon(v); }
    void settings_showCoordinateGrid(bool v) override { bridge_.settings_showCoordinateGrid(v); }
    void settings_fovCorrection(float v) override { bridge_.settings_fovCorrection(v); }

private:
    MainController_Bridge& bridge_;
};

/// The gesture canvas's calls on the bridge.
class BridgeGestureTarget : public GestureTarget {
public:
    explicit BridgeGestureTarget(MainController_Bridge& bridge) : bridge_(bridge) {}
    void pinchZoom(double scale, double duration) override { bridge_.pinchZoom(scale, duration); }
    void rotateView(double radians) override { bridge_.rotateView(radians); }
    void moveViewDirectionByPixel(double dx, double dy) override {
        bridge_.moveViewDirectionByPixel(dx, dy);
    }
    bool renderer_view_pointInView(double x, double y) override {
        return bridge_.renderer_view_pointInView({x, y});
    }
    void renderer_view_handleTouchBegin(double x, double y,
                                        std::optional<double> eventSeconds) override {
        bridge_.renderer_view_handleTouchBegin({x, y}, eventSeconds);
    }
    void renderer_view_handleTouchMoved(double x, double y) override {
        bridge_.renderer_view_handleTouchMoved({x, y});
    }
    void renderer_view_handleTouchEnded(double x, double y,
                                        std::optional<double> eventSeconds) override {
        bridge_.renderer_view_handleTouchEnded({x, y}, eventSeconds);
    }
    void renderer_view_handleTouchLeave(double x, double y) override {
        bridge_.renderer_view_handleTouchLeave({x, y});
    }
    bool camera_mode_active() override { return bridge_.camera_mode_active(); }

private:
    MainController_Bridge& bridge_;
};

/// What the engine's commands make happen on this desktop: bridge calls,
/// alerts, toasts, the clipboard, the browser through xdg-open.
class DesktopEffects : public CommandEffects {
public:
    struct Ui {
        AlertCenter& alerts;
        Toasts& toasts;
        SidePanel& sidePanel;
        Clipboard& clipboard;
        const LocalizedStrings& strings;
        UserDefaults& defaults;
        /// Runs a task on the UI thread (from any thread).
        std::function<void(std::function<void()>)> post;
        /// The engine's photos folder (documents + "/photos").
        std::string photosFolder;
    };

    DesktopEffects(MainController_Bridge& bridge, Ui ui);
    ~DesktopEffects() override;

    void startLocationUpdates() override;
    void stopLocationUpdates() override;
    void startMotionUpdates() override;
    void pauseMotionUpdates() override;
    void setKeepScreenOn(bool on) override;
    void startNetworkMonitor() override;
    void stopNetworkMonitor() override;
    void createShutterKeys() override {}
    void labelTexture_draw(float scale, const std::string& name) override {
        bridge_.labelTexture_draw(scale, name);
    }
    void labelHiresTexture_draw(float scale) override { bridge_.labelHiresTexture_draw(scale); }
    void startLocationRetrievingIfNeeded(double age, std::uint32_t source) override {
        bridge_.startLocationRetrievingIfNeeded(age, source);
    }
    void snapshot_onreadyforexport() override { bridge_.snapshot_onreadyforexport(); }
    void uicontroller_closeAll() override { bridge_.uicontroller_closeAll(); }
    float settings_fovCorrection() override { return bridge_.settings_fovCorrection(); }
    void downloadController_cancelDownloads() override {
        bridge_.downloadController_cancelDownloads();
    }
    void show_linklookup_failed() override { bridge_.show_linklookup_failed(); }
    RgbaImage takeSnapshotImage() override;
    RgbaImage takeDemoScreenshot() override;

    void cameraInitAndStart(bool resume) override;
    void cameraStart() override;
    void cameraStop() override;
    void cameraRelease() override;
    void cameraZoomed() override;
    bool cameraCaptureSnapshot(const shell::ViewPoint& viewpoint) override;
    /// The camera while one exists (the frame loop feeds its frames).
    Camera* camera() { return camera_.get(); }
    /// The device attitude while motion updates run and the settings choose
    /// a source ("motion.source": "keys" or "replay:PATH"); the frame loop
    /// hands it to the engine.
    std::optional<BridgeRotationMatrix> deviceAttitude(double seconds);
    /// Whether the settings choose a source of the device's attitude.
    bool sensesAttitude();
    /// Keys and mouse turn the hand-steered attitude (radians).
    void turnAttitude(double azimuth, double altitude);
    void loadSnapshotTexture(const std::string& path) override;
    void releaseSnapshotTexture() override;

    void showPhotoBrowser() override;
    void confirmDeletePhoto(const std::string& fileName) override;
    void editViewpointName(const std::string& name) override;
    void showViewpointSelection(const shell::ViewPoint& viewpoint) override {
        if (viewpointSelection)
            viewpointSelection(viewpoint);
    }
    void showSideMenu() override { ui_.sidePanel.open(); }
    void showHistory() override {
        if (historyScreen)
            historyScreen();
    }
    void showDemoOverview() override {
        if (demoOverview)
            demoOverview();
    }
    void editMark(const std::string& id) override {
        if (markEditor)
            markEditor(id);
    }
    void presentCheatCodePrompt() override;
    void mailStatus() override;
    bool panoramaInFront() override;
    void showNewDataPrompt() override;
    void showErrorAlert(const std::string& message) override;

    void exportImage(const RgbaImage& image, const std::string& argument, bool share) override;
    void shareViewpoint() override;
    /// The target viewpoint's web link (the site's address when it has
    /// none) and application link, as the mails and shares name it.
    struct ViewpointLinks {
        std::string web, app;
    };
    ViewpointLinks viewpointLinks();
    bool shareTextFile(const std::string& text, const std::string& path) override;
    void copyToClipboard(const std::string& text) override;
    void appendScreenshot(const RgbaImage& image) override;
    void sendScreenshots() override;

    void httpGetText(const std::string& url,
                     std::function<void(std::optional<std::string>)> done) override;
    void openWebAddress(const std::string& url) override;
    void markCreatedOrUpdated(const std::string& markId) override;
    void backendSync() override;
    void startDownloads() override;
    /// At the first start: once the position is asked for and no fix came,
    /// offers to pick the place on the map instead of waiting for ever.
    /// True when nothing more is to be watched (asked, or a fix came).
    bool offerPlaceOnMap();
    /// The computer's position: the last fix passed on, else the fixed
    /// position of the settings; none without either.
    std::optional<shell::LatLng> ownPosition() const;
    /// Opens the map for a place; the window sets it.
    std::function<void(std::function<void(double latitude, double longitude)> picked)> pickPosition;
    /// The one download path (the offline screen's batches go there too).
    DesktopDownloads& downloads() { return *downloads_; }
    bool shouldRequestReview() override;
    bool requestReview() override;
    void reviewRequestShown() override;
    long long appBuildNumber();
    void reportFailure(const std::string& message) override;

    /// Starts a program by argv (never a shell) without waiting for it.
    static bool spawnDetached(const std::vector<std::string>& argv);

    /// Opens the demo programs list; the window sets it.
    std::function<void()> demoOverview;
    /// Opens the map for correcting the open photo's viewpoint; the window sets it.
    std::function<void(const shell::ViewPoint&)> viewpointSelection;
    /// Accounts and sync: the window sets it once the backend side exists.
    DesktopCloud* cloud = nullptr;
    /// The photo browser and import: the window sets it with the screens.
    DesktopPhotos* photos = nullptr;
    /// The offer of an exported file: the window sets it with the screens.
    FileOffer* files = nullptr;
    /// The screens over the panorama (History, the mark editor, ...): the
    /// window sets it; while one is up the panorama is not in front.
    const ScreenStack* screens = nullptr;
    /// The screens the engine asks for ("viewpoint showhistory", "mark edit").
    std::function<void()> historyScreen;
    std::function<void(const std::string& markId)> markEditor;

private:
    std::string text(const std::string& key, const std::string& fallback) const {
        return ui_.strings.text(key, fallback);
    }

    /// Tells that no browser took the address, and offers to copy it.
    void browserFailed(const std::string& url);
    /// The settings' alert for a refused device, with a way to its setting.
    void showAccessDenied(const std::string& key, const std::string& fallback);
    /// Makes the attitude source the settings choose, once.
    void chooseAttitude();

    MainController_Bridge& bridge_;
    Ui ui_;
    std::vector<RgbaImage> screenshots_;
    std::unique_ptr<CameraNotifications> cameraNotifications_;
    std::unique_ptr<Camera> camera_;
    LocationAndMotionController& location();
    std::unique_ptr<LocationMotionTarget> locationTarget_;
    std::unique_ptr<LocationAndMotionController> location_;
    std::unique_ptr<AttitudeSource> attitude_;
    bool attitudeChosen_ = false;
    bool locationRunning_ = false;
    bool fixArrived_ = false;
    std::optional<shell::LatLng> lastFix_;
    std::unique_ptr<DesktopDownloads> downloads_;
};
