#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DesktopCloud.h"
#include "cloud/BridgeDownloadEngine.h"
#include "cloud/HttpDownloadController.h"

/// The desktop's one download path: every batch the engine asks for
/// ("download handletasks": first start, journeys, updates, migration) and
/// the offline screen's goes through one HTTP download controller over the
/// bridge's download calls, against the content servers of the settings.
/// UI thread only; finished transfers wake the window through `post`.
class DesktopDownloads {
public:
    /// Settings key of the content server's base address.
    static constexpr const char* kServerUrlKey = "content.serverurl";

    struct Ui {
        AlertCenter& alerts;
        const LocalizedStrings& strings;
        UserDefaults& defaults;
        /// Runs a task on the UI thread (from any thread) and wakes the loop.
        std::function<void(std::function<void()>)> post;
    };

    DesktopDownloads(MainController_Bridge& bridge, Ui ui);
    ~DesktopDownloads();

    /// Starts one batch; without a usable content server the window says
    /// which setting is missing and the engine hears "no connection".
    void startDownloads(HttpDownloadController::Completion completion);
    /// Where the content server has data ("areas" of its status), answered
    /// on the UI thread: at once once known, else when the server answers
    /// (none without a server or areas). A server that named none is asked
    /// again next time.
    void servedAreas(HttpDownloadController::ServedAreasAnswer answer);
    /// Fetches the world base map (the content server's map archive of
    /// zooms 0-5) once a run and keeps it for the map screens; a copy from
    /// an earlier run is drawn meanwhile. Failures are logged only: the
    /// screens then show the map without it.
    void fetchBaseMap();
    /// Where the server keeps the base map, and its largest size taken.
    static constexpr const char* kBaseMapPath = "app/earth/ovt/v1/0_00_00.ovtiles";
    static constexpr std::size_t kMaxBaseMapBytes = 64u << 20;
    /// The update question: "Ok" runs the engine's tile update.
    void showNewDataPrompt();
    /// Hands what arrived to the engine; true while transfers are open.
    bool poll();

    /// The content servers of the settings, in the order they are tried:
    /// the base address of "content.serverurl" (https, or http on loopback),
    /// or none when it is missing or refused.
    static std::vector<std::string> contentServers(const UserDefaults& defaults);
    /// Whether the content server runs on this computer (a loopback
    /// address): it is reached without any network.
    static bool serverOnThisMachine(const UserDefaults& defaults);
    /// What the window says when `contentServers` is empty; empty otherwise.
    static std::string missingServerText(const UserDefaults& defaults, const LocalizedStrings& strings);

private:
    HttpDownloadController& controller();
    void tellMissingServer();

    BridgeDownloadEngine engine_;
    Ui ui_;
    DesktopAlertPresenter presenter_;
    std::vector<std::string> servers_;
    std::unique_ptr<HttpDownloadController> controller_;
    bool missingServerShown_ = false;
    bool baseMapAsked_ = false;
    /// The areas of the server they came from, once it named some.
    std::vector<HttpDownloadController::ServedArea> servedAreas_;
    std::vector<std::string> servedAreasServers_;
    /// Expires with this object: the transfer thread's wake-ups hold it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
