// The guided first start end to end over the content tree that the tile
// tools build, served as the shell hands answers over: introduction, a GPS fix near Vaduz, the
// download question, the download of the 3 x 3 areas around the fix, and the
// live screen loading the viewpoint at the fix from the stored tiles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "base/BuildTree.h"
#include "controllers/FirstStartupController.h"
#include "controllers/tests/ControllerFixture.h"
#include "core/AppPaths.h"
#include "core/DebugSettings.h"
#include "data/DownloadController.h"
#include "data/DownloadControllerApp.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/tests/ServedContentTree.h"
#include "data/tests/ServedTransfers.h"
#include "testsupport/Skip.h"
#include "ui/dialogs/LocationDownloadDialog.h"
#include "ui/dialogs/StartupDialog.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiProgressPopup.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBinary = buildtree::binaryDir();
const LatLng kVaduz(47.14, 9.52);

/// Answers the screen's data check from the offline areas, as the
/// application's data loader does, and keeps where it was asked to prepare.
class StoreLoader : public controllertest::FakeDataLoader {
public:
    explicit StoreLoader(std::shared_ptr<MercatorTileManagerOffline> manager)
        : manager_(std::move(manager)) {}
    bool needsData(const LatLng& position) override {
        return manager_->isAreaMissing(ViewPoint(position, "", 0));
    }
    void prepare(const LatLng& position) override {
        FakeDataLoader::prepare(position);
        preparedAt.push_back(position);
    }
    std::vector<LatLng> preparedAt;

private:
    std::shared_ptr<MercatorTileManagerOffline> manager_;
};

/// The live screen's components with the real tile store, download
/// controller and first-start flow.
class StoreFactory : public controllertest::Factory {
public:
    StoreFactory() { loader = std::make_shared<StoreLoader>(manager); }
    std::shared_ptr<MercatorTileManagerOffline> createMercatorTileManager() override {
        return manager;
    }
    std::shared_ptr<DownloadControllerInterface> createDownloadController(Main& main,
                                                                          bool debug) override {
        auto downloads = std::make_shared<DownloadControllerApp>(main, debug);
        components->downloadController = downloads.get();
        return downloads;
    }
    std::shared_ptr<FirstStartupControllerInterface> createFirstStartupController(
        MainApp& app) override {
        auto first = std::make_shared<FirstStartupController>(app, components);
        components->firstStartup = first.get();
        return first;
    }
    std::shared_ptr<PopupControllerInterface> createPopupController(Main& main) override {
        auto popups = makePopupController(main, components);
        components->popups = popups.get();
        return popups;
    }
    std::shared_ptr<MercatorTileManagerOfflineApp> manager =
        std::make_shared<MercatorTileManagerOfflineApp>();
};

class FirstStartDownloadTest : public controllertest::ControllerTest {
protected:
    static void SetUpTestSuite() {
        root_ = kBinary / ("first-start-test-" + std::to_string(getpid()));
        served_ = datatest::servedContentTree(root_, kVaduz);
    }
    static void TearDownTestSuite() {
        if (!root_.empty())
            fs::remove_all(root_);
    }

    void SetUp() override {
        if (served_.empty())
            ORVANTA_SKIP() << "the shared data or the content tree is missing";
        const fs::path app = root_ / "app";
        fs::remove_all(app);
        fs::create_directories(app);
        AppPaths::set(app.string(), app.string(), app.string());
        DebugSettings::mapTileSource = MapTileSource::None;
        for (const char* key : {"next", "cancel", "download_data", "download_failed_title",
                            "download_failed_unreachable", "retry", "close"})
            localizationRegister(key, std::string("T:") + key);
        ControllerTest::SetUp();
        factory_->manager->prepare();
        app_->startsDownload = false;
    }

    std::shared_ptr<controllertest::Factory> makeFactory() override {
        factory_ = std::make_shared<StoreFactory>();
        return factory_;
    }

    /// The shell's side: every "download handletasks" served until nothing
    /// is open; the other commands are returned in order.
    std::vector<std::string> driveShell(
        const std::function<void()>& eachAnswer = {},
        datatest::ServedTransfers::Server server = datatest::ServedTransfers::Server::Ready) {
        auto* downloads = dynamic_cast<DownloadController*>(app_->ensureDownloadController().get());
        EXPECT_NE(downloads, nullptr);
        if (downloads == nullptr)
            return {};
        datatest::ServedTransfers http(served_);
        http.eachAnswer = eachAnswer;
        http.server = server;
        return http.drive(*downloads, app_->commandQueue());
    }

    static inline fs::path root_;
    static inline fs::path served_;
    std::shared_ptr<StoreFactory> factory_;
};

TEST_F(FirstStartDownloadTest, IntroLocateAskDownloadAndLoadTheViewpoint) {
    auto* first = dynamic_cast<FirstStartupController*>(app_->firstStartupController());
    ASSERT_NE(first, nullptr);
    const ViewPoint fixPlace(kVaduz, "", 0);
    const MercatorTile demTile = MercatorTile::fromLatLng(kVaduz, 11);
    ASSERT_TRUE(factory_->manager->isAreaMissing(fixPlace));
    ASSERT_FALSE(factory_->manager->localTilesWriter(TileInfo::Dem)->exists(demTile));

    // The introduction on the live screen; its "next" brings the location
    // dialog, and GPS starts 1.5 s later.
    first->start();
    ASSERT_NE(first->startupDialog(), nullptr);
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{first->startupDialog()});
    ASSERT_TRUE(clickDialogButton("T:next"));
    const auto locationDialog = first->locationDialog();
    ASSERT_NE(locationDialog, nullptr);
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{locationDialog});
    first->update(1.6);
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"locationmanager start"});

    // A fixed fix through the location controller, judged once more than
    // five seconds have passed.
    first->update(4.0);
    auto* location = dynamic_cast<LocationController*>(app_->locationController());
    ASSERT_NE(location, nullptr);
    location->updateLocation(kVaduz.latitude, kVaduz.longitude, 30.0f, 500.0f, 10.0f);
    ASSERT_NE(first->position(), nullptr);
    first->update(1.01);

    // The job sizes the download against the server, then asks; the
    // location step's dialog is not left behind the question.
    EXPECT_EQ(driveShell(), std::vector<std::string>{"locationmanager stop"});
    ASSERT_EQ(openDialogs().size(), 1u);
    EXPECT_NE(openDialogs().front(), locationDialog);
    ASSERT_TRUE(clickDialogButton(localizedString("yes")));
    EXPECT_EQ(locationDialog->state(), LocationDownloadDialog::Downloading);
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{locationDialog})
        << "the progress is back once the download runs";
    // The download's progress reaches the dialog through the pop-up
    // controller: the dialog's bar, not the screen's pop-up.
    std::vector<float> fractions;
    std::string lastText;
    driveShell([&] {
        fractions.push_back(locationDialog->progressBar->target);
        lastText = locationDialog->text->text;
    });
    ASSERT_FALSE(fractions.empty());
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f) << "the bar ends full";
    EXPECT_EQ(lastText.rfind("T:download_data\n", 0), 0u) << lastText;
    EXPECT_NE(lastText.find("(100%)"), std::string::npos) << lastText;
    EXPECT_FLOAT_EQ(live_->liveView().progressPopup->fade.to(), 0.0f);

    // Finished: the dialogs are gone, the areas are recorded with the
    // elevation at the fix, and the live screen loaded the fix without
    // asking for data again.
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(first->locationDialog(), nullptr);
    EXPECT_TRUE(openDialogs().empty()) << "the location dialog is closing";
    EXPECT_EQ(factory_->manager->offlineDataAreas()->all().size(), 9u);
    EXPECT_FALSE(factory_->manager->isAreaMissing(fixPlace));
    EXPECT_TRUE(factory_->manager->localTilesWriter(TileInfo::Dem)->exists(demTile));
    const auto target = live_->journeyTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_NEAR(target->latitude(), kVaduz.latitude, 1e-9);
    EXPECT_NEAR(target->longitude(), kVaduz.longitude, 1e-9);
    EXPECT_EQ(target->source(), ViewPointSource::GPS);
    EXPECT_EQ(app_->downloadChecks, 0) << "the recorded areas satisfy the screen's data check";
    const auto& prepared = static_cast<StoreLoader&>(loader()).preparedAt;
    ASSERT_FALSE(prepared.empty());
    EXPECT_NEAR(prepared.back().latitude, kVaduz.latitude, 1e-9);
}

// A place picked on the map or a link before anything is installed: the
// screen's question is the first start's, not one about new or more data;
// once areas are installed, it asks for more.
TEST_F(FirstStartDownloadTest, TheScreensQuestionBeforeAnyDataIsTheFirstStarts) {
    for (const char* key : {"download_installdata", "download_activity_title",
                            "download_activity_download_files_question",
                            "download_activity_downloadmoredata_question"})
        localizationRegister(key, std::string("T:") + key);
    const auto asks = [this](const char* title, const char* question) {
        live_->onDownloadQuestion(2048000);
        const std::string alert = "alert " + localizedString(title) + "|" +
                                  localizedString(question) + " (2.0MB)|";
        return !dialogs_->lines.empty() && dialogs_->lines.back().rfind(alert, 0) == 0;
    };
    EXPECT_TRUE(asks("download_installdata", "download_activity_download_files_question"))
        << dialogs_->lines.back();
    factory_->manager->addOfflineAreas(MercatorTileManager::offlineAreasAround(kVaduz, 0));
    EXPECT_TRUE(asks("download_activity_title", "download_activity_downloadmoredata_question"))
        << dialogs_->lines.back();
}

// Update with no area installed says there is nothing to update, never
// that the data is up to date; with areas installed and nothing new, it is.
TEST_F(FirstStartDownloadTest, AnUpdateWithNothingInstalledSaysSo) {
    for (const char* key : {"download_activity_datauptodate", "download_activity_nothinginstalled"})
        localizationRegister(key, std::string("T:") + key);
    live_->onDownloadFinished(DownloadJob::Update, 0, nullptr);
    ASSERT_FALSE(dialogs_->lines.empty());
    EXPECT_EQ(dialogs_->lines.back(), "message T:download_activity_nothinginstalled 6.0");
    factory_->manager->addOfflineAreas(MercatorTileManager::offlineAreasAround(kVaduz, 0));
    live_->onDownloadFinished(DownloadJob::Update, 0, nullptr);
    EXPECT_EQ(dialogs_->lines.back(), "message T:download_activity_datauptodate 2.5");
}

// The server goes away after "yes": the progress closes, the cause is said
// with a retry offered, and the retry (the server back) completes the areas
// and shows the place.
TEST_F(FirstStartDownloadTest, FailedDownloadClosesItsProgressAndRetryCompletes) {
    using Server = datatest::ServedTransfers::Server;
    auto* first = dynamic_cast<FirstStartupController*>(app_->firstStartupController());
    ASSERT_NE(first, nullptr);
    first->start();
    ASSERT_TRUE(clickDialogButton("T:next"));
    const auto locationDialog = first->locationDialog();
    ASSERT_NE(locationDialog, nullptr);
    first->update(5.6);
    auto* location = dynamic_cast<LocationController*>(app_->locationController());
    ASSERT_NE(location, nullptr);
    location->updateLocation(kVaduz.latitude, kVaduz.longitude, 30.0f, 500.0f, 10.0f);
    first->update(1.01);
    driveShell();
    ASSERT_TRUE(clickDialogButton(localizedString("yes")));
    int answers = 0;
    driveShell([&] { ++answers; }, Server::Down);
    EXPECT_EQ(answers, 0);

    // The progress is closed; the alert names the cause and offers a retry.
    EXPECT_FALSE(first->isActive());
    EXPECT_FLOAT_EQ(locationDialog->fade.to(), 0.0f);
    EXPECT_FLOAT_EQ(live_->liveView().progressPopup->fade.to(), 0.0f);
    const auto open = openDialogs();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front()->text->text, "T:download_failed_unreachable");
    EXPECT_EQ(factory_->manager->offlineDataAreas()->all().size(), 0u);

    ASSERT_TRUE(clickDialogButton("T:retry"));
    EXPECT_TRUE(openDialogs().empty());
    std::vector<float> fractions;
    driveShell([&] { fractions.push_back(live_->liveView().progressPopup->bar->target); });
    ASSERT_FALSE(fractions.empty()) << "the retry shows its progress on the screen";
    EXPECT_EQ(factory_->manager->offlineDataAreas()->all().size(), 9u);
    // The bar catches up with its last step, then the progress hides.
    for (int i = 0; i < 3; ++i)
        live_->liveView().update(0.25);
    EXPECT_FLOAT_EQ(live_->liveView().progressPopup->fade.to(), 0.0f);
    const auto target = live_->journeyTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_NEAR(target->latitude(), kVaduz.latitude, 1e-9);
}

}  // namespace
