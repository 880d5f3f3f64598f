/*
 * Turns text commands into calls on the effects object. One long chain compares a command with
 * fixed texts and prefixes, the first match wins, and the text behind a prefix is passed on as the
 * argument. Resuming, hints, text sharing and link lookups take several steps and have their own
 * methods, some of which read the stored defaults and the clock. A link lookup is finished later,
 * when its answer arrives through a callback. Commands without a match are either dropped quietly
 * or logged within a limit.
 */
#include "shell/CommandHandler.h"

#include <spdlog/spdlog.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "shell/AppLink.h"
#include "shell/CommandEffects.h"
#include "shell/FileNames.h"
#include "shell/HintController.h"
#include "shell/Settings.h"
#include "shell/ShellUtilities.h"
#include "shell/ShellViewPoint.h"
#include "shell/UserDefaults.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// The argument after `prefix` (which ends with a blank), or none when the
/// text does not begin with it.
std::optional<std::string> argumentAfter(const std::string& text, std::string_view prefix) {
    if (!startsWith(text, prefix))
        return std::nullopt;
    // The argument may be empty: "mark edit " gives an empty string, which still counts as a
    // match.
    return text.substr(prefix.size());
}

/// Subjects whose unknown verbs are ignored without a word.
constexpr std::array<std::string_view, 13> kQuietSubjects = {
    "locationmanager", "motionsensors", "camera", "snapshot", "display", "mark", "cloud",
    "download",        "share",         "link",   "demo",     "extra",   "alert"};

}  // namespace

// The effects object is abstract and held by reference, so it must outlive the handler. The clock
// is passed as a function and asked again at each use.
CommandHandler::CommandHandler(CommandEffects& effects, UserDefaults& defaults,
                               Settings& settings, std::function<Clock::time_point()> now)
    : effects_(effects), defaults_(defaults), settings_(settings), now_(std::move(now)) {}

// The result does not say whether a command was recognised, because many handled commands also
// reach the final false. True comes from the label redraws, camera start-up and resume, a camera
// snapshot that was requested, a texture load, and an export that had an image.
bool CommandHandler::handle(const std::string& c, bool inRender) {
    if (c == "locationmanager start") {
        effects_.startLocationUpdates();
    } else if (c == "locationmanager stop") {
        spdlog::info("app: locationmanager: Stop updating location");
        effects_.stopLocationUpdates();
    } else if (c == "initialized") {
        effects_.startMotionUpdates();
    } else if (c == "motionsensors fast") {
        effects_.setKeepScreenOn(true);
    } else if (c == "motionsensors slow") {
        effects_.setKeepScreenOn(false);
    } else if (auto scale = argumentAfter(c, "labeltexture redraw ")) {
        effects_.labelTexture_draw(parseDecimalFloat(*scale), "");
        return true;
    } else if (auto hiresScale = argumentAfter(c, "labelhirestexture redraw ")) {
        effects_.labelHiresTexture_draw(parseDecimalFloat(*hiresScale));
        return true;
    } else if (c == "app pause") {
        effects_.pauseMotionUpdates();
        effects_.stopNetworkMonitor();
    } else if (c == "app resume") {
        appResume();
    } else if (c == "camera initandstart" || c == "camera resume") {
        effects_.cameraInitAndStart(c == "camera resume");
        return true;
    } else if (c == "camera start") {
        effects_.cameraStart();
    } else if (c == "camera stop") {
        effects_.cameraStop();
    } else if (c == "camera release") {
        effects_.cameraRelease();
    } else if (c == "camera zoomed") {
        effects_.cameraZoomed();
    } else if (startsWith(c, "camera snapshot lat=")) {
        // "camera snapshot " is 16 characters long, so the query handed on still begins with
        // "lat=". A viewpoint that cannot be parsed gives false without asking the camera.
        const auto viewpoint = shell::ViewPoint::fromChangedQuery(c.substr(16));
        return viewpoint && effects_.cameraCaptureSnapshot(*viewpoint);
    } else if (c == "snapshot back") {
        effects_.showPhotoBrowser();
    } else if (auto path = argumentAfter(c, "snapshot delete ")) {
        effects_.confirmDeletePhoto(std::filesystem::path(*path).filename().string());
    } else if (auto name = argumentAfter(c, "snapshot editviewpointname ")) {
        effects_.editViewpointName(*name);
    } else if (auto selection = argumentAfter(c, "snapshot viewpointselection ")) {
        if (const auto viewpoint = shell::ViewPoint::fromChangedQuery(*selection))
            effects_.showViewpointSelection(*viewpoint);
    } else if (auto photo = argumentAfter(c, "snapshot textureload ")) {
        // The texture is loaded only during rendering; at other times nothing happens and the
        // result is false.
        if (!inRender)
            return false;
        effects_.loadSnapshotTexture(*photo);
        return true;
    } else if (c == "snapshot texturerelease") {
        effects_.releaseSnapshotTexture();
    } else if (c == "snapshot exportbegin") {
        // This exact text has to be tested before the "snapshot export" prefix below, which would
        // match it too and take the image instead.
        effects_.snapshot_onreadyforexport();
    } else if (startsWith(c, "snapshot export")) {
        // Checked before the image is taken, since taking it releases the engine's buffer; a call
        // outside rendering leaves that buffer alone.
        if (!inRender)
            return false;
        const RgbaImage image = effects_.takeSnapshotImage();
        if (image.empty())
            return false;
        if (auto save = argumentAfter(c, "snapshot exportsave "))
            effects_.exportImage(image, *save, false);
        else if (auto share = argumentAfter(c, "snapshot exportshare "))
            effects_.exportImage(image, *share, true);
        return true;
    } else if (c == "display menu") {
        effects_.showSideMenu();
    } else if (c == "display hint") {
        showHintOrRating();
    } else if (c == "settings fov changed") {
        // The engine's value goes into both the live settings and the stored defaults, so the two
        // agree.
        settings_.fovcorrection = effects_.settings_fovCorrection();
        defaults_.setNumber("settings.fovcorrection", settings_.fovcorrection);
    } else if (startsWith(c, "viewpoint changed lat=")) {
        if (const auto viewpoint = shell::ViewPoint::fromChangedQuery(c.substr(18)))
            shell::ViewPoint::saveAsLast(*viewpoint, defaults_);
        else
            spdlog::error("app: cannot parse viewpoint");
    } else if (startsWith(c, "viewpoint share")) {
        effects_.shareViewpoint();
    } else if (c == "viewpoint showhistory") {
        effects_.showHistory();
    } else if (auto mark = argumentAfter(c, "mark createdorupdated ")) {
        effects_.markCreatedOrUpdated(*mark);
    } else if (auto edited = argumentAfter(c, "mark edit ")) {
        effects_.editMark(*edited);
    } else if (c == "cloud localstorageready") {
        effects_.backendSync();
    } else if (startsWith(c, "download handletasks")) {
        effects_.startDownloads();
    } else if (c == "download cancel") {
        effects_.downloadController_cancelDownloads();
    } else if (auto gpx = argumentAfter(c, "share gpx ")) {
        shareText("gpx", *gpx);
    } else if (auto kml = argumentAfter(c, "share kml ")) {
        shareText("kml", *kml);
    } else if (auto copy = argumentAfter(c, "share copy ")) {
        effects_.copyToClipboard(*copy);
    } else if (auto url = argumentAfter(c, "link lookup ")) {
        std::cout << "lookup: " << *url << std::endl;
        // The callback captures this handler, which must still exist when the answer arrives.
        effects_.httpGetText(*url, [this](std::optional<std::string> text) {
            handleLinkLookupResponse(text);
        });
    } else if (c == "demo showoverview") {
        effects_.showDemoOverview();
    } else if (c == "demo screenshotsend") {
        effects_.setKeepScreenOn(false);
        effects_.sendScreenshots();
    } else if (startsWith(c, "demo screenshot ")) {
        // The screen stays on between demo screenshots until a later command clears it, such as
        // "demo screenshotsend". The motion sensor commands set the same switch, so the last
        // command decides.
        effects_.setKeepScreenOn(true);
        const RgbaImage image = effects_.takeDemoScreenshot();
        if (!image.empty())
            effects_.appendScreenshot(image);
    } else if (startsWith(c, "demo screencaststart")) {
        effects_.setKeepScreenOn(true);
    } else if (c == "demo screencastend") {
        effects_.setKeepScreenOn(false);
    } else if (c == "extra cheatcode") {
        effects_.presentCheatCodePrompt();
    } else if (c == "debug status") {
        effects_.mailStatus();
    } else if (auto message = argumentAfter(c, "alert error ")) {
        // The demo controller reports a program it cannot load this way.
        effects_.showErrorAlert(*message);
    } else {
        // Only the beginning is compared, without a blank behind the subject, so "marker x" is
        // dropped as quietly as "mark x". Unknown verbs of subjects not listed, such as
        // "viewpoint", go to the log.
        for (std::string_view subject : kQuietSubjects)
            if (startsWith(c, subject))
                return false;
        unhandled(c);
    }
    return false;
}

// The size is tested before the insert, so the set stops growing at 256 texts; after that, new
// unknown commands are no longer logged either.
void CommandHandler::unhandled(const std::string& command) {
    // Once per text: an engine that repeats a command every frame must not
    // flood the log.
    if (logged_.size() < 256 && logged_.insert(command).second)
        spdlog::warn("app: unhandled command: {}", command);
}

void CommandHandler::appResume() {
    spdlog::info("app: motionmanager: resume updating sensors");
    effects_.startMotionUpdates();
    effects_.startNetworkMonitor();
    effects_.createShutterKeys();
    const long long source = defaults_.integer("viewpoint.source", 0, UINT32_MAX).value_or(0);
    // Without a stored timestamp the age stays 0. Otherwise it is the time since the last
    // viewpoint in seconds with fractions, so a stamp one and a half minutes old gives 90.0.
    double age = 0;
    if (const auto stamp = shell::ViewPoint::lastTimestamp(defaults_))
        age = std::chrono::duration<double>(now_() - *stamp).count();
    effects_.startLocationRetrievingIfNeeded(age, static_cast<std::uint32_t>(source));
}

// Shows at most one prompt per call, and a due update check goes before a rating request. When the
// panorama is not in front it returns before anything is scheduled, so a due check stays due. Open
// panels are closed only once there is something to ask.
void CommandHandler::showHintOrRating() {
    if (!effects_.panoramaInFront()) {
        spdlog::info("app: showing hint not possible. try later");
        return;
    }
    if (HintController::isUpdateCheckDue(defaults_, now_(), networkConnected)) {
        effects_.uicontroller_closeAll();
        HintController::scheduleNextUpdateCheck(defaults_, now_());
        effects_.showNewDataPrompt();
    } else if (effects_.shouldRequestReview()) {
        effects_.uicontroller_closeAll();
        // A request that could not be shown is asked again the next due day.
        if (effects_.requestReview())
            effects_.reviewRequestShown();
    }
}

void CommandHandler::shareText(const std::string& extension, const std::string& text) {
    const std::string path = FileNames::temporaryExportFile(extension);
    // An empty path skips the write, and both kinds of failure end in the same single report.
    if (path.empty() || !effects_.shareTextFile(text, path))
        effects_.reportFailure("The " + extension + " file could not be written.");
}

bool CommandHandler::isWebAddress(const std::string& text) {
    const auto link = AppLink::parse(text);
    if (!link || (link->scheme != "http" && link->scheme != "https"))
        return false;
    const std::size_t colon = text.find(':');
    if (text.compare(colon, 3, "://") != 0 || text.size() <= colon + 3)
        return false;
    // Blanks and control characters are refused, including a trailing newline. The loop variable
    // is unsigned so that bytes from 0x80 up are not taken for negative values below 0x20.
    for (unsigned char ch : text)
        if (ch <= 0x20 || ch == 0x7f)
            return false;
    // A host must follow the two slashes.
    const char host = text[colon + 3];
    return host != '/' && host != '?' && host != '#';
}

// No answer and an empty answer both show the failure in the engine, while text that is not a web
// address only leaves a log entry.
void CommandHandler::handleLinkLookupResponse(const std::optional<std::string>& text) {
    if (!text) {
        effects_.show_linklookup_failed();
        return;
    }
    std::cout << "lookup response: " << *text << std::endl;
    if (text->empty()) {
        effects_.show_linklookup_failed();
        return;
    }
    if (isWebAddress(*text))
        effects_.openWebAddress(*text);
    else
        spdlog::warn("app: link lookup answered no web address; nothing opened");
}
