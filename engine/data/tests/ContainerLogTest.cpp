// The container writer leaves downloaded requests in the write-ahead log
// while a download runs: another connection sees every committed row at
// once, and closing the writer copies the log into the container and removes
// it, so nothing stays behind in the log. The download's commits wait for
// the disk not once; the sync before an area is recorded does, and the
// writer's later changes are synced as usual.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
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

// Counts the syncs of every SQLite file opened while it is the default file
// system (it passes everything else on to the one it wraps).
class SyncCountingVfs {
public:
    SyncCountingVfs() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "synccounting";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SyncCountingVfs() { sqlite3_vfs_unregister(&vfs_); }
    int syncs() const { return syncs_.load(); }

private:
    struct File {
        sqlite3_file base;
        SyncCountingVfs* owner;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out) {
        auto* self = static_cast<SyncCountingVfs*>(vfs->pAppData);
        File* file = of(f);
        std::memset(file, 0, sizeof(File));
        file->owner = self;
        const int rc = self->base_->xOpen(self->base_, name, file->real(), flags, out);
        if (rc == SQLITE_OK && file->real()->pMethods != nullptr) {
            static sqlite3_io_methods methods = [] {
                sqlite3_io_methods m{};
                m.iVersion = 3;
                m.xClose = [](sqlite3_file* f) {
                    return of(f)->real()->pMethods->xClose(of(f)->real());
                };
                m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
                    return of(f)->real()->pMethods->xRead(of(f)->real(), b, n, o);
                };
                m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                    return of(f)->real()->pMethods->xWrite(of(f)->real(), b, n, o);
                };
                m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
                    return of(f)->real()->pMethods->xTruncate(of(f)->real(), n);
                };
                m.xSync = [](sqlite3_file* f, int flags) {
                    ++of(f)->owner->syncs_;
                    return of(f)->real()->pMethods->xSync(of(f)->real(), flags);
                };
                m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
                    return of(f)->real()->pMethods->xFileSize(of(f)->real(), n);
                };
                m.xLock = [](sqlite3_file* f, int l) {
                    return of(f)->real()->pMethods->xLock(of(f)->real(), l);
                };
                m.xUnlock = [](sqlite3_file* f, int l) {
                    return of(f)->real()->pMethods->xUnlock(of(f)->real(), l);
                };
                m.xCheckReservedLock = [](sqlite3_file* f, int* r) {
                    return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), r);
                };
                m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                    return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg);
                };
                m.xSectorSize = [](sqlite3_file* f) {
                    return of(f)->real()->pMethods->xSectorSize(of(f)->real());
                };
                m.xDeviceCharacteristics = [](sqlite3_file* f) {
                    return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real());
                };
                m.xShmMap = [](sqlite3_file* f, int i, int n, int e, void volatile** p) {
                    return of(f)->real()->pMethods->xShmMap(of(f)->real(), i, n, e, p);
                };
                m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
                    return of(f)->real()->pMethods->xShmLock(of(f)->real(), o, n, fl);
                };
                m.xShmBarrier = [](sqlite3_file* f) {
                    of(f)->real()->pMethods->xShmBarrier(of(f)->real());
                };
                m.xShmUnmap = [](sqlite3_file* f, int d) {
                    return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), d);
                };
                m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
                    return of(f)->real()->pMethods->xFetch(of(f)->real(), o, n, p);
                };
                m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                    return of(f)->real()->pMethods->xUnfetch(of(f)->real(), o, p);
                };
                return m;
            }();
            file->base.pMethods = &methods;
        }
        return rc;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    std::atomic<int> syncs_{0};
};

TEST(ContainerLog, ADownloadWaitsForTheDiskOnlyWhenItSyncs) {
    const std::string dir = datatest::scratchDir("container-log-syncs");
    const std::string path = dir + "/ovt.tiles";
    createLocalTilesTables(path);
    std::vector<uint8_t> blob(30000, 7);
    blob[1] = 1;
    const SyncCountingVfs counter;
    int synced = 0;
    {
        SqliteTilesWriter writer(TileInfo::Ovt, path);
        const int atOpen = counter.syncs();
        // A new log, a first request committed alone, batches of 1 MB and more.
        for (int r = 0; r < 8; ++r) {
            writer.addInBatch(
                [&] {
                    for (int t = 0; t < 20; ++t) {
                        writer.add(MercatorTile(14, 8600 + r, 5700 + t), TileVersion{1, 0},
                                   blob.data(), static_cast<int>(blob.size()));
                    }
                },
                blob.size() * 20);
        }
        writer.flushBatch();
        EXPECT_EQ(counter.syncs(), atOpen) << "a download's commit waited for the disk";
        EXPECT_EQ(seenFromOutside(path).rows, 160);
        writer.syncToDisk();
        synced = counter.syncs();
        EXPECT_GT(synced, atOpen);
        // Changes after the sync are made in the usual synced mode again: the
        // writer's end copies the log into the container with its syncs.
        writer.remove(MercatorTile(14, 8600, 5700));
    }
    EXPECT_GT(counter.syncs(), synced) << "the log was copied into the container unsynced";
    const Seen after = seenFromOutside(path);
    EXPECT_EQ(after.rows, 159);
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_FALSE(fs::exists(path + "-wal"));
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
