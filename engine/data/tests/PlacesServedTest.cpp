// A person's own content tree, written by the tile builder from one .hgt
// file: a first start anywhere inside the data downloads its 3 x 3 areas
// from it, a place beyond the data is told there is none, and a tree built
// again with a higher tile version is what an update brings.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "ServedTransfers.h"
#include "TestSupport.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/Localization.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManager.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

using datatest::ServedTransfers;

struct Recorder : DownloadJob::Callback, DownloadController::Host {
    CommandQueue queue;
    DownloadController* controller = nullptr;
    int questions = 0;
    std::vector<std::string> messages;
    int finishedType = -1;
    int finishedRequests = -1;

    CommandQueue& commandQueue() override { return queue; }
    DownloadJob::Callback* activeCallback() override { return this; }
    void onDownloadQuestion(uint64_t) override {
        ++questions;
        controller->startDownload();
    }
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int type, int requests, std::shared_ptr<ViewPoint>) override {
        finishedType = type;
        finishedRequests = requests;
    }
    void onDownloadMessage(const std::string& text, bool) override { messages.push_back(text); }
    void onDownloadFailed(const std::string& text, bool canRetry) override {
        messages.push_back(text);
        retryable = canRetry;
    }
    bool retryable = false;
};

/// Data versions of the stored elevation tiles.
std::vector<int> storedVersions() {
    std::vector<int> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(TileInfo::containerPath(TileInfo::Dem).c_str(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT version FROM tiles", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        out.push_back(sqlite3_column_int(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

struct Place {
    const char* name;
    double latitude;
    double longitude;
    bool hasData;
};

class PlacesServedTest : public ::testing::TestWithParam<Place> {
protected:
    static void SetUpTestSuite() {
        const std::string shared = datatest::sharedData();
        const fs::path tool =
            fs::path(buildtree::binaryDir()) / "tools/tilebuild/orvanta-tilebuild";
        if (shared.empty() || !fs::exists(tool)) {
            return;
        }
        root_ = datatest::scratchDir("places-served-" + std::to_string(getpid()));
        // The whole file, as the README's own tree is built: versions 0
        // and, built again, 1.
        for (const char* version : {"0", "1"}) {
            const std::string command = tool.string() + " --out '" + root_ + "/tree" + version +
                                        "' --dem '" + shared + "/dem/N47E009.hgt' --peaks '" +
                                        shared + "/peaks/liechtenstein_peaks_osm_2013-08-03.csv'" +
                                        " --tile-version " + version + " > '" + root_ +
                                        "/build.log' 2>&1";
            if (std::system(command.c_str()) != 0) {
                ADD_FAILURE() << datatest::run("cat '" + root_ + "/build.log'");
                root_.clear();
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    void SetUp() override {
        if (root_.empty()) {
            ORVANTA_SKIP() << "the shared data or the tile builder is missing";
        }
        app_ = root_ + "/app-" + std::to_string(++apps_);
        fs::create_directories(app_ + "/ovtiles");
        AppPaths::set(app_, app_, app_);
        createLocalTilesIfMissing(TileInfo::Amenity);
        createLocalTilesIfMissing(TileInfo::Ovt);
        manager_ = std::make_shared<MercatorTileManagerOfflineApp>();
        manager_->prepare();
        controller_ = std::make_unique<DownloadController>(recorder_, false);
        recorder_.controller = controller_.get();
    }

    /// A first start's download at the place, from the tree of `version`:
    /// the 3 x 3 areas around it, every kind the program may keep.
    ServedTransfers firstStart(double latitude, double longitude, const char* version = "0") {
        const auto areas = MercatorTileManager::offlineAreasAround(LatLng(latitude, longitude), 1);
        const auto tiles = MercatorTileManagerOfflineApp::collectTilesForAreas(
            areas, {TileInfo::Dem, TileInfo::Met, TileInfo::Amenity, TileInfo::Ovt});
        controller_->addMercatorTileDownloadJob(
            manager_, {tiles.begin(), tiles.end()}, areas, &recorder_,
            std::make_shared<ViewPoint>("", 0, latitude, longitude), false);
        ServedTransfers transfers(root_ + "/tree" + version);
        transfers.drive(*controller_, recorder_.queue);
        return transfers;
    }

    int recordedAreas() { return static_cast<int>(manager_->offlineDataAreas()->all().size()); }

    static inline std::string root_;
    static inline int apps_ = 0;
    std::string app_;
    Recorder recorder_;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager_;
    std::unique_ptr<DownloadController> controller_;
};

}  // namespace

TEST_P(PlacesServedTest, FirstStartCompletesOrSaysThereIsNoData) {
    const Place place = GetParam();
    const ServedTransfers transfers = firstStart(place.latitude, place.longitude);
    int tileRequests = 0;
    for (const auto& request : transfers.requests) {
        // The tree has every archive a download inside the data asks for.
        if (place.hasData) {
            EXPECT_NE(request.status, 404) << request.path;
        }
        tileRequests += request.range != "0-255" && request.status == 206 ? 1 : 0;
    }
    EXPECT_FALSE(controller_->isDownloading());
    if (place.hasData) {
        EXPECT_TRUE(recorder_.messages.empty()) << recorder_.messages.front();
        EXPECT_EQ(recorder_.questions, 1);
        EXPECT_EQ(recorder_.finishedType, DownloadJob::Download);
        EXPECT_EQ(recordedAreas(), 9);
        EXPECT_GT(tileRequests, 0);
    } else {
        // Told at once, instead of a question and a download that fails:
        // the regions the server's status names leave the place out, and no
        // archive is asked for.
        EXPECT_EQ(recorder_.messages, std::vector{localizedString("download_nodata_here")});
        EXPECT_FALSE(recorder_.retryable);
        EXPECT_EQ(recorder_.questions, 0);
        EXPECT_EQ(recordedAreas(), 0);
        EXPECT_TRUE(transfers.requests.empty())
            << transfers.requests.size() << " requests, the first " << transfers.requests[0].path;
    }
}

// The status names the place among its regions, but the server refuses its
// elevation archives: that is the server's fault, told with its cause and a
// retry, never "no data"; once the archives are back the retry completes.
TEST_F(PlacesServedTest, ArchivesMissingInsideTheServedRegionsAreTheServersFault) {
    const LatLng vaduz(47.14, 9.52);
    const auto areas = MercatorTileManager::offlineAreasAround(vaduz, 1);
    const auto tiles = MercatorTileManagerOfflineApp::collectTilesForAreas(
        areas, {TileInfo::Dem, TileInfo::Met, TileInfo::Amenity, TileInfo::Ovt});
    controller_->addMercatorTileDownloadJob(manager_, {tiles.begin(), tiles.end()}, areas,
                                            &recorder_, std::make_shared<ViewPoint>("", 0, 47.14, 9.52),
                                            false);
    ServedTransfers missing(root_ + "/tree0");
    missing.replace = [](const std::string& path, const std::string&) -> std::optional<datatest::ServedAnswer> {
        if (path.find("/xdem/") != std::string::npos)
            return datatest::ServedAnswer{true, 404, "not found", {}};
        return std::nullopt;
    };
    missing.drive(*controller_, recorder_.queue);
    EXPECT_EQ(recorder_.messages, std::vector{localizedString("download_failed_notfound")});
    EXPECT_TRUE(recorder_.retryable);
    EXPECT_EQ(recorder_.questions, 0);
    EXPECT_EQ(recordedAreas(), 0);

    recorder_.messages.clear();
    ASSERT_TRUE(controller_->retryDownload());
    ServedTransfers back(root_ + "/tree0");
    back.drive(*controller_, recorder_.queue);
    EXPECT_TRUE(recorder_.messages.empty()) << recorder_.messages.front();
    EXPECT_EQ(recorder_.questions, 1);
    EXPECT_EQ(recordedAreas(), 9);
}

// N47E009.hgt spans 47 to 48 degrees north and 9 to 10 east.
INSTANTIATE_TEST_SUITE_P(
    AcrossTheData, PlacesServedTest,
    ::testing::Values(Place{"Middle", 47.5, 9.5, true}, Place{"Schruns", 47.08, 9.92, true},
                      Place{"NearTheSouthEdge", 47.01, 9.5, true},
                      Place{"NearTheNorthEdge", 47.99, 9.5, true},
                      Place{"NearTheWestEdge", 47.5, 9.01, true},
                      Place{"NearTheEastEdge", 47.5, 9.99, true},
                      Place{"NorthEastCorner", 47.99, 9.99, true},
                      Place{"BesideTheData", 47.5, 11.6, false},
                      Place{"FarFromTheData", 40.0, 20.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

using RebuiltTreeTest = PlacesServedTest;

TEST_F(RebuiltTreeTest, AnUpdateBringsTheTilesOfAHigherVersion) {
    firstStart(47.14, 9.52);
    ASSERT_EQ(recordedAreas(), 9);
    const auto before = storedVersions();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(std::count(before.begin(), before.end(), 0), static_cast<long>(before.size()));

    const auto areas = MercatorTileManager::offlineAreasAround(LatLng(47.14, 9.52), 1);
    const auto tiles = MercatorTileManagerOfflineApp::collectTilesForAreas(
        areas, {TileInfo::Dem, TileInfo::Met, TileInfo::Ovt});
    const auto update = [&](const char* version) {
        recorder_.finishedType = -1;
        controller_->addMercatorTileUpdateJob(manager_, {tiles.begin(), tiles.end()}, areas,
                                              &recorder_, nullptr, true);
        ServedTransfers transfers(root_ + "/tree" + version);
        transfers.drive(*controller_, recorder_.queue);
    };
    // The same tree: nothing to update.
    update("0");
    EXPECT_EQ(recorder_.finishedType, DownloadJob::Update);
    EXPECT_EQ(recorder_.finishedRequests, 0);
    // Built again with version 1: every tile comes again, at that version.
    update("1");
    EXPECT_TRUE(recorder_.messages.empty()) << recorder_.messages.front();
    EXPECT_EQ(recorder_.finishedType, DownloadJob::Update);
    EXPECT_GT(recorder_.finishedRequests, 0);
    const auto after = storedVersions();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), 1), static_cast<long>(after.size()));
    update("1");
    EXPECT_EQ(recorder_.finishedRequests, 0);
}
