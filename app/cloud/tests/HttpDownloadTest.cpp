// End-to-end download tests: the engine's download jobs and the HTTP
// controller against a real nginx on a loopback port, serving the content
// tree that the tile tools build from the shared data.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "NginxServer.h"
#include "ShellDriver.h"
#include "cloud/HttpDownloadController.h"
#include "EngineDownloads.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/LatLng.h"
#include "data/DownloadController.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManager.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/MercatorTileUpdateJob.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"

namespace fs = std::filesystem;

namespace {

/// The server's locations: the content tree as it is (/good/ throttled so
/// that tile transfers last long enough for the access log to show how many
/// ran at once), with a truncated archive, without ranges, failing in the
/// middle, and answering the archives with errors and redirects.
std::string serverLocations(const fs::path& content, const fs::path& truncated) {
    const std::string c = content.string();
    const std::string t = truncated.string();
    // This body has 256 bytes, as many as the header range bytes=0-255 asks for. A client that
    // checked only the length of an answer would take it for an archive header, so the e400 case
    // needs the status code to be looked at as well.
    const std::string page(256, 'x');
    std::ostringstream out;
    // nginx tries exact locations first, then regular expressions, then plain prefixes. That is
    // why /e404/, /e302/ and /e400/ still serve status.json from the tree while their .ovtiles
    // requests get the error or redirect. With max_ranges 0 a range request is answered with
    // status 200 and the whole file. In /midfail/ the header range passes, and any other range
    // meets return 444, which closes the connection without an answer; status.json has its own
    // exact location so that the condition does not hit it.
    out << "    location /good/ { alias " << c << "/; limit_rate 2m; }\n"
        << "    location = /notready/status.json { default_type application/json; "
           "return 200 '{\"cdn\":{\"status\":\"maintenance\"}}'; }\n"
        << "    location = /html/status.json { return 200 '<html>busy</html>'; }\n"
        << "    location ~ ^/e404/.*\\.ovtiles$ { return 404 'not found'; }\n"
        << "    location /e404/ { alias " << c << "/; }\n"
        << "    location ~ ^/e302/.*\\.ovtiles$ { return 302 /good/; }\n"
        << "    location /e302/ { alias " << c << "/; }\n"
        << "    location ~ ^/e400/.*\\.ovtiles$ { return 400 '" << page << "'; }\n"
        << "    location /e400/ { alias " << c << "/; }\n"
        << "    location /trunc/ { alias " << t << "/; }\n"
        << "    location /norange/ { alias " << c << "/; max_ranges 0; }\n"
        << "    location = /midfail/status.json { alias " << c << "/status.json; }\n"
        << "    location /midfail/ { alias " << c << "/; "
        << "if ($http_range != \"bytes=0-255\") { return 444; } }";
    return out.str();
}

// Plays both roles the engine needs from the app: the host that supplies the command queue and the
// callback that hears of questions, progress and the end. It keeps what it was told so that the
// tests can check it after the queue has been driven.
struct Recorder : DownloadJob::Callback, DownloadController::Host {
    CommandQueue queue;
    // Null in a fresh Recorder. Whoever replaces the recorder has to set it again, or the next
    // question is recorded but not answered and the download does not start.
    DownloadController* controller = nullptr;
    bool consent = true;
    std::vector<uint64_t> questions;
    std::vector<float> fractions;
    std::vector<std::pair<std::string, bool>> messages;
    // Stays -1 until a job reports its end. The tests expect 1 after a download, 2 after an update
    // and 3 after a migration.
    int finishedType = -1;
    int finishedRequests = -1;

    CommandQueue& commandQueue() override { return queue; }
    DownloadJob::Callback* activeCallback() override { return this; }
    void onDownloadQuestion(uint64_t bytes) override {
        questions.push_back(bytes);
        // Consent is given from inside the callback, so startDownload() is entered while the
        // controller is still delivering its question.
        if (consent && controller != nullptr) {
            controller->startDownload();
        }
    }
    void onDownloadProgress(uint64_t, uint64_t, float fraction) override {
        // The fractions are kept in order of arrival, which lets a test check that progress does
        // not run backwards.
        fractions.push_back(fraction);
    }
    void onDownloadFinished(int type, int requests, std::shared_ptr<ViewPoint>) override {
        finishedType = type;
        finishedRequests = requests;
    }
    void onDownloadMessage(const std::string& text, bool isError) override {
        messages.emplace_back(text, isError);
    }
};

/// Blob of a tile in a container, empty when absent.
std::vector<uint8_t> storedBlob(const std::string& container, const MercatorTile& tile) {
    std::vector<uint8_t> out;
    sqlite3* db = nullptr;
    // Opening read-only keeps a missing container from being created by the check itself. SQLite
    // usually hands out a handle even when opening fails, so it is closed on this path too.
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
        // The blob pointer belongs to the statement and ends with it, so the bytes are copied
        // before the finalize. A stored blob of zero length gives an empty vector as well, which
        // callers cannot tell from an absent tile.
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
        out.assign(p, p + sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Counts the rows of a container, or returns -1 when the count cannot be read. A test that expects
// 0 therefore also shows that the container exists and has its tiles table.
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

// The tests expect two trees below this directory: content, which nginx serves, and
// content-stores, whose containers are the reference for the downloaded tiles.
const fs::path kBinary = ORVANTA_BINARY_DIR;

// One nginx serves a whole suite, while each test gets its own app directory, manager and
// controllers. The derived fixtures are suites of their own, so the suite setup and teardown run
// again for them on the same static members.
class HttpDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves nginx_ null, which SetUp() turns into a skip of each test instead
        // of a failure.
        if (!cloudtest::nginxInstalled() || !fs::exists(kBinary / "content/status.json") ||
            !fs::exists(ORVANTA_SHARED_DIR)) {
            return;
        }
        // The process id keeps test processes that run at the same time out of each other's
        // directories. An id can come round again, so a leftover directory of that name is removed
        // first.
        root_ = kBinary / ("cloud-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        // A copy of the tree whose elevation archive lost its second half.
        const fs::path truncated = root_ / "truncated";
        fs::create_directories(truncated);
        fs::copy(kBinary / "content", truncated, fs::copy_options::recursive);
        // Only this archive is cut; the others in the copy stay whole. Its first half, with the
        // header range 0-255, remains readable, so the failure shows up only when something from
        // the lost half is requested.
        const fs::path dem = truncated / "app/earth/xdem/v11/6_33_22.ovtiles";
        fs::resize_file(dem, fs::file_size(dem) / 2);
        nginx_ = new cloudtest::NginxServer(root_ / "nginx",
                                            serverLocations(kBinary / "content", truncated));
    }
    static void TearDownTestSuite() {
        // The server goes before its directory is removed. The null pointer makes a later suite in
        // the same process skip its tests if its own setup returns early, instead of using a
        // deleted server.
        delete nginx_;
        nginx_ = nullptr;
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    void SetUp() override {
        if (nginx_ == nullptr) {
            GTEST_SKIP() << "nginx, the shared data or the content tree is missing";
        }
        // The name of a parameterized test contains a slash, as in
        // UserIsToldAndNothingWrongIsKept/ServerDown. The app directory is then nested, which
        // create_directories() handles by making the parents too.
        app_ =
            root_ /
            ("app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(app_);
        fs::create_directories(app_ / "ovtiles");
        // The paths are set before the calls below create and prepare the tile stores, so that
        // these do not work with the directories of the previous test.
        AppPaths::set(app_.string(), app_.string(), app_.string());
        // The map kind too, whatever the map source: the jobs get its tiles.
        createLocalTilesIfMissing(TileInfo::Ovt);
        manager_ = std::make_shared<MercatorTileManagerOfflineApp>();
        manager_->prepare();
        // The recorder is handed over as host before it knows the controller, so its back pointer
        // can only be filled in afterwards.
        controller_ = std::make_unique<DownloadController>(recorder_, false);
        engine_ = std::make_unique<cloudtest::EngineDownloads>(*controller_);
        recorder_.controller = controller_.get();
        // The server and its log are shared by the suite. Clearing the log here limits the later
        // checks to the requests of this test.
        nginx_->clearLog();
    }

    /// The 3 x 3 zoom-8 areas around Vaduz and their tiles: elevation of
    /// zooms 8 to 11, metadata of zoom 8, map tiles of zooms 8 to 12.
    static std::vector<OfflineDataArea> areas() {
        return MercatorTileManager::offlineAreasAround(LatLng(47.14, 9.52), 1);
    }
    // Lists the tiles for each kind. One zoom-8 area has 1 + 4 + 16 + 64 = 85 tiles on zooms 8 to
    // 11 and 256 more on zoom 12. The nine areas thus ask for 765 elevation tiles, 3069 map tiles
    // and 9 metadata tiles, whether or not the archives contain them.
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

    /// Runs the shell's side until nothing is open, keeping the failed
    /// batches' messages.
    void drive(HttpDownloadController& http) {
        // The limit of 120 seconds turns a download that hangs into a test failure. Texts of
        // successful batches are dropped.
        const bool ended = cloudtest::driveShell(http, recorder_.queue, std::chrono::seconds(120),
                                                 [this](bool ok, const std::string& text) {
                                                     if (!ok) {
                                                         failures_.push_back(text);
                                                     }
                                                 });
        if (!ended) {
            // FAIL() returns from drive() only, so the caller goes on with its own checks after
            // the failure has been noted.
            FAIL() << "downloads did not end";
        }
    }

    // Runs one complete area download against the given servers, which are tried in order. The
    // HTTP controller lives only for this call, so its peak is copied to peak_ before it is
    // destroyed.
    void download(const std::vector<std::string>& servers) {
        HttpDownloadController http(*engine_, servers);
        const auto list = areas();
        controller_->addMercatorTileDownloadJob(manager_, tilesOf(list), list, &recorder_, nullptr,
                                                false);
        drive(http);
        peak_ = http.peakLoadingTasks();
    }

    // A full download has to record all nine areas. A failed one has to record none, even if some
    // of its tiles were stored.
    int recordedAreas() { return static_cast<int>(manager_->offlineDataAreas()->all().size()); }
    bool hasMessage() const { return !recorder_.messages.empty(); }

    static inline fs::path root_;
    static inline cloudtest::NginxServer* nginx_ = nullptr;
    fs::path app_;
    // Members are destroyed in reverse order: the engine bridge goes before the controller it was
    // built over, and the controller before the recorder that is its host. Keep this order when
    // adding members.
    Recorder recorder_;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager_;
    std::unique_ptr<DownloadController> controller_;
    /// The bridge's download calls over the controller.
    std::unique_ptr<cloudtest::EngineDownloads> engine_;
    std::vector<std::string> failures_;
    int64_t peak_ = 0;
};

TEST_F(HttpDownloadTest, AreaDownloadGoesThroughAllPhases) {
    download({nginx_->base("good")});
    // The text after the assertion is evaluated only when it fails, that is when there is a
    // message, so front() is not called on an empty vector.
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
        // Both trees use the same file name for a kind, so the reference container is found by the
        // name of the test's own one.
        const std::string theirs = (stores / fs::path(ours).filename()).string();
        int expected = 0;
        for (const auto& tile : tiles) {
            const auto reference = storedBlob(theirs, tile);
            const auto blob = storedBlob(ours, tile);
            EXPECT_EQ(blob, reference) << TileInfo::typeName(kind) << " " << tile.toString("/");
            // An empty reference means that the tile builder has no such tile. The comparison
            // above then demands that it is absent here too, and it does not count as expected.
            expected += reference.empty() ? 0 : 1;
            compared += reference.empty() ? 0 : 1;
        }
        // Equal row counts show that nothing was stored beyond the requested tiles, which the
        // comparison tile by tile could not notice.
        EXPECT_EQ(tileRows(ours), expected) << TileInfo::typeName(kind);
    }
    // Without this lower bound the test would pass if both stores were empty, as empty blobs are
    // equal.
    EXPECT_GT(compared, 30);
    EXPECT_EQ(recordedAreas(), 9);

    // Every range is whole and answered with its length.
    const std::regex line(
        R"re(^([0-9.]+) ([0-9.]+) "GET (\S+) HTTP/1.1" "bytes=(\d+)-(\d+)" (\d+) (\d+)$)re");
    int headers = 0;
    for (const auto& text : nginx_->accessLog()) {
        std::smatch m;
        // Log lines without a byte range, or with another shape, do not match and are left out of
        // the range checks.
        if (!std::regex_match(text, m, line)) {
            continue;
        }
        // Groups 4 and 5 are the two ends of the range, both inclusive, so bytes=0-255 means 255 -
        // 0 + 1 = 256 bytes. Group 6 is the status and group 7 the number of bytes sent.
        const uint64_t first = std::stoull(m[4]);
        const uint64_t last = std::stoull(m[5]);
        EXPECT_LE(first, last) << text;  // never a zero-length "N-(N-1)" range
        EXPECT_EQ(m[6], "206") << text;
        EXPECT_EQ(std::stoull(m[7]), last - first + 1) << text;
        headers += first == 0 && last == 255 ? 1 : 0;
    }
    // Requests in flight at once, from nginx's own log; the exact bound is
    // the controller's own peak below.
    const int maxInFlight = cloudtest::mostAtOnce(nginx_->accessLog());
    // Three kinds of tiles are requested, and each needs the header of at least one archive.
    EXPECT_GE(headers, 3);
    EXPECT_LE(maxInFlight, 4);
    EXPECT_LE(peak_, 4);
    // The lower bound shows that transfers do overlap; loading one after the other would also
    // satisfy the limit of 4.
    EXPECT_GE(peak_, 2);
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
    // The header and leaf phases end at 0.1, so a larger fraction shows that progress was also
    // reported while tiles were loading.
    EXPECT_TRUE(std::any_of(recorder_.fractions.begin(), recorder_.fractions.end(),
                            [](float f) { return f > 0.1f; }));
}

TEST_F(HttpDownloadTest, EverythingStoredAlreadyLoadsNothing) {
    download({nginx_->base("good")});
    // The assignment replaces the contents but not the object, so the controller's host is still
    // the same recorder. The back pointer is cleared by it and has to be set again.
    recorder_ = Recorder{};
    recorder_.controller = controller_.get();
    nginx_->clearLog();
    download({nginx_->base("good")});
    // Only the directories are read again (for the tiles the archives lack).
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 1);
    // The count is 0 although directories are read, so those reads are not part of the reported
    // requests.
    EXPECT_EQ(recorder_.finishedRequests, 0);
    const auto* job = dynamic_cast<MercatorTileDownloadJob*>(controller_->job().get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->receivedBytes(), 0u);
}

TEST_F(HttpDownloadTest, SecondAddressUsedWhenFirstIsNotReady) {
    // The first server answers status.json with 200 and valid JSON, but its status is not ready. A
    // successful answer alone must not be enough to choose an address.
    download({nginx_->base("notready"), nginx_->base("good")});
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 1);
    EXPECT_EQ(recordedAreas(), 9);
}

struct FailureCase {
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> locations;  // empty text: a port nobody listens on
    // True lifts the demand for empty containers, because whole archives may have delivered tiles
    // before the failure. It does not demand that a tile was stored.
    bool anyTileStored;
};

class HttpDownloadFailureTest : public HttpDownloadTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpDownloadFailureTest, UserIsToldAndNothingWrongIsKept) {
    std::vector<std::string> servers;
    for (const auto& location : GetParam().locations) {
        // The port is taken as a free number and nothing is started on it, so connecting to it
        // should be refused.
        servers.push_back(location.empty()
                              ? "http://127.0.0.1:" + std::to_string(cloudtest::freePort())
                              : nginx_->base(location));
    }
    download(servers);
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
            // After a failure a missing tile is allowed, unlike in the test of a full download.
            // Only tiles that are present are compared with the reference.
            if (!blob.empty()) {
                EXPECT_EQ(blob, storedBlob(theirs, tile)) << tile.toString("/");
            }
        }
    }
}

// The cases follow the course of a download: no server chosen, archive requests refused or
// redirected, and data that ends, comes without ranges or breaks off. NoneReady joins a valid
// status that is not ready with a page that is no JSON at all.
INSTANTIATE_TEST_SUITE_P(
    Server, HttpDownloadFailureTest,
    ::testing::Values(FailureCase{"ServerDown", {""}, false},
                      FailureCase{"NoneReady", {"notready", "html"}, false},
                      FailureCase{"Archive404", {"e404"}, false},
                      FailureCase{"Redirect", {"e302"}, false},
                      FailureCase{"BadRequestPageOfHeaderLength", {"e400"}, false},
                      FailureCase{"TruncatedArchive", {"trunc"}, true},
                      FailureCase{"RangeIgnored", {"norange"}, false},
                      FailureCase{"ConnectionDroppedMidway", {"midfail"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Needs no server, so it is a plain test that also runs where nginx is missing. Plain http is
// accepted for loopback hosts only, while https may name another host.
TEST(HttpDownloadController, BaseAddresses) {
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("https://cdn.example.org"));
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("http://127.0.0.1:8089/x"));
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("http://localhost:1"));
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("http://[::1]:80/"));
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("http://example.org"));
    // The host only begins like the loopback address, so it has to be compared as a whole and not
    // by its prefix.
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("http://127.0.0.1.example.org/"));
    // The part before the @ is user information and not the host. Such an address is refused even
    // though its host is loopback.
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("http://user@127.0.0.1/"));
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("ftp://127.0.0.1/"));
    // The slash that ends the base and the one that starts the path must become a single one.
    EXPECT_EQ(HttpDownloadController::joinUrl("http://a/b/", "/c/d"), "http://a/b/c/d");
    using R = HttpDownloadController::CheckResult;
    EXPECT_EQ(HttpDownloadController::parseStatus(R"({"cdn":{"status":"ready"}})"), R::Accepted);
    EXPECT_EQ(HttpDownloadController::parseStatus(R"({"cdn":{"status":"down"}})"), R::BadStatus);
    // Here cdn is a string and not an object. A wrong JSON type has to end as BadStatus, just like
    // text that is not JSON.
    EXPECT_EQ(HttpDownloadController::parseStatus(R"({"cdn":"ready"})"), R::BadStatus);
    EXPECT_EQ(HttpDownloadController::parseStatus("<html>"), R::BadStatus);
}

namespace {

/// Sets the stored version of a tile (as an older copy would have it).
void setStoredVersion(TileInfo::Type kind, const MercatorTile& tile, int fileVersion, int version) {
    sqlite3* db = nullptr;
    sqlite3_open(TileInfo::containerPath(kind).c_str(), &db);
    sqlite3_stmt* st = nullptr;
    // Only the two version columns change; the tile's data stays as it was. Outside a transaction
    // SQLite commits the update as the statement completes, so other connections can then see it.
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

class HttpUpdateTest : public HttpDownloadTest {
protected:
    /// Tile requests (ranges beyond the directories) in nginx's log.
    std::vector<std::string> tileRequests() const {
        std::vector<std::string> out;
        for (const auto& line : nginx_->accessLog()) {
            if (line.find("bytes=0-255") == std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    }
};

}  // namespace

TEST_F(HttpUpdateTest, UpdateFetchesOnlyOutdatedTilesAndReportsUpToDate) {
    download({nginx_->base("good")});
    ASSERT_EQ(recordedAreas(), 9);
    // This controller serves both update jobs below, which also shows that it can be driven again
    // after running dry.
    HttpDownloadController http(*engine_, {nginx_->base("good")});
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
    // The archives do not have every requested tile, so the loop looks for the first one that
    // really is stored; the version change needs an existing row.
    for (const auto& tile : wanted.at(TileInfo::Dem)) {
        if (!storedBlob(TileInfo::containerPath(TileInfo::Dem), tile).empty()) {
            older = tile;
            break;
        }
    }
    // The wanted tiles start at zoom 8, so a lower zoom here would mean that the loop found no
    // stored tile.
    ASSERT_GE(older.z(), 8);
    const auto before = storedBlob(TileInfo::containerPath(TileInfo::Dem), older);
    // The served tiles have file version 11, so 10 makes this one outdated. It is changed before
    // the job is added, so the job finds the old version whenever it compares.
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
    // Only the version had been altered, so the fetched data must equal the earlier blob. The
    // unchanged row count below shows that the row was replaced and not added a second time.
    EXPECT_EQ(storedBlob(TileInfo::containerPath(TileInfo::Dem), older), before);
    EXPECT_EQ(tileRows(TileInfo::containerPath(TileInfo::Dem)), rowsBefore);
}

TEST_F(HttpUpdateTest, MigrationRemovesLegacyFoldersOnlyAfterItsTilesAreStored) {
    const std::string met = LegacyTileInfo::directory(TileInfo::Met);
    const std::string dem = LegacyTileInfo::directory(TileInfo::Dem);
    const std::string amenity = LegacyTileInfo::directory(TileInfo::Amenity);
    for (const auto& dir : {met, dem, amenity}) {
        fs::create_directories(dir);
        // The name is appended directly, so the marker lands inside the folder only if the path
        // ends with a separator. The temporary stream closes at the end of the statement, which
        // puts the file on disk before a job runs.
        std::ofstream(dir + "map.png") << "marker";
    }
    EXPECT_TRUE(shouldMigrateData());
    const auto list = areas();

    // A transfer that fails half-way: the legacy data stays.
    {
        // The block ends this controller's life before the next one is built over the same engine.
        HttpDownloadController http(*engine_, {nginx_->base("midfail")});
        controller_->addMercatorTileMigrateJob(manager_, tilesOf(list), list, &recorder_, nullptr,
                                               true);
        drive(http);
        EXPECT_FALSE(recorder_.messages.empty());
        EXPECT_TRUE(fs::exists(met + "map.png"));
        EXPECT_TRUE(fs::exists(dem + "map.png"));
        // The migration must still be due after the failure, so that the second attempt below has
        // something to do.
        EXPECT_TRUE(shouldMigrateData());
    }
    recorder_ = Recorder{};
    recorder_.controller = controller_.get();
    HttpDownloadController http(*engine_, {nginx_->base("good")});
    controller_->addMercatorTileMigrateJob(manager_, tilesOf(list), list, &recorder_, nullptr,
                                           true);
    drive(http);
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, 3);
    EXPECT_FALSE(fs::exists(met));
    EXPECT_FALSE(fs::exists(dem));
    // The job carries elevation, metadata and map tiles but none of this kind, so its folder has
    // to stay. The check after it shows that such a folder alone does not call for a migration.
    EXPECT_TRUE(fs::exists(amenity + "map.png"));
    EXPECT_FALSE(shouldMigrateData());
    EXPECT_GT(tileRows(TileInfo::containerPath(TileInfo::Dem)), 0);
    EXPECT_EQ(recordedAreas(), 9);
}
