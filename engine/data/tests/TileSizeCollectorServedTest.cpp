// The tile size collector end to end on the engine's side: the collector
// against the content tree that the tile tools build from the shared data,
// served as the shell hands answers over. The expected totals come from the
// tile builder's own stores and the npm pmtiles package's tile ids, not from
// the engine's archive code.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "ServedTransfers.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/LatLng.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/MercatorTileSizeCollectorJob.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

using datatest::ServedTransfers;

const fs::path kBinary = buildtree::binaryDir();
const fs::path kPmtiles = fs::path(buildtree::sourceDir()) / "tools/npm/pmtiles";

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

/// Every blob of a container of the tile builder, by tile.
std::map<std::tuple<int, int, int>, std::vector<uint8_t>> builderTiles(const fs::path& container) {
    std::map<std::tuple<int, int, int>, std::vector<uint8_t>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT z, x, y, data FROM tiles", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 3));
            out[{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)}] =
                std::vector<uint8_t>(p, p + sqlite3_column_bytes(st, 3));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

struct Recorder : DownloadJob::Callback, DownloadController::Host {
    CommandQueue queue;
    std::vector<uint64_t> sizes;
    std::vector<std::string> messages;

    CommandQueue& commandQueue() override { return queue; }
    DownloadJob::Callback* activeCallback() override { return this; }
    void onDownloadQuestion(uint64_t) override { ADD_FAILURE() << "no question expected"; }
    void onDownloadProgress(uint64_t, uint64_t, float) override {
        ADD_FAILURE() << "no progress expected";
    }
    void onDownloadFinished(int, int, std::shared_ptr<ViewPoint>) override {
        ADD_FAILURE() << "no finish expected";
    }
    void onDownloadMessage(const std::string& text, bool) override { messages.push_back(text); }
    void onDownloadSizeCollected(uint64_t bytes) override { sizes.push_back(bytes); }
    void onDownloadSizeUnknown(const std::string& reason) override { unknown.push_back(reason); }
    std::vector<std::string> unknown;
};

class TileSizeCollectorServedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(kBinary / "content/status.json") || !fs::exists(buildtree::sharedDir())) {
            return;
        }
        root_ = kBinary / ("size-collector-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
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
        fs::create_directories(app_);
        AppPaths::set(app_.string(), app_.string(), app_.string());
        for (const auto kind : kKinds) {
            createLocalTilesIfMissing(kind);
        }
        manager_ = std::make_shared<MercatorTileManagerOfflineApp>();
        controller_ = std::make_unique<DownloadController>(recorder_, false);
        collector_ = std::make_shared<MercatorTileSizeCollectorJob>(controller_.get(), manager_,
                                                                    &recorder_, true);
        controller_->addDownloadJob(collector_);
    }

    /// The tiles of every kind for the 3 x 3 zoom-8 areas around Vaduz.
    static MercatorTilesByKind wantedTiles() {
        const auto areas = MercatorTileManager::offlineAreasAround(LatLng(47.14, 9.52), 1);
        return MercatorTileManagerOfflineApp::collectTilesForAreas(
            areas, std::vector<TileInfo::Type>(kKinds.begin(), kKinds.end()));
    }

    /// Runs the shell's side until nothing is open: "good" serves the
    /// content tree, "e404" refuses its archives, "down" answers nothing.
    void drive(const std::string& server) {
        ServedTransfers http(kBinary / "content");
        if (server == "down") {
            http.server = ServedTransfers::Server::Down;
        } else if (server == "e404") {
            http.replace = [](const std::string& path, const std::string&) {
                return path.ends_with(".ovtiles")
                           ? std::optional(datatest::ServedAnswer{true, 404, "not found", {}})
                           : std::nullopt;
            };
        }
        http.drive(*controller_, recorder_.queue);
        EXPECT_TRUE(recorder_.queue.isEmpty());
        requests_ = http.requests;
    }

    /// The range requests of the last `drive`.
    const std::vector<ServedTransfers::Request>& rangeRequests() const { return requests_; }

    /// What the wanted tiles that the device lacks take in the archives,
    /// worked out from the builder's stores: per archive (zoom-6 ancestor,
    /// or 0/0/0 up to zoom 5) in archive tile-id order, each tile's length,
    /// a tile equal to the one before it counted once (the archives keep one
    /// copy of equal tiles, stored without their own coordinates).
    uint64_t expectedTotal(const MercatorTilesByKind& wanted) {
        struct Item {
            int kind;
            std::tuple<int, int, int> archive;
            uint64_t localId;
            const std::vector<uint8_t>* blob;
        };
        std::vector<Item> items;
        nlohmann::json query = nlohmann::json::array();
        for (const auto& [kind, tiles] : wanted) {
            const auto& store = stores_[kind];
            auto writer = manager_->localTilesWriter(kind);
            for (const MercatorTile& t : tiles) {
                const auto it = store.find({t.z(), t.x(), t.y()});
                if (it == store.end() || writer->exists(t)) {
                    continue;
                }
                const int shift = std::max(t.z() - 6, 0);
                const auto archive = t.z() <= 5
                                         ? std::make_tuple(0, 0, 0)
                                         : std::make_tuple(6, t.x() >> shift, t.y() >> shift);
                items.push_back(Item{kind, archive, 0, &it->second});
                // The id inside the archive: of the tile itself up to zoom 5,
                // else of its place below the zoom-6 ancestor.
                if (t.z() <= 5) {
                    query.push_back({t.z(), t.x(), t.y()});
                } else {
                    query.push_back(
                        {shift, t.x() & ((1 << shift) - 1), t.y() & ((1 << shift) - 1)});
                }
            }
        }
        const std::string file = (root_ / "ids.json").string();
        std::ofstream(file) << query.dump();
        const auto ids = nlohmann::json::parse(
            run("node " + (kPmtiles / "check.cjs").string() + " ids " + file));
        EXPECT_EQ(ids.size(), items.size());
        for (std::size_t i = 0; i < items.size() && i < ids.size(); ++i) {
            items[i].localId = std::stoull(ids[i]["id"].get<std::string>());
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return std::tie(a.kind, a.archive, a.localId) < std::tie(b.kind, b.archive, b.localId);
        });
        uint64_t total = 0;
        std::vector<uint8_t> last;
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::vector<uint8_t> blank = *items[i].blob;
            const std::size_t at = items[i].kind == TileInfo::Dem   ? 10
                                   : items[i].kind == TileInfo::Ovt ? 6
                                                                    : 12;
            std::fill(blank.begin() + static_cast<std::ptrdiff_t>(at),
                      blank.begin() + static_cast<std::ptrdiff_t>(at + 6), 0);
            const bool sameArchive = i > 0 && items[i - 1].kind == items[i].kind &&
                                     items[i - 1].archive == items[i].archive;
            if (!sameArchive || blank != last) {
                total += blank.size();
            }
            last = std::move(blank);
        }
        return total;
    }

    /// Copies the builder's blob of some wanted tiles into the device's
    /// containers, as if they had been downloaded before.
    int storeSome(const MercatorTilesByKind& wanted, int every) {
        int stored = 0;
        for (const auto& [kind, tiles] : wanted) {
            int n = 0;
            for (const MercatorTile& t : tiles) {
                const auto it = stores_[kind].find({t.z(), t.x(), t.y()});
                if (it != stores_[kind].end() && ++n % every == 0) {
                    manager_->localTilesWriter(kind)->add(
                        t, TileInfo::fileVersion(it->second.data(), it->second.size()),
                        it->second.data(), static_cast<int>(it->second.size()));
                    ++stored;
                }
            }
        }
        return stored;
    }

    static constexpr std::array<TileInfo::Type, 3> kKinds{TileInfo::Dem, TileInfo::Met,
                                                          TileInfo::Ovt};
    static inline fs::path root_;
    static inline std::map<int, std::map<std::tuple<int, int, int>, std::vector<uint8_t>>> stores_;
    fs::path app_;
    Recorder recorder_;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager_;
    std::unique_ptr<DownloadController> controller_;
    std::shared_ptr<MercatorTileSizeCollectorJob> collector_;
    std::vector<ServedTransfers::Request> requests_;

    static void loadStores() {
        if (!stores_.empty()) {
            return;
        }
        for (const auto kind : kKinds) {
            const std::string name = fs::path(TileInfo::containerPath(kind)).filename().string();
            stores_[kind] = builderTiles(kBinary / "content-stores/ovtiles" / name);
        }
    }
};

TEST_F(TileSizeCollectorServedTest, TotalMatchesTheArchivesAndDirectoriesAreReused) {
    if (!fs::exists(kPmtiles / "node_modules/pmtiles")) {
        ORVANTA_SKIP() << "tools/npm/pmtiles is not installed";
    }
    loadStores();
    const auto wanted = wantedTiles();
    ASSERT_GT(storeSome(wanted, 5), 20);

    ASSERT_TRUE(collector_->collect(wanted));
    EXPECT_TRUE(controller_->isDownloading());
    drive("good");
    ASSERT_EQ(recorder_.sizes.size(), 1u);
    const uint64_t expected = expectedTotal(wanted);
    EXPECT_GT(expected, 100000u);
    EXPECT_EQ(recorder_.sizes[0], expected);
    EXPECT_FALSE(controller_->isDownloading());
    EXPECT_TRUE(recorder_.messages.empty());

    // Only directories were read: the 256 header bytes of each archive and
    // its leaf directories, each once; no tile data.
    const auto first = rangeRequests();
    std::map<std::string, int> headers;
    std::set<std::string> ranges;
    for (const auto& request : first) {
        if (request.status != 206) {
            continue;  // an archive the server does not have
        }
        const std::string start = request.path + " " + request.range.substr(0, request.range.find('-'));
        EXPECT_TRUE(ranges.insert(start).second) << request.path << " " << request.range;
        headers[request.path] += request.range == "0-255" ? 1 : 0;
    }
    EXPECT_GE(headers.size(), 3u);
    for (const auto& [path, count] : headers) {
        EXPECT_EQ(count, 1) << path;
    }
    uint64_t directoryBytes = 0;
    for (const auto& request : first) {
        directoryBytes += request.bytes;
    }
    EXPECT_LT(directoryBytes, expected / 4);

    // The same question again: the directories that arrived are reused;
    // only the archives the server lacks (404) are asked for again.
    const auto onlyRefusedAgain = [this] {
        for (const auto& request : rangeRequests()) {
            EXPECT_EQ(request.status, 404) << request.path;
            EXPECT_EQ(request.range, "0-255") << request.path;
        }
    };
    collector_->collect(wanted);
    drive("good");
    ASSERT_EQ(recorder_.sizes.size(), 2u);
    EXPECT_EQ(recorder_.sizes.back(), expected);
    onlyRefusedAgain();

    // More tiles on the device: they no longer count.
    ASSERT_GT(storeSome(wanted, 3), 20);
    collector_->collect(wanted);
    drive("good");
    const uint64_t fewer = expectedTotal(wanted);
    EXPECT_LT(fewer, expected);
    ASSERT_EQ(recorder_.sizes.size(), 3u);
    EXPECT_EQ(recorder_.sizes.back(), fewer);
    onlyRefusedAgain();

    // Tiles of archives whose directories are all kept: answered within
    // collect, without a request.
    MercatorTilesByKind kept;
    for (const auto& [kind, tiles] : wanted) {
        for (const MercatorTile& t : tiles) {
            if (t.z() >= 6 && (t.x() >> (t.z() - 6)) == 33 && (t.y() >> (t.z() - 6)) == 22) {
                kept[kind].push_back(t);
            }
        }
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_FALSE(collector_->collect(kept));
    EXPECT_EQ(recorder_.sizes.size(), 4u);
    EXPECT_EQ(recorder_.sizes.back(), expectedTotal(kept));
    EXPECT_TRUE(recorder_.queue.isEmpty());
}

TEST_F(TileSizeCollectorServedTest, ArchivesTheServerRefusesLeaveTheSizeUnknown) {
    // They once counted as nothing: the offline screen offered a download
    // of 0 bytes that then failed.
    ASSERT_TRUE(collector_->collect(wantedTiles()));
    drive("e404");
    EXPECT_TRUE(recorder_.sizes.empty());
    ASSERT_EQ(recorder_.unknown.size(), 1u);
    EXPECT_EQ(recorder_.unknown[0].rfind("404 /app/earth/", 0), 0u) << recorder_.unknown[0];
    EXPECT_FALSE(controller_->isDownloading());
    EXPECT_EQ(collector_->cachedArchiveCount(), 0u);
}

TEST_F(TileSizeCollectorServedTest, ServerDownEndsTheCollectionWithoutATotal) {
    ASSERT_TRUE(collector_->collect(wantedTiles()));
    drive("down");
    EXPECT_TRUE(recorder_.sizes.empty());
    EXPECT_FALSE(recorder_.messages.empty());
    EXPECT_FALSE(controller_->isDownloading());
    EXPECT_FALSE(controller_->hasDownloadTasks());

    // The next collection, with the server back, completes.
    ASSERT_TRUE(collector_->collect(wantedTiles()));
    drive("good");
    ASSERT_EQ(recorder_.sizes.size(), 1u);
    EXPECT_GT(recorder_.sizes[0], 0u);
}

}  // namespace
