#include "DesktopEffects.h"

#include "DesktopDownloads.h"
#include "DesktopPhotos.h"

#include <SDL2/SDL.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <thread>

#include "base/DurableFile.h"
#include "base/ImageEncoding.h"
#include "cloud/Feedback.h"
#include "devices/CameraBridge.h"
#include "devices/DemoDownloads.h"
#include "devices/SnapshotFiles.h"
#include "devices/LocationSources.h"
#include "devices/Sharing.h"
#include "screens/InfoPageModel.h"
#include "screens/MapScreenModel.h"
#include "screens/ScreenViewPoints.h"
#include "FileOffer.h"
#include "shell/CommandHandler.h"
#include "shell/ExportFile.h"
#include "shell/FileNames.h"
#include "shell/ProcessStarter.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxLookupBytes = 64 * 1024;
/// The no-position question while the search runs, and after it has ended:
/// keys and the texts where the table has none.
constexpr const char* kNoFixYetKey = "location_nofix_wait";
constexpr const char* kNoFixYet =
    "No position has come from GPS yet. Pick the place on the map, or wait for a fix.";
constexpr const char* kSearchEndedKey = "location_nofix_searchended";
constexpr const char* kSearchEnded =
    "The search for a GPS position has ended. Pick the place on the map.";

constexpr const char* kCameraAccessDenied = "Orvanta may not use the camera. Allow it in the settings.";

bool isNoPositionQuestion(const ShellAlert& alert) {
    return alert.message == kNoFixYet || alert.message == kSearchEnded;
}

}  // namespace

DesktopEffects::DesktopEffects(MainController_Bridge& bridge, Ui ui)
    : bridge_(bridge), ui_(std::move(ui)) {
    downloads_ = std::make_unique<DesktopDownloads>(
        bridge_, DesktopDownloads::Ui{ui_.alerts, ui_.strings, ui_.defaults, ui_.post});
}

DesktopEffects::~DesktopEffects() = default;

bool DesktopEffects::spawnDetached(const std::vector<std::string>& argv) {
    if (process::startDetached(argv))
        return true;
    spdlog::error("app: cannot start {}", argv.empty() ? std::string() : argv[0]);
    return false;
}

namespace {

/// The location controller's reports, into the engine and the screen.
class BridgeLocationTarget final : public LocationMotionTarget {
public:
    BridgeLocationTarget(MainController_Bridge& bridge, std::function<void()> denied,
                         std::function<void(double, double)> fixed)
        : bridge_(bridge), denied_(std::move(denied)), fixed_(std::move(fixed)) {}
    void updateLocation(double lat, double lng, float h, float altitude, float v) override {
        bridge_.locationController_updateLocation(lat, lng, h, altitude, v);
        fixed_(lat, lng);
    }
    void sensorAttitudeChanged(std::uint32_t code) override {
        bridge_.motionController_sensorAttitudeChanged(code);
    }
    void locationAccessDenied() override { denied_(); }

private:
    MainController_Bridge& bridge_;
    std::function<void()> denied_;
    std::function<void(double, double)> fixed_;
};

}  // namespace

LocationAndMotionController& DesktopEffects::location() {
    if (!location_) {
        locationTarget_ = std::make_unique<BridgeLocationTarget>(
            bridge_,
            [this] {
                bridge_.uicontroller_closeAll();
                showAccessDenied("gps_location_denied", "GPS position cannot be obtained.");
            },
            [this](double latitude, double longitude) {
                fixArrived_ = true;
                lastFix_.emplace(latitude, longitude);
                // The fix answers the no-position question: the first start
                // goes on with it.
                if (ui_.alerts.dismiss(isNoPositionQuestion))
                    spdlog::info("app: a GPS position came: the question for the place is closed");
            });
        location_ = std::make_unique<LocationAndMotionController>(
            *locationTarget_, makeLocationSource(ui_.defaults, ui_.post));
        location_->authorization = locationAuthorization(ui_.defaults);
    }
    return *location_;
}

void DesktopEffects::startLocationUpdates() {
    locationRunning_ = true;
    location().startLocationUpdates();
}

void DesktopEffects::stopLocationUpdates() {
    locationRunning_ = false;
    location().stopLocationUpdates();
    if (fixArrived_)
        return;
    // Nothing comes any more to wait for: the question says so and offers
    // only what can still be done.
    const std::string waiting = text(kNoFixYetKey, kNoFixYet);
    if (auto* alert = ui_.alerts.find([&](const ShellAlert& a) { return a.message == waiting; })) {
        alert->message = text(kSearchEndedKey, kSearchEnded);
        alert->actions.front() = {text("close", "Close"), ShellAlert::Style::Cancel, {}};
        // The engine says the same ("No GPS position could be found.") in a
        // dialog of its own as it stops: the question, which still offers
        // the map, is the one left.
        bridge_.uicontroller_closeAll();
    }
}

bool DesktopEffects::offerPlaceOnMap() {
    if (fixArrived_)
        return true;
    // Still on the introduction: the position is not asked for yet.
    if (!locationRunning_ || !pickPosition)
        return false;
    ShellAlert alert;
    alert.title = text("download_installdata", "Install data");
    alert.message = text(kNoFixYetKey, kNoFixYet);
    alert.actions.push_back({text("wait", "Wait"), ShellAlert::Style::Cancel, {}});
    alert.actions.push_back(
        {text("map", "Map"), ShellAlert::Style::Preferred, [this](const std::string&) {
             pickPosition([this](double latitude, double longitude) {
                 spdlog::info("app: position picked on the map: {} {}", latitude, longitude);
                 if (locationRunning_) {
                     // The place picked stands for the fix: the first start
                     // goes on with it (an altitude it does not know, -1).
                     bridge_.locationController_updateLocation(latitude, longitude, 10.0f, 0.0f, -1.0f);
                     return;
                 }
                 // The search for a position has ended (and said so): the
                 // place picked is the viewpoint all the same.
                 bridge_.uicontroller_closeAll();
                 bridge_.startLoadingViewpoint(toBridge(
                     shell::ViewPoint("", MapScreenModel::kSourceMap, latitude, longitude)));
             });
         }});
    ui_.alerts.present(std::move(alert));
    return true;
}

std::optional<shell::LatLng> DesktopEffects::ownPosition() const {
    if (lastFix_)
        return lastFix_;
    // A fixed position is the computer's position before it is reported,
    // unless the position is not to be used at all.
    if (ui_.defaults.text("location.source").value_or("") != "fixed" ||
        locationAuthorization(ui_.defaults) == LocationAndMotionController::Authorization::denied)
        return std::nullopt;
    const auto latitude = ui_.defaults.number("location.latitude", -90, 90);
    const auto longitude = ui_.defaults.number("location.longitude", -180, 180);
    if (!latitude || !longitude)
        return std::nullopt;
    return shell::LatLng(*latitude, *longitude);
}

void DesktopEffects::startMotionUpdates() { location().startMotionUpdates(); }

void DesktopEffects::pauseMotionUpdates() { location().pauseMotionUpdates(); }

bool DesktopEffects::sensesAttitude() {
    chooseAttitude();
    return attitude_ != nullptr;
}

std::optional<BridgeRotationMatrix> DesktopEffects::deviceAttitude(double seconds) {
    chooseAttitude();
    if (!attitude_ || !location_ || !location_->currentFrame())
        return std::nullopt;
    return attitude_->current(seconds);
}

void DesktopEffects::chooseAttitude() {
    if (!attitudeChosen_) {
        attitudeChosen_ = true;
        const std::string choice = ui_.defaults.text("motion.source").value_or("");
        if (choice == "keys") {
            attitude_ = std::make_unique<ManualAttitude>();
        } else if (choice.rfind("replay:", 0) == 0) {
            auto replay = std::make_unique<ReplayedAttitude>();
            std::string error;
            if (replay->load(choice.substr(7), error))
                attitude_ = std::move(replay);
            else
                reportFailure(ui_.strings.filled("attitude_replay_failed",
                                                 "The attitude replay cannot be used: %@", {error}));
        }
    }
}

void DesktopEffects::turnAttitude(double azimuth, double altitude) {
    if (auto* manual = dynamic_cast<ManualAttitude*>(attitude_.get()))
        manual->turn(azimuth, altitude, 0.0);
}

void DesktopEffects::setKeepScreenOn(bool on) {
    on ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
}

RgbaImage DesktopEffects::takeSnapshotImage() {
    const std::uint8_t* pixels = bridge_.snapshot_imageData();
    if (!pixels)
        return {};
    RgbaImage image = makeImageFromPixels(pixels, bridge_.snapshot_width(), bridge_.snapshot_height());
    bridge_.snapshot_onrenderingrelease();
    return image;
}

RgbaImage DesktopEffects::takeDemoScreenshot() {
    RgbaImage image;
    if (const std::uint8_t* pixels = bridge_.demoSnapshotImageData())
        image = makeImageFromPixels(pixels, bridge_.demoSnapshotWidth(), bridge_.demoSnapshotHeight());
    bridge_.demoSnapshotHandled();
    return image;
}

void DesktopEffects::showAccessDenied(const std::string& key, const std::string& fallback) {
    ShellAlert alert;
    alert.title = text("error", "Error");
    alert.message = text(key, fallback);
    alert.actions.push_back({text("iossettings", "Settings"), ShellAlert::Style::Preferred,
                             [this](const std::string&) {
                                 // The settings file is where the desktop keeps the device
                                 // choices; the editor reads what was set.
                                 ui_.defaults.synchronize();
                                 spawnDetached({"xdg-open", UserDefaults::defaultPath()});
                             }});
    alert.actions.push_back({text("close", "Close"), ShellAlert::Style::Cancel, {}});
    ui_.alerts.present(std::move(alert));
}

void DesktopEffects::cameraInitAndStart(bool resume) {
    if (!camera_) {
        if (cameraAccessDenied(ui_.defaults)) {
            showAccessDenied("camera_access_denied", kCameraAccessDenied);
            return;
        }
        camera_ = makeDesktopCamera(ui_.defaults, ui_.photosFolder, ui_.post);
        cameraNotifications_ = std::make_unique<BridgeCameraNotifications>(
            bridge_, [this](const std::string& message) { reportFailure(message); });
    }
    camera_->delegate = cameraNotifications_.get();
    camera_->start();
    if (resume)
        bridge_.camera_onresumecapturing();
}

void DesktopEffects::cameraStart() {
    // Access may have been taken away since the camera was made.
    if (cameraAccessDenied(ui_.defaults)) {
        showAccessDenied("camera_access_denied", kCameraAccessDenied);
        return;
    }
    if (!camera_)
        return;
    camera_->start();
    bridge_.camera_onstartcapturing();
}

void DesktopEffects::cameraStop() {
    if (camera_)
        camera_->stop();
    bridge_.camera_onstopcapturing();
}

void DesktopEffects::cameraRelease() {
    if (camera_)
        camera_->release();
    camera_.reset();
    bridge_.camera_onrelease();
}

void DesktopEffects::cameraZoomed() {
    if (camera_)
        camera_->setZoom(bridge_.camera_zoomfactor());
}

bool DesktopEffects::cameraCaptureSnapshot(const shell::ViewPoint& viewpoint) {
    if (!camera_)
        return false;
    camera_->captureSnapshot(
        snapshotLabelFor(viewpoint, static_cast<float>(bridge_.renderer_azimut())));
    return true;
}

void DesktopEffects::loadSnapshotTexture(const std::string& path) {
    if (photos)
        photos->loadSnapshotTexture(path);
}

void DesktopEffects::releaseSnapshotTexture() {
    if (photos)
        photos->releaseSnapshotTexture();
}

void DesktopEffects::showPhotoBrowser() {
    if (photos)
        photos->openBrowser();
}

void DesktopEffects::confirmDeletePhoto(const std::string& fileName) {
    if (photos)
        photos->confirmDeletePhoto(fileName);
}

void DesktopEffects::editViewpointName(const std::string& name) {
    if (photos)
        photos->editViewpointName(name);
}

bool DesktopEffects::panoramaInFront() {
    return !ui_.alerts.front() && !ui_.sidePanel.isOpen() && (!screens || screens->empty());
}

void DesktopEffects::showNewDataPrompt() { downloads_->showNewDataPrompt(); }

void DesktopEffects::showErrorAlert(const std::string& message) {
    ShellAlert alert;
    alert.title = text("error", "Error");
    alert.message = message;
    alert.actions.push_back({text("ok", "Ok"), ShellAlert::Style::Preferred, {}});
    ui_.alerts.present(std::move(alert));
}

void DesktopEffects::reportFailure(const std::string& message) {
    spdlog::error("app: {}", message);
    showErrorAlert(message);
}

void DesktopEffects::exportImage(const RgbaImage& image, const std::string& argument, bool share) {
    const auto parts = parseExportArgument(argument);
    if (!parts || !shell::ViewPoint::fromChangedQuery(parts->viewpoint)) {
        // The rendered image is there; only its viewpoint text is broken:
        // say so rather than drop the user's save.
        reportFailure(text("image_viewpoint_unreadable",
                           "The image could not be saved: its viewpoint could not be read."));
        return;
    }
    if (!share && ui_.defaults.text("photos.access").value_or("") == "denied") {
        showAccessDenied("photos_access_denied", "Access to Photos is deactivated.");
        return;
    }
    // An imported photo's file carries no metadata: its sidecar's place,
    // date and direction go into the labelled picture instead.
    std::optional<PhotoFacts> known;
    if (const auto facts = bridge_.snapshot_photoFacts()) {
        known = PhotoFacts{facts->latitude, facts->longitude, facts->elevation, std::nullopt,
                           facts->direction};
        if (facts->takenAt)
            known->takenUtc = exifUtcText(*facts->takenAt);
    }
    const std::vector<std::uint8_t> jpeg = labelledJpegData(image, parts->photoPath, known);
    // Saved and shared pictures go to the pictures folder; sharing opens it.
    const std::string folder = picturesDirectory();
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string path =
        FileNames::temporaryExportFile("jpg", std::chrono::system_clock::now(), folder);
    if (path.empty()) {
        reportFailure(ui_.strings.filled("image_not_written", "The image could not be written to %@", {folder}));
        return;
    }
    exportFile(
        path,
        [&jpeg](const std::string& file) {
            if (jpeg.empty())
                return;
            std::string error;
            if (!writeFileDurably(file, {reinterpret_cast<const char*>(jpeg.data()), jpeg.size()}, &error)) {
                spdlog::error("app: {}", error);
                std::error_code ignored;
                fs::remove(file, ignored);  // no picture rather than a reserved empty name
            }
        },
        {[this, share, folder](const std::string& file) {
             // A save is told by the photo screen itself, once it let go of
             // the picture; a share names the file it opens the folder of.
             if (!share)
                 return;
             spawnDetached({"xdg-open", folder});
             ui_.toasts.show(file, Toasts::Clock::now());
         },
         [this, folder](const std::string&) {
             reportFailure(ui_.strings.filled("image_not_written", "The image could not be written to %@", {folder}));
         }});
}

DesktopEffects::ViewpointLinks DesktopEffects::viewpointLinks() {
    std::string web = bridge_.targetViewpointUrl();
    if (web.empty())
        web = std::string("https://") + InfoPageModel::kSiteHost;
    return {web, bridge_.targetViewpointUrlScheme()};
}

void DesktopEffects::shareViewpoint() {
    const ViewpointLinks links = viewpointLinks();
    const auto share = Feedback::shareViewpoint(bridge_.targetViewpoint().name().value_or(""),
                                                bridge_.targetViewpointCoordsStr(), links.web, links.app);
    if (!share) {
        spdlog::warn("app: the viewpoint has no link to share");
        return;
    }
    // The share's items as one text: the words, the web link, a blank, the
    // application link.
    std::string content = share->text;
    for (std::size_t i = 0; i < share->urls.size(); ++i)
        content += (i == 0 ? "" : " \n") + share->urls[i];
    content += "\n";
    // The desktop's share sheet: copy the text, save it, or mail it.
    ShellAlert alert;
    alert.title = share->subject;
    alert.message = content;
    alert.actions.push_back({text("copy", "Copy"), ShellAlert::Style::Preferred,
                             [this, content](const std::string&) { copyToClipboard(content); }});
    alert.actions.push_back({text("save", "Save"), ShellAlert::Style::Normal, [this, content](const std::string&) {
                                 const std::string path = FileNames::temporaryExportFile("txt");
                                 if (path.empty() || !shareTextFile(content, path))
                                     reportFailure(text("viewpoint_not_saved", "The viewpoint could not be saved."));
                             }});
    if (Feedback::canSendMail())
        alert.actions.push_back({text("mail", "Mail"), ShellAlert::Style::Normal,
                                 [this, subject = share->subject, content](const std::string&) {
                                     MailMessage mail;
                                     mail.subject = subject;
                                     mail.body = content;
                                     if (!Feedback::openInMailProgram(mail))
                                         reportFailure(text("mail_program_failed", "The mail program could not be started."));
                                 }});
    alert.actions.push_back({text("close", "Close"), ShellAlert::Style::Cancel, {}});
    ui_.alerts.present(std::move(alert));
}

bool DesktopEffects::shareTextFile(const std::string& content, const std::string& path) {
    // The caller says what failed; a written file gets the one offer of exports.
    return exportFile(
        path, [&content](const std::string& file) { Feedback::shareTextFile(content, file); },
        {[this](const std::string& file) {
             if (files)
                 files->offer(file);
         },
         {}});
}

void DesktopEffects::copyToClipboard(const std::string& content) {
    if (ui_.clipboard.setText(content))
        ui_.toasts.show(text("copied_clipboard", "Copied to the clipboard"), Toasts::Clock::now());
    else
        reportFailure(text("clipboard_unavailable", "The clipboard is not available."));
}

void DesktopEffects::appendScreenshot(const RgbaImage& image) {
    // A bounded list: the screenshots of runs never sent must not pile up.
    if (screenshots_.size() >= 32)
        screenshots_.erase(screenshots_.begin());
    screenshots_.push_back(image);
}

void DesktopEffects::sendScreenshots() {
    const fs::path folder = fs::path(FileNames::documentsDirectory()) / "demo-screenshots";
    std::error_code error;
    fs::create_directories(folder, error);
    int index = 0;
    for (const RgbaImage& image : screenshots_) {
        const std::string path = (folder / ("screenshot-" + std::to_string(++index) + ".png")).string();
        const std::string png = encodePng(image.pixels.data(), image.width, image.height, 4, image.width * 4);
        const bool written = !png.empty() && writeFileDurably(path, png);
        if (!written)
            reportFailure(ui_.strings.filled("screenshot_not_written", "The screenshot %@ could not be written.",
                                             {path}));
    }
    screenshots_.clear();
    spawnDetached({"xdg-open", folder.string()});
}

void DesktopEffects::httpGetText(const std::string& url,
                                 std::function<void(std::optional<std::string>)> done) {
    // A look-up answer is one address, not a download; the address goes
    // through the same server check and redirect rules as every download.
    curlHttpGet(ui_.post)(url, kMaxLookupBytes, [done = std::move(done)](HttpAnswer answer) {
        done(answer.ok ? std::optional<std::string>(std::move(answer.body)) : std::nullopt);
    });
}

void DesktopEffects::openWebAddress(const std::string& url) {
    if (!CommandHandler::isWebAddress(url))
        return;
    // xdg-open tells by its exit status whether a browser took the address
    // (it may wait for the browser): a desktop without one is told so. The
    // answer runs on the UI thread, where this object still lives.
    std::thread([url, post = ui_.post, failed = [this, url] { browserFailed(url); }] {
        const auto status = process::run({"xdg-open", url});
        if (!status || *status != 0) {
            spdlog::error("app: no browser opened {} (xdg-open: {})", url,
                          status ? std::to_string(*status) : std::string("not started"));
            post(failed);
        }
    }).detach();
}

void DesktopEffects::browserFailed(const std::string& url) {
    ShellAlert alert;
    alert.title = text("error", "Error");
    alert.message = text("browser_failed", "No web browser could open the page") + ":\n" + url;
    alert.actions.push_back({text("copy_address", "Copy the address"), ShellAlert::Style::Normal,
                             [this, url](const std::string&) { copyToClipboard(url); }});
    alert.actions.push_back({text("ok", "Ok"), ShellAlert::Style::Preferred, {}});
    ui_.alerts.present(std::move(alert));
}

void DesktopEffects::startDownloads() {
    downloads_->startDownloads([](bool ok, const std::string& message) {
        if (!ok)
            spdlog::error("app: {}", message);
    });
}
