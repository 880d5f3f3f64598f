/*
 * Opens the list screens over the panorama and keeps the engine objects behind them. An opening
 * makes its engine side on first use, builds a fresh model on it and pushes the view onto the
 * shared screen stack. The models work on references to those engine objects, which therefore stay
 * here as members between openings. Slow work runs on threads kept in `background_`, and its UI
 * steps come back through the panorama's scheduler.
 */
#include "DesktopListScreens.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "DemoModeView.h"
#include "DesktopDownloads.h"
#include "DesktopEffects.h"
#include "FileOffer.h"
#include "NewsPagerView.h"
#include "PanoramaScreen.h"
#include "PeakListViews.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

DesktopListScreens::DesktopListScreens(PanoramaScreen& panorama, ScreenStack& screens,
                                       FileOffer& files, UserDefaults& defaults)
    : panorama_(panorama), screens_(screens), files_(files), defaults_(defaults) {}

DesktopListScreens::~DesktopListScreens() {
    // A build still running finishes its tile and the rest; its UI steps
    // then find no screen.
    for (auto& thread : background_)
        if (thread.joinable())
            thread.join();
}

// Takes the first of the servers the download path accepts, so demo files and downloads follow the
// same setting.
std::string DesktopListScreens::contentServer(const UserDefaults& defaults) {
    const auto servers = DesktopDownloads::contentServers(defaults);
    return servers.empty() ? std::string() : servers.front();
}

PeakListNavigation DesktopListScreens::navigation() {
    PeakListNavigation navigation;
    navigation.popThen = [this](std::function<void()> after) { screens_.popToPanorama(std::move(after)); };
    // `editMark` is looked up when the list calls it, not when the navigation is built, so the
    // window may fill it in later. While it is unset the request is dropped and `finished` is not
    // called.
    navigation.editMark = [this](const std::string& markId, std::function<void()> finished) {
        if (editMark)
            editMark(markId, std::move(finished));
    };
    return navigation;
}

void DesktopListScreens::openVisiblePeaks() {
    // Made once and reused; the model below is new at each opening and starts from the current
    // sort order.
    if (!visiblePeaks_)
        visiblePeaks_ = std::make_unique<VisiblePeaksBridgeEngine>(
            panorama_.bridge(), [this] { panorama_.drainEngineCommands(); });
    auto model = VisiblePeaksListModel::create(
        *visiblePeaks_, panorama_.settings().sortOrder, panorama_.strings(),
        panorama_.paths().caches,
        [this](std::chrono::milliseconds delay, std::function<void()> run) {
            panorama_.scheduler().after(delay, std::move(run));
        },
        navigation(),
        [this](const std::string& path) { files_.offer(path); },
        [this](const std::string& path) { files_.failed(path); });
    screens_.push(peaklistviews::visiblePeaks(std::move(model), panorama_.strings()));
}

void DesktopListScreens::openPeakDirectory() {
    if (!peakDirectory_)
        peakDirectory_ = std::make_unique<PeakDirectoryBridgeEngine>(
            panorama_.bridge(), [this] { panorama_.drainEngineCommands(); },
            [this] { panorama_.checkDataMigration(); });
    // The first callback starts a thread for the model's slow work, whose handle stays in
    // `background_` until the destructor joins it. The second brings tasks back to the scheduler.
    auto model = PeakDirectoryModel::create(
        *peakDirectory_, panorama_.strings(),
        [this](std::function<void()> work) { background_.emplace_back(std::move(work)); },
        [this](std::function<void()> task) { panorama_.scheduler().post(std::move(task)); },
        navigation());
    screens_.push(peaklistviews::peakDirectory(std::move(model), panorama_.strings()));
}

DemoModeContentFiles* DesktopListScreens::demoFiles() {
    if (!demoEngine_)
        demoEngine_ = std::make_unique<DemoModeBridgeEngine>(panorama_.bridge());
    // The server is read once, here. An empty one is logged but the object is still made and kept,
    // so a later change of the setting has no effect in this run.
    if (!demoFiles_) {
        const std::string server = contentServer(defaults_);
        if (server.empty())
            spdlog::error("app: no content server: \"content.serverurl\" must be an https "
                          "address (plain http only on loopback)");
        demoFiles_ = std::make_unique<DemoModeContentFiles>(
            *demoEngine_, server,
            DemoDownloads::programsDirectory(panorama_.paths().applicationSupport),
            (fs::path(panorama_.paths().documents) / "photos").string(),
            panorama_.strings().language(), curlHttpGet([this](std::function<void()> task) {
                panorama_.scheduler().post(std::move(task));
            }));
    }
    return demoFiles_.get();
}

void DesktopListScreens::openDemoList() {
    // Has to come before `*demoEngine_` is used: demoFiles() is what creates the engine.
    DemoModeContentFiles& files = *demoFiles();
    auto model = DemoModeListModel::create(*demoEngine_, files, [this] { screens_.pop(); });
    screens_.push(demoModeView(std::move(model), panorama_.strings()));
}

// `resume` is handed to the model and not called here; closing the pager pops its screen.
void DesktopListScreens::presentNews(std::function<void()> resume) {
    auto model = std::make_shared<NewsPagerModel>(defaults_, std::move(resume));
    screens_.push(newsPagerView(std::move(model), panorama_.strings(), [this] { screens_.pop(); }));
}
