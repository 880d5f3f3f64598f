// The container writer leaves downloaded requests in the write-ahead log
// while a download runs: another connection sees every committed row at
// once, and closing the writer copies the log into the container and removes
// it, so nothing stays behind in the log.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "data/SqliteTilesWriter.h"

namespace {

namespace fs = std::filesystem;

// Rows of the container as another connection sees them, and its check.
struct Seen {
    int rows = -1;
    std::string integrity;
};

Seen seenFromOutside(const std::string& path) {
    Seen seen;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM tiles;", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            seen.rows = sqlite3_column_int(s, 0);
        }
        sqlite3_finalize(s);
        if (sqlite3_prepare_v2(db, "pragma integrity_check;", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            seen.integrity = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return seen;
}

TEST(ContainerLog, CommittedRowsAreSeenAtOnceAndTheLogIsFoldedInOnClose) {
    const std::string dir = datatest::scratchDir("container-log");
    const std::string path = dir + "/dem.tiles";
    createLocalTilesTables(path);
    const std::string log = path + "-wal";

    // 12 requests of 16 tiles of 40 KB: more than the 4 MB after which the
    // log used to be copied into the container.
    constexpr int kRequests = 12;
    constexpr int kTilesPerRequest = 16;
    std::vector<uint8_t> blob(40000);
    for (std::size_t i = 0; i < blob.size(); ++i) {
        blob[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    {
        SqliteTilesWriter writer(TileInfo::Dem, path);
        for (int r = 0; r < kRequests; ++r) {
            writer.addInBatch(
                [&] {
                    for (int t = 0; t < kTilesPerRequest; ++t) {
                        writer.add(MercatorTile(11, 1000 + r, 700 + t), TileVersion{11, 3},
                                   blob.data(), static_cast<int>(blob.size()));
                    }
                },
                blob.size() * kTilesPerRequest);
        }
        writer.flushBatch();
        const Seen during = seenFromOutside(path);
        EXPECT_EQ(during.rows, kRequests * kTilesPerRequest);
        EXPECT_EQ(during.integrity, "ok");
        // Still in the log: no copy (and wait for the disk) during the download.
        ASSERT_TRUE(fs::exists(log));
        EXPECT_GT(fs::file_size(log), uint64_t{kRequests} * kTilesPerRequest * blob.size());
        EXPECT_EQ(writer.count(), kRequests * kTilesPerRequest);
        // The job's end syncs the log without copying it.
        writer.syncToDisk();
        EXPECT_LT(fs::file_size(path), uint64_t{kRequests} * kTilesPerRequest * blob.size());
        EXPECT_EQ(seenFromOutside(path).rows, kRequests * kTilesPerRequest);
    }
    EXPECT_FALSE(fs::exists(log));
    const Seen after = seenFromOutside(path);
    EXPECT_EQ(after.rows, kRequests * kTilesPerRequest);
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_GT(fs::file_size(path), uint64_t{kRequests} * kTilesPerRequest * blob.size());
}

}  // namespace
