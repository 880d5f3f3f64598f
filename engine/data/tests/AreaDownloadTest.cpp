// Area downloads end to end on the engine's side: the download jobs against
// the content tree that the tile tools build from the shared data, served
// as the shell's HTTP side hands the answers over (ServedTransfers), by a
// server that works and by ones that fail in each way a real one does.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "ServedTransfers.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/LatLng.h"
#include "core/Localization.h"
#include "data/DownloadController.h"
#include "data/DownloadFailure.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManager.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/MercatorTileUpdateJob.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

using datatest::ServedAnswer;
using datatest::ServedTransfers;

/// A server of the failure cases: which batches it accepts, and its answer
/// to a task in place of the content tree's.
struct ServerCase {
    ServedTransfers::Server server = ServedTransfers::Server::Ready;
    bool truncated = false;  // the elevation archive lost its second half
    std::function<std::optional<ServedAnswer>(const std::string&, const std::string&)> replace;
};

/// The bytes a range text ("first-last") asks for.
std::size_t rangeLength(const std::string& range) {
    const auto dash = range.find('-');
    return std::stoull(range.substr(dash + 1)) - std::stoull(range.substr(0, dash)) + 1;
}

bool isArchive(const std::string& path) { return path.ends_with(".ovtiles"); }

/// nginx's page for a redirect, which the shell hands over unfollowed.
const std::string kRedirectPage =
    "<html>\r\n<head><title>302 Found</title></head>\r\n<body>\r\n"
    "<center><h1>302 Found</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";

std::map<std::string, ServerCase> serverCases() {
    using S = ServedTransfers::Server;
    const auto archives = [](ServedAnswer answer) {
        return [answer](const std::string& path, const std::string&) {
            return isArchive(path) ? std::optional(answer) : std::nullopt;
        };
    };
    return {
        {"good", {}},
        {"down", {S::Down, false, {}}},
        {"notready", {S::NotReady, false, {}}},
        {"stalled", {S::Stalled, false, {}}},
        {"e404", {S::Ready, false, archives({true, 404, "not found", {}})}},
        // A tree built without vector tiles: no map archive anywhere.
        {"nomap", {S::Ready, false, [](const std::string& path, const std::string&) {
             return path.find("/ovt/") != std::string::npos
                        ? std::optional(ServedAnswer{true, 404, "not found", {}})
                        : std::nullopt;
         }}},
        {"e302", {S::Ready, false, archives({true, 302, kRedirectPage, {}})}},
        {"e400", {S::Ready, false, archives({true, 400, std::string(256, 'x'), {}})}},
        {"trunc", {S::Ready, true, {}}},
        // The whole archive instead of the range.
        {"norange", {S::Ready, false, [](const std::string& path, const std::string& range) {
             return range.empty() ? std::nullopt
                                  : std::optional(ServedAnswer::failed(
                                        CURLE_WRITE_ERROR, "answer longer than the bytes asked for of " + path));
         }}},
        // Only the headers come; every later connection is dropped.
        {"midfail", {S::Ready, false, [](const std::string&, const std::string& range) {
             return range == "0-255" ? std::nullopt
                                     : std::optional(ServedAnswer::failed(
                                           CURLE_GOT_NOTHING, "Server returned nothing (no headers, no data)"));
         }}},
        // The headers come; every later range stalls until curl gives up.
        {"tilestall", {S::Ready, false, [](const std::string&, const std::string& range) {
             return range == "0-255" || range.empty()
                        ? std::nullopt
                        : std::optional(ServedAnswer::failed(
                              CURLE_OPERATION_TIMEDOUT,
                              "Operation too slow. Less than 1 bytes/sec transferred the last "
                              "60 seconds"));
         }}},
    };
}

struct Recorder : DownloadJob::Callback, DownloadController::Host {
    CommandQueue queue;
    DownloadController* controller = nullptr;
    bool consent = true;
    std::vector<uint64_t> questions;
    std::vector<std::string> unknownSizes;
    std::vector<float> fractions;
    std::vector<std::pair<std::string, bool>> messages;
    /// The failures told, with whether a retry was offered.
    std::vector<std::pair<std::string, bool>> failures;
    int finishedType = -1;
    int finishedRequests = -1;

    CommandQueue& commandQueue() override { return queue; }
    DownloadJob::Callback* activeCallback() override { return this; }
    void onDownloadQuestion(uint64_t bytes) override {
        questions.push_back(bytes);
        if (consent && controller != nullptr) {
            controller->startDownload();
        }
    }
    void onDownloadQuestionSizeUnknown(const std::string& reason) override {
        unknownSizes.push_back(reason);
        if (consent && controller != nullptr) {
            controller->startDownload();
        }
    }
    void onDownloadProgress(uint64_t, uint64_t, float fraction) override {
        fractions.push_back(fraction);
    }
    void onDownloadFinished(int type, int requests, std::shared_ptr<ViewPoint>) override {
        finishedType = type;
        finishedRequests = requests;
    }
    void onDownloadMessage(const std::string& text, bool isError) override {
        messages.emplace_back(text, isError);
    }
    void onDownloadFailed(const std::string& text, bool canRetry) override {
        failures.emplace_back(text, canRetry);
        onDownloadMessage(text, true);
    }
};

/// Blob of a tile in a container, empty when absent.
std::vector<uint8_t> storedBlob(const std::string& container, const MercatorTile& tile) {
    std::vector<uint8_t> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM tiles WHERE z=? AND x=? AND y=?", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, tile.z());
    sqlite3_bind_int(st, 2, tile.x());
    sqlite3_bind_int(st, 3, tile.y());
    if (sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
        out.assign(p, p + sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

int tileRows(const std::string& container) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM tiles", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        n = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

const fs::path kBinary = buildtree::binaryDir();

class AreaDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(kBinary / "content/status.json") || !fs::exists(buildtree::sharedDir())) {
            return;
        }
        root_ = kBinary / ("area-download-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        // A copy of the tree whose elevation archive lost its second half.
        const fs::path truncated = root_ / "truncated";
        fs::create_directories(truncated);
        fs::copy(kBinary / "content", truncated, fs::copy_options::recursive);
        const fs::path dem = truncated / "app/earth/xdem/v11/6_33_22.ovtiles";
        fs::resize_file(dem, fs::file_size(dem) / 2);
    }
    static void TearDownTestSuite() {
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    void SetUp() override {
        if (root_.empty()) {
            ORVANTA_SKIP() << "the shared data or the content tree is missing";
        }
        app_ =
            root_ /
            ("app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(app_);
        fs::create_directories(app_ / "ovtiles");
        AppPaths::set(app_.string(), app_.string(), app_.string());
        // The map kind too, whatever the map source: the jobs get its tiles.
        createLocalTilesIfMissing(TileInfo::Ovt);
        manager_ = std::make_shared<MercatorTileManagerOfflineApp>();
        manager_->prepare();
        controller_ = std::make_unique<DownloadController>(recorder_, false);
        recorder_.controller = controller_.get();
    }

    /// The 3 x 3 zoom-8 areas around Vaduz and their tiles: elevation of
    /// zooms 8 to 11, metadata of zoom 8, map tiles of zooms 8 to 12.
    static std::vector<OfflineDataArea> areas() {
        return MercatorTileManager::offlineAreasAround(LatLng(47.14, 9.52), 1);
    }
    static DownloadController::TileMap tilesOf(const std::vector<OfflineDataArea>& areas) {
        DownloadController::TileMap tiles;
        for (const auto& area : areas) {
            for (int z = 8; z <= 12; ++z) {
                for (const auto& t : area.tile.descendantsAtZoom(z)) {
                    if (z <= 11) {
                        tiles[TileInfo::Dem].push_back(t);
                    }
                    tiles[TileInfo::Ovt].push_back(t);
                }
            }
            tiles[TileInfo::Met].push_back(area.tile);
        }
        return tiles;
    }

    /// The shell's side for the server of `location` (see `serverCases`).
    static ServedTransfers server(const std::string& location) {
        const ServerCase served = serverCases().at(location);
        ServedTransfers transfers(served.truncated ? root_ / "truncated" : kBinary / "content");
        transfers.server = served.server;
        transfers.replace = served.replace;
        return transfers;
    }

    /// Runs the shell's side until nothing is open, keeping the failed
    /// transfers' messages.
    void drive(ServedTransfers& transfers) {
        transfers.drive(*controller_, recorder_.queue);
        failures_.insert(failures_.end(), transfers.failures.begin(), transfers.failures.end());
        transfers.failures.clear();
        EXPECT_TRUE(transfers.badRanges.empty()) << transfers.badRanges.front();
    }

    ServedTransfers download(const std::string& location) {
        ServedTransfers transfers = server(location);
        const auto list = areas();
        controller_->addMercatorTileDownloadJob(manager_, tilesOf(list), list, &recorder_, nullptr,
                                                false);
        drive(transfers);
        return transfers;
    }

    /// The update of legacy data to the tiles of the areas, from the server
    /// at `location`, driven to its end.
    void migrate(const std::string& location) {
        ServedTransfers transfers = server(location);
        const auto list = areas();
        controller_->addMercatorTileMigrateJob(manager_, tilesOf(list), list, &recorder_, nullptr,
                                               true);
        drive(transfers);
    }

    int recordedAreas() { return static_cast<int>(manager_->offlineDataAreas()->all().size()); }
    bool hasMessage() const { return !recorder_.messages.empty(); }

    static inline fs::path root_;
    fs::path app_;
    Recorder recorder_;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager_;
    std::unique_ptr<DownloadController> controller_;
    std::vector<std::string> failures_;
};

TEST_F(AreaDownloadTest, AreaDownloadGoesThroughAllPhases) {
    const ServedTransfers transfers = download("good");
    ASSERT_TRUE(recorder_.messages.empty()) << recorder_.messages.front().first;
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(recorder_.finishedType, 1);
    EXPECT_GT(recorder_.finishedRequests, 0);
    ASSERT_EQ(recorder_.questions.size(), 1u);
    EXPECT_FALSE(controller_->isDownloading());

    // Every stored tile equals the one the tile builder put into the local
    // stores directly, coordinates and version included.
    const fs::path stores = kBinary / "content-stores/ovtiles";
    int compared = 0;
    for (const auto& [kind, tiles] : tilesOf(areas())) {
        const std::string ours = TileInfo::containerPath(kind);
        const std::string theirs = (stores / fs::path(ours).filename()).string();
        int expected = 0;
        for (const auto& tile : tiles) {
            const auto reference = storedBlob(theirs, tile);
            const auto blob = storedBlob(ours, tile);
            EXPECT_EQ(blob, reference) << TileInfo::typeName(kind) << " " << tile.toString("/");
            expected += reference.empty() ? 0 : 1;
            compared += reference.empty() ? 0 : 1;
        }
        EXPECT_EQ(tileRows(ours), expected) << TileInfo::typeName(kind);
    }
    EXPECT_GT(compared, 30);
    EXPECT_EQ(recordedAreas(), 9);

    // Every range is whole (never a zero-length "N-(N-1)" one, which `drive`
    // checks) and lies within its archive: answered whole with 206.
    int headers = 0;
    for (const auto& request : transfers.requests) {
        if (request.range.empty()) {
            continue;
        }
        EXPECT_EQ(request.status, 206) << request.path << " " << request.range;
        EXPECT_EQ(request.bytes, rangeLength(request.range)) << request.path << " " << request.range;
        headers += request.range == "0-255" ? 1 : 0;
    }
    EXPECT_GE(headers, 3);
    // Every byte announced by the question arrived, and no other tile bytes.
    const auto* job = dynamic_cast<MercatorTileDownloadJob*>(controller_->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_GE(recorder_.questions[0], 1u);
    EXPECT_EQ(job->receivedBytes(), recorder_.questions[0]);

    // Progress: headers up to 0.05, leaves up to 0.1, tiles up to 1.
    ASSERT_FALSE(recorder_.fractions.empty());
    EXPECT_FLOAT_EQ(recorder_.fractions.front(), 0.0f);
    EXPECT_TRUE(std::is_sorted(recorder_.fractions.begin(), recorder_.fractions.end()));
    EXPECT_LE(recorder_.fractions.back(), 1.0f);
    EXPECT_TRUE(std::any_of(recorder_.fractions.begin(), recorder_.fractions.end(),
                            [](float f) { return f > 0.1f; }));
}

TEST_F(AreaDownloadTest, EverythingStoredAlreadyLoadsNothing) {
    download("good");
    recorder_ = Recorder{};
    recorder_.controller = controller_.get();
    download("good");
    // Only the directories are read again (for the tiles the archives lack).
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 1);
    EXPECT_EQ(recorder_.finishedRequests, 0);
    const auto* job = dynamic_cast<MercatorTileDownloadJob*>(controller_->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->receivedBytes(), 0u);
}

// Where the server holds no map the areas install without one: the map is
// kept where there is one, it is not what makes an area complete.
TEST_F(AreaDownloadTest, AreasWithoutAMapOnTheServerInstallWithoutOne) {
    download("nomap");
    ASSERT_TRUE(recorder_.messages.empty()) << recorder_.messages.front().first;
    EXPECT_EQ(recorder_.finishedType, 1);
    EXPECT_EQ(recordedAreas(), 9);
    EXPECT_EQ(tileRows(TileInfo::containerPath(TileInfo::Ovt)), 0);
    EXPECT_GT(tileRows(TileInfo::containerPath(TileInfo::Dem)), 0);
    EXPECT_GT(tileRows(TileInfo::containerPath(TileInfo::Met)), 0);
}

TEST_F(AreaDownloadTest, ASizeTheServerRefusedIsUnknownWithTheReason) {
    // A refused archive counted as nothing: the question named the size of
    // the rest, 407 bytes for a server that answered 404, and no size after
    // a redirect.
    for (const char* location : {"e404", "e302"}) {
        recorder_ = Recorder{};
        recorder_.controller = controller_.get();
        recorder_.consent = false;
        download(location);
        EXPECT_TRUE(recorder_.questions.empty()) << location << ": " << recorder_.questions[0];
        ASSERT_EQ(recorder_.unknownSizes.size(), 1u) << location;
        const std::string status = std::string(location).substr(1);
        EXPECT_EQ(recorder_.unknownSizes[0].rfind(status + " /app/earth/", 0), 0u)
            << recorder_.unknownSizes[0];
        EXPECT_NE(recorder_.unknownSizes[0].find(".ovtiles (+"), std::string::npos)
            << recorder_.unknownSizes[0];
    }
}

struct FailureCase {
    const char* name;
    const char* location;  // of `serverCases`
    bool anyTileStored;
};

class AreaDownloadFailureTest : public AreaDownloadTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AreaDownloadFailureTest, UserIsToldAndNothingWrongIsKept) {
    download(GetParam().location);
    EXPECT_TRUE(hasMessage());
    EXPECT_FALSE(controller_->isDownloading());
    EXPECT_EQ(recordedAreas(), 0);
    EXPECT_FALSE(controller_->hasDownloadTasks());
    if (!GetParam().anyTileStored) {
        for (auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Ovt}) {
            EXPECT_EQ(tileRows(TileInfo::containerPath(kind)), 0) << TileInfo::typeName(kind);
        }
    }
    // Whatever was stored is a correct tile.
    const fs::path stores = kBinary / "content-stores/ovtiles";
    for (const auto& [kind, tiles] : tilesOf(areas())) {
        const std::string ours = TileInfo::containerPath(kind);
        const std::string theirs = (stores / fs::path(ours).filename()).string();
        for (const auto& tile : tiles) {
            const auto blob = storedBlob(ours, tile);
            if (!blob.empty()) {
                EXPECT_EQ(blob, storedBlob(theirs, tile)) << tile.toString("/");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Server, AreaDownloadFailureTest,
    ::testing::Values(FailureCase{"ServerDown", "down", false},
                      FailureCase{"NoneReady", "notready", false},
                      FailureCase{"Archive404", "e404", false},
                      FailureCase{"Redirect", "e302", false},
                      FailureCase{"BadRequestPageOfHeaderLength", "e400", false},
                      FailureCase{"TruncatedArchive", "trunc", true},
                      FailureCase{"RangeIgnored", "norange", false},
                      FailureCase{"ConnectionDroppedMidway", "midfail", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A tile folder that could not be made (a file in its place, a read-only
// parent) is told as such; once it can be made, Retry makes the stores and
// completes the areas. The retry once found no store, as they are made only
// at the start, and failed again until the program was restarted.
TEST_F(AreaDownloadTest, RetryMakesTheStoresThatCouldNotBeMadeBefore) {
    localizationRegister(failureMessageKey(DownloadFailure::StoreFailed), "T:store");
    fs::remove_all(app_ / "ovtiles");
    std::ofstream(app_ / "ovtiles") << "in the way";
    manager_ = std::make_shared<MercatorTileManagerOfflineApp>();
    EXPECT_ANY_THROW(manager_->prepare());
    download("good");
    ASSERT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(recorder_.failures[0], (std::pair<std::string, bool>{"T:store", true}));
    ASSERT_TRUE(controller_->canRetry());

    fs::remove(app_ / "ovtiles");
    ServedTransfers good = server("good");
    ASSERT_TRUE(controller_->retryDownload());
    drive(good);
    EXPECT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(recorder_.finishedType, 1);
    EXPECT_EQ(recordedAreas(), 9);
}

struct CauseCase {
    const char* location;  // of `serverCases`
    DownloadFailure cause;
    bool askedAgain;  // the failure came before the question was answered
};

class AreaDownloadCauseTest : public AreaDownloadTest,
                              public ::testing::WithParamInterface<CauseCase> {};

// Each failure is told once, by its cause, to the job's caller with a retry
// offered; the retry against a server that works again completes the areas.
TEST_P(AreaDownloadCauseTest, FailureSaysItsCauseAndRetryCompletes) {
    for (const DownloadFailure cause :
         {DownloadFailure::Unreachable, DownloadFailure::NotFound, DownloadFailure::NotReady,
          DownloadFailure::DiskFull, DownloadFailure::TimeOut, DownloadFailure::Other})
        localizationRegister(failureMessageKey(cause),
                             std::string("T:") + failureMessageKey(cause));
    download(GetParam().location);
    ASSERT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(recorder_.failures[0].first,
              std::string("T:") + failureMessageKey(GetParam().cause));
    EXPECT_TRUE(recorder_.failures[0].second);
    EXPECT_EQ(recorder_.messages.size(), 1u) << "told once, by the job's caller";
    EXPECT_EQ(recordedAreas(), 0);
    EXPECT_FALSE(controller_->isDownloading());
    ASSERT_TRUE(controller_->canRetry());

    const auto questions = recorder_.questions.size();
    ServedTransfers good = server("good");
    ASSERT_TRUE(controller_->retryDownload());
    drive(good);
    EXPECT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(recorder_.finishedType, 1);
    EXPECT_GT(recorder_.finishedRequests, 0);
    EXPECT_EQ(recordedAreas(), 9);
    EXPECT_FALSE(controller_->canRetry()) << "nothing failed any more";
    EXPECT_FALSE(controller_->retryDownload());
    // Agreed to before the failure: the retry does not ask again.
    EXPECT_EQ(recorder_.questions.size() - questions, GetParam().askedAgain ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Server, AreaDownloadCauseTest,
    ::testing::Values(CauseCase{"down", DownloadFailure::Unreachable, true},
                      CauseCase{"notready", DownloadFailure::NotReady, true},
                      CauseCase{"stalled", DownloadFailure::TimeOut, true},
                      CauseCase{"e404", DownloadFailure::NotFound, false},
                      CauseCase{"tilestall", DownloadFailure::TimeOut, true},
                      CauseCase{"midfail", DownloadFailure::Other, true}),
    [](const auto& info) { return std::string(info.param.location); });

/// Sets the stored version of a tile (as an older copy would have it).
void setStoredVersion(TileInfo::Type kind, const MercatorTile& tile, int fileVersion, int version) {
    sqlite3* db = nullptr;
    sqlite3_open(TileInfo::containerPath(kind).c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE tiles SET file_version=?, version=? WHERE z=? AND x=? AND y=?",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, fileVersion);
    sqlite3_bind_int(st, 2, version);
    sqlite3_bind_int(st, 3, tile.z());
    sqlite3_bind_int(st, 4, tile.x());
    sqlite3_bind_int(st, 5, tile.y());
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

using AreaUpdateTest = AreaDownloadTest;

}  // namespace

TEST_F(AreaUpdateTest, UpdateFetchesOnlyOutdatedTilesAndReportsUpToDate) {
    download("good");
    ASSERT_EQ(recordedAreas(), 9);
    ServedTransfers http = server("good");
    const auto list = areas();

    // All current: no tile request, finished as an update with 0 requests.
    recorder_ = Recorder{};
    recorder_.controller = controller_.get();
    controller_->addMercatorTileUpdateJob(manager_, tilesOf(list), list, &recorder_, nullptr, true);
    drive(http);
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 2);
    EXPECT_EQ(recorder_.finishedRequests, 0);

    // One stored elevation tile made older: exactly it comes back, current.
    MercatorTile older;
    const auto wanted = tilesOf(list);
    for (const auto& tile : wanted.at(TileInfo::Dem)) {
        if (!storedBlob(TileInfo::containerPath(TileInfo::Dem), tile).empty()) {
            older = tile;
            break;
        }
    }
    ASSERT_GE(older.z(), 8);
    const auto before = storedBlob(TileInfo::containerPath(TileInfo::Dem), older);
    setStoredVersion(TileInfo::Dem, older, 10, 0);
    recorder_ = Recorder{};
    recorder_.controller = controller_.get();
    controller_->addMercatorTileUpdateJob(manager_, tilesOf(list), list, &recorder_, nullptr, true);
    const int rowsBefore = tileRows(TileInfo::containerPath(TileInfo::Dem));
    drive(http);
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 2);
    EXPECT_EQ(recorder_.finishedRequests, 1);
    auto* writer = manager_->localTilesWriter(TileInfo::Dem).get();
    EXPECT_EQ(writer->version(older).fileVersion, 11);
    EXPECT_EQ(storedBlob(TileInfo::containerPath(TileInfo::Dem), older), before);
    EXPECT_EQ(tileRows(TileInfo::containerPath(TileInfo::Dem)), rowsBefore);
}

TEST_F(AreaUpdateTest, MigrationRemovesLegacyFoldersOnlyAfterItsTilesAreStored) {
    const std::string met = LegacyTileInfo::directory(TileInfo::Met);
    const std::string dem = LegacyTileInfo::directory(TileInfo::Dem);
    const std::string amenity = LegacyTileInfo::directory(TileInfo::Amenity);
    for (const auto& dir : {met, dem, amenity}) {
        fs::create_directories(dir);
        std::ofstream(dir + "map.png") << "marker";
    }
    EXPECT_TRUE(shouldMigrateData());

    // A transfer that fails half-way: the legacy data stays.
    migrate("midfail");
    EXPECT_FALSE(recorder_.messages.empty());
    EXPECT_TRUE(fs::exists(met + "map.png"));
    EXPECT_TRUE(fs::exists(dem + "map.png"));
    EXPECT_TRUE(shouldMigrateData());
    recorder_ = Recorder{};
    recorder_.controller = controller_.get();
    migrate("good");
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 3);
    EXPECT_FALSE(fs::exists(met));
    EXPECT_FALSE(fs::exists(dem));
    // The elevation files' parent ("tiles/dem") goes with them: nothing of
    // the legacy folders is left but the amenities'.
    EXPECT_FALSE(fs::exists(fs::path(dem).parent_path().parent_path()));
    EXPECT_TRUE(fs::exists(amenity + "map.png"));
    EXPECT_FALSE(shouldMigrateData());
    EXPECT_GT(tileRows(TileInfo::containerPath(TileInfo::Dem)), 0);
    EXPECT_EQ(recordedAreas(), 9);
}

TEST_F(AreaUpdateTest, MigrationLeavesNoEmptyTilesFolder) {
    // Only the elevation and metadata folders: once they are gone, their
    // emptied "tiles" folder goes too; the application folder stays.
    const std::string met = LegacyTileInfo::directory(TileInfo::Met);
    const std::string dem = LegacyTileInfo::directory(TileInfo::Dem);
    for (const auto& dir : {met, dem}) {
        fs::create_directories(dir);
        std::ofstream(dir + "map.png") << "marker";
    }
    const fs::path tiles = fs::path(met).parent_path().parent_path();
    ASSERT_EQ(tiles.filename(), "tiles");
    migrate("good");
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 3);
    EXPECT_FALSE(fs::exists(tiles));
    EXPECT_TRUE(fs::exists(tiles.parent_path()));
    EXPECT_FALSE(shouldMigrateData());
}
