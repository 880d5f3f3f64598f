/*
 * Turns the content server setting into at most one usable address and runs batches, area queries
 * and the base map fetch through one lazily made HTTP controller. Each of these requests calls
 * `controller()` first, which may rebuild the controller and refresh `servers_`, and only then
 * tests `servers_`. The controller's wake-ups are posted to the UI thread and end in `poll()`.
 * Callbacks that may outlive the object check a weak reference to `alive_` before touching
 * members.
 */
#include "DesktopDownloads.h"

#include "app/Common/bridge/MapTileRenderer_Bridge.h"

#include <spdlog/spdlog.h>

#include "shell/WebAddress.h"

namespace {

std::string trimmedServer(const UserDefaults& defaults) {
    std::string url = defaults.text(DesktopDownloads::kServerUrlKey).value_or("");
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

}  // namespace

// `presenter_` is built from `ui_`, so `ui_` must stay declared before it in the class.
DesktopDownloads::DesktopDownloads(MainController_Bridge& bridge, Ui ui)
    : engine_(bridge), ui_(std::move(ui)), presenter_(ui_.alerts) {}

DesktopDownloads::~DesktopDownloads() {
    // The transfers still open end with the controller; what the engine
    // stored so far stays, and its job is resumed by the next start.
    controller_.reset();
}

std::vector<std::string> DesktopDownloads::contentServers(const UserDefaults& defaults) {
    const std::string url = trimmedServer(defaults);
    if (url.empty() || !HttpDownloadController::isAllowedBaseAddress(url))
        return {};
    return {url};
}

bool DesktopDownloads::serverOnThisMachine(const UserDefaults& defaults) {
    const auto servers = contentServers(defaults);
    if (servers.empty())
        return false;
    const auto address = WebAddress::parse(servers.front());
    return address && address->hasLoopbackHost();
}

// Tells two cases apart: nothing set, or an address that `contentServers` refuses. The arguments
// fill the %@ marks in order, so a translation must keep that order.
std::string DesktopDownloads::missingServerText(const UserDefaults& defaults, const LocalizedStrings& strings) {
    if (!contentServers(defaults).empty())
        return {};
    const std::string url = trimmedServer(defaults);
    const std::string key = "\"" + std::string(kServerUrlKey) + "\"";
    if (url.empty())
        return strings.filled("content_server_none",
                              "No content server is set: the terrain data is downloaded from the address of "
                              "%@ in %@ (https, or http on this computer).",
                              {key, defaults.path()});
    return strings.filled("content_server_refused",
                          "The content server address %@ is refused: %@ in %@ must be an https address, or "
                          "http on this computer.",
                          {url, key, defaults.path()});
}

HttpDownloadController& DesktopDownloads::controller() {
    // The list is read once for a controller; a changed setting takes effect
    // when no transfer of the old list is open.
    auto servers = contentServers(ui_.defaults);
    // While the old controller is busy, `servers_` keeps describing its list, not the new setting.
    if (controller_ && servers != servers_ && !controller_->busy())
        controller_.reset();
    if (!controller_) {
        servers_ = std::move(servers);
        auto post = ui_.post;
        std::weak_ptr<const bool> alive = alive_;
        // The inner task tests `alive` on the UI thread, just before `poll()`; `post` is a copy,
        // so the outer callback never reads a member through `this`.
        controller_ = std::make_unique<HttpDownloadController>(engine_, servers_, [this, post, alive] {
            post([this, alive] {
                if (!alive.expired())
                    poll();
            });
        });
        controller_->setAlertPresenter(&presenter_);
    }
    return *controller_;
}

void DesktopDownloads::tellMissingServer() {
    const std::string text = missingServerText(ui_.defaults, ui_.strings);
    spdlog::error("app: {}", text);
    // Every call is logged, but repeated batches don't stack alerts: the next one can appear only
    // after "Ok" clears the flag.
    if (missingServerShown_)
        return;
    missingServerShown_ = true;
    ShellAlert alert;
    alert.title = ui_.strings.text("error", "Error");
    alert.message = text;
    alert.actions.push_back({ui_.strings.text("ok", "Ok"), ShellAlert::Style::Preferred,
                             [this](const std::string&) { missingServerShown_ = false; }});
    ui_.alerts.present(std::move(alert));
}

void DesktopDownloads::startDownloads(HttpDownloadController::Completion completion) {
    HttpDownloadController& http = controller();
    if (servers_.empty())
        tellMissingServer();
    // Without a server the batch ends at once in the engine's "no connection".
    http.startDownloads(std::move(completion));
}

void DesktopDownloads::servedAreas(HttpDownloadController::ServedAreasAnswer answer) {
    HttpDownloadController& http = controller();
    if (servers_.empty()) {
        answer({});
        return;
    }
    // An empty list doesn't count as known, and areas remembered for another server list are not
    // reused.
    if (!servedAreas_.empty() && servedAreasServers_ == servers_) {
        answer(servedAreas_);
        return;
    }
    std::weak_ptr<const bool> alive = alive_;
    // `servers` is copied at the time of asking, so the areas are stored with the list they came
    // from. If this object is gone, `answer` is not called.
    http.checkServedAreas([this, alive, servers = servers_, answer = std::move(answer)](auto areas) {
        if (alive.expired())
            return;
        servedAreas_ = areas;
        servedAreasServers_ = servers;
        answer(std::move(areas));
    });
}

void DesktopDownloads::fetchBaseMap() {
    HttpDownloadController& http = controller();
    // Without a server the flag stays unset, so a later call can still fetch once one is
    // configured. After that, even a failed fetch is not repeated.
    if (baseMapAsked_ || servers_.empty())
        return;
    baseMapAsked_ = true;
    std::weak_ptr<const bool> alive = alive_;
    http.fetchFile(kBaseMapPath, kMaxBaseMapBytes,
                   [alive](std::optional<std::vector<uint8_t>> bytes, const std::string& why) {
                       if (alive.expired())
                           return;
                       std::string error = why;
                       // The test of `bytes` must come first, as it guards the dereference;
                       // `error` starts as the transfer's reason and is handed to `storeBaseMap`
                       // for its own.
                       if (!bytes || !MapTileRenderer_Bridge::storeBaseMap(std::move(*bytes), error)) {
                           spdlog::warn("app: no world base map: {}", error);
                           return;
                       }
                       spdlog::info("app: the world base map arrived");
                   });
}

void DesktopDownloads::showNewDataPrompt() { controller().showNewDataPrompt(); }

// Doesn't create a controller: before the first request there is nothing to hand over and the
// answer is false.
bool DesktopDownloads::poll() { return controller_ && controller_->poll(0); }
