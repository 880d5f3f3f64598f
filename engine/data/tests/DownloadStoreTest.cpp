// Storing downloaded tiles: a job answered from an archive in memory stores
// each request's tiles in one transaction, so a tile that cannot be stored
// takes its whole request back with it; the writer's transaction wrapper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "TestSupport.h"
#include "testsupport/FileSizeLimit.h"
#include "core/AppPaths.h"
#include "core/CppSQLite3.h"
#include "core/Exceptions.h"
#include "core/Localization.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManager.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"
#include "tilekit/OVTilesWriter.h"

namespace {

const MercatorTile kArchive(6, 33, 22);

/// The tiles of zooms 8 and 9 below the archive tile, each with a valid
/// elevation header, blank coordinates and its own bytes (`size` in all).
std::map<MercatorTile, std::vector<uint8_t>, std::greater<MercatorTile>> archiveTiles(
    std::size_t size = 40) {
    std::map<MercatorTile, std::vector<uint8_t>, std::greater<MercatorTile>> tiles;
    for (int z = 8; z <= 9; ++z) {
        for (const MercatorTile& tile : kArchive.descendantsAtZoom(z)) {
            std::vector<uint8_t> blob(size, 0);
            blob[1] = 11;
            blob[20] = static_cast<uint8_t>(tile.x());
            blob[21] = static_cast<uint8_t>(tile.y());
            blob[22] = static_cast<uint8_t>(z);
            tiles[tile] = blob;
        }
    }
    return tiles;
}

std::vector<uint8_t> archiveBytes(std::size_t tileSize = 40) {
    std::map<uint64_t, tilekit::ArchiveTile> content;
    for (const auto& [tile, blob] : archiveTiles(tileSize)) {
        const uint64_t global =
            tileIdFromZxy(static_cast<uint8_t>(tile.z()), static_cast<uint32_t>(tile.x()),
                          static_cast<uint32_t>(tile.y()));
        content[archiveLocalTileId(global)] = tilekit::ArchiveTile{blob, 0};
    }
    tilekit::OVTilesOptions options;
    options.archiveVersion = 11;
    options.metadataJson = R"({"pad":")" + std::string(200, ' ') + R"("})";
    return tilekit::writeOVTiles(content, options);
}

/// A container writer whose sync to disk fails, as on a full or failing
/// disk, whose next batch can be lost in another caller's commit, and whose
/// disk can fill up once it holds a number of tiles.
class FailingSyncWriter final : public LocalTilesWriter {
public:
    explicit FailingSyncWriter(std::shared_ptr<LocalTilesWriter> inner) : inner_(std::move(inner)) {}
    std::vector<MercatorTile> tiles() override { return inner_->tiles(); }
    int64_t tileSize(const MercatorTile& t) override { return inner_->tileSize(t); }
    int64_t totalSize() override { return inner_->totalSize(); }
    int count() override { return inner_->count(); }
    bool exists(const MercatorTile& t) override { return inner_->exists(t); }
    TileVersion version(const MercatorTile& t) override { return inner_->version(t); }
    void clear() override { inner_->clear(); }
    void remove(const MercatorTile& t) override { inner_->remove(t); }
    void removeTiles(const std::vector<MercatorTile>& t) override { inner_->removeTiles(t); }
    void add(const MercatorTile& t, const TileVersion& v, const uint8_t* d, int n) override {
        if (fullAtRows > 0 && inner_->count() >= fullAtRows)
            throw IOException("localtiles: database or disk is full", IOException::Cause::NoSpace);
        inner_->add(t, v, d, n);
    }
    void releaseLog() override { inner_->releaseLog(); }
    /// The store is full once it holds this many tiles (0: never).
    int fullAtRows = 0;
    std::unordered_set<int64_t> storedAmong(const std::vector<MercatorTile>& t) override {
        return inner_->storedAmong(t);
    }
    void addInBatch(const std::function<void()>& work, uint64_t bytes) override {
        inner_->addInBatch(work, bytes);
        if (loseNextBatch) {
            // Another caller's commit of the batch holding these rows fails.
            loseNextBatch = false;
            ++lost_;
        }
    }
    void flushBatch() override { inner_->flushBatch(); }
    uint64_t lostBatches() const override { return lost_; }
    bool loseNextBatch = false;
    bool failSync = true;
    void syncToDisk() override {
        inner_->flushBatch();
        if (failSync)
            throw IOException("localtiles: sync Dem: disk I/O error");
    }

private:
    std::shared_ptr<LocalTilesWriter> inner_;
    uint64_t lost_ = 0;
};

class Manager final : public MercatorTileManagerOffline {
public:
    bool isAreaMissing(const ViewPoint&) override { return true; }
    bool isElevationMissing(const ViewPoint&) override { return true; }
    std::map<TileInfo::Type, std::vector<MercatorTile>> tilesForAreas(
        const std::vector<OfflineDataArea>&) override {
        return {};
    }
    void addOfflineAreas(const std::vector<OfflineDataArea>& list) override {
        areas.insert(areas.end(), list.begin(), list.end());
    }
    uint64_t freeBytes() override { return free; }
    std::vector<OfflineDataArea> areas;
    uint64_t free = uint64_t{1} << 40;
    bool failingSync = false;  // writers made from now on fail their sync
    std::shared_ptr<FailingSyncWriter> lastFailing;

protected:
    std::shared_ptr<LocalTilesWriter> openLocalTilesWriter(TileInfo::Type kind) override {
        auto inner = MercatorTileManagerOffline::openLocalTilesWriter(kind);
        if (!failingSync || !inner)
            return inner;
        lastFailing = std::make_shared<FailingSyncWriter>(std::move(inner));
        return lastFailing;
    }
};

struct Recorder : DownloadJob::Callback {
    std::vector<std::string> messages;
    int finished = -1;
    void onDownloadQuestion(uint64_t) override {}
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int type, int, std::shared_ptr<ViewPoint>) override { finished = type; }
    void onDownloadMessage(const std::string& text, bool) override { messages.push_back(text); }
};

int rows(const std::string& path) {
    CppSQLite3DB db;
    db.open(path);
    return db.execScalar("SELECT COUNT(*) FROM tiles;");
}

class DownloadStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ =
            datatest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        createLocalTilesIfMissing(TileInfo::Dem);
        path_ = TileInfo::containerPath(TileInfo::Dem);
        // Each cause's message its own text, so that a test sees which one.
        for (const DownloadFailure cause :
             {DownloadFailure::Unreachable, DownloadFailure::NotFound, DownloadFailure::NotReady,
              DownloadFailure::DiskFull, DownloadFailure::TimeOut, DownloadFailure::NoData,
              DownloadFailure::Other, DownloadFailure::StoreFailed})
            localizationRegister(failureMessageKey(cause), told(cause));
    }

    static std::string told(DownloadFailure cause) { return std::string("T:") + failureMessageKey(cause); }

    /// Every tile of the archive, as a job's wanted tiles.
    static MercatorTileDownloadJob::TileMap wantedArchive() {
        MercatorTileDownloadJob::TileMap wanted;
        for (const auto& [tile, blob] : archiveTiles()) {
            wanted[TileInfo::Dem].push_back(tile);
        }
        return wanted;
    }

    std::unique_ptr<MercatorTileDownloadJob> makeJob(const MercatorTileDownloadJob::TileMap& wanted) {
        return std::make_unique<MercatorTileDownloadJob>(nullptr, manager_, &recorder_, nullptr,
                                                         wanted,
                                                         std::vector{OfflineDataArea(134, 90, "")},
                                                         true, false, false);
    }

    /// Answers the job's requests from memory in the order they were queued,
    /// starting with `first` when given.
    void answerAll(MercatorTileDownloadJob& job, std::shared_ptr<DownloadTask> first = nullptr) {
        const auto archive = archiveBytes(tileSize_);
        auto task = first ? std::move(first) : job.popTask();
        for (; task; task = job.popTask()) {
            const auto& t = static_cast<const MercatorTileDownloadTask&>(*task);
            requests_ += t.type == MercatorTileDownloadTask::Tiles ? 1 : 0;
            job.taskSucceeded(task->id, ByteView{archive.data() + task->offset(), task->length()},
                              206);
        }
    }

    /// Runs a job for every tile of the archive.
    void download() { answerAll(*makeJob(wantedArchive())); }

    std::string app_;
    std::string path_;
    std::shared_ptr<Manager> manager_ = std::make_shared<Manager>();
    Recorder recorder_;
    int requests_ = 0;
    std::size_t tileSize_ = 40;
};

TEST_F(DownloadStoreTest, EveryTileStoredWithItsCoordinates) {
    download();
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finished, DownloadJob::Download);
    EXPECT_EQ(manager_->areas.size(), 1u);
    const auto tiles = archiveTiles();
    EXPECT_EQ(rows(path_), static_cast<int>(tiles.size()));
    CppSQLite3DB db;
    db.open(path_);
    for (const auto& [tile, blob] : tiles) {
        CppSQLite3Statement s =
            db.compileStatement("SELECT data FROM tiles WHERE z=? AND x=? AND y=?;");
        s.bind(1, tile.z());
        s.bind(2, tile.x());
        s.bind(3, tile.y());
        CppSQLite3Query q = s.execQuery();
        ASSERT_FALSE(q.eof()) << tile.toString("/");
        int length = 0;
        const unsigned char* stored = q.getBlobField(0, length);
        std::vector<uint8_t> expected = blob;
        writeTileCoordinates(TileInfo::Dem, tile, expected.data(), expected.size());
        EXPECT_EQ(std::vector<uint8_t>(stored, stored + length), expected) << tile.toString("/");
    }
}

TEST_F(DownloadStoreTest, ALateFailureOfAnotherJobsTransferChangesNothing) {
    // The failure once switched the running flag off before the job checked
    // that the task was its own.
    const auto job = makeJob(wantedArchive());
    ASSERT_TRUE(job->running);
    auto task = job->popTask();
    ASSERT_TRUE(task);
    job->taskFailed(task->id + 1000000, TransferError{.text = "late failure of a replaced job"});
    EXPECT_TRUE(job->running);
    EXPECT_TRUE(recorder_.messages.empty());
    answerAll(*job, task);
    EXPECT_EQ(recorder_.finished, DownloadJob::Download);
    EXPECT_EQ(manager_->areas.size(), 1u);
}

TEST_F(DownloadStoreTest, AKindWhoseContainerCannotBeOpenedRecordsNoArea) {
    // The kind was once skipped without marking the job incomplete, so the
    // area was recorded and its tiles of that kind never fetched.
    ASSERT_FALSE(manager_->localTilesWriter(TileInfo::Met));  // no Met container
    auto wanted = wantedArchive();
    wanted[TileInfo::Met] = {MercatorTile(8, 134, 90)};
    {
        const auto job = makeJob(wanted);
        answerAll(*job);
        EXPECT_TRUE(job->incomplete());
    }
    EXPECT_TRUE(manager_->areas.empty());
    EXPECT_EQ(recorder_.messages, std::vector<std::string>{told(DownloadFailure::StoreFailed)});
    EXPECT_NE(recorder_.finished, DownloadJob::Download);

    // Only that kind wanted: nothing to load, and still no area.
    recorder_.messages.clear();
    MercatorTileDownloadJob::TileMap metOnly;
    metOnly[TileInfo::Met] = {MercatorTile(8, 134, 90)};
    makeJob(metOnly);
    EXPECT_TRUE(manager_->areas.empty());
    EXPECT_EQ(recorder_.messages.size(), 1u);

    // The missing container is not remembered: once it exists, it is used.
    createLocalTilesIfMissing(TileInfo::Met);
    EXPECT_TRUE(manager_->localTilesWriter(TileInfo::Met));
}

TEST_F(DownloadStoreTest, AFailedSyncRecordsNoArea) {
    // A failed sync once only logged a warning, and the areas were recorded
    // although their tiles might not be on disk.
    manager_->failingSync = true;
    const auto job = makeJob(wantedArchive());
    answerAll(*job);
    EXPECT_TRUE(manager_->areas.empty());
    EXPECT_TRUE(job->incomplete());
    // An I/O error is no want of space.
    EXPECT_EQ(recorder_.messages, std::vector<std::string>{told(DownloadFailure::StoreFailed)});
    EXPECT_NE(recorder_.finished, DownloadJob::Download);
}

TEST_F(DownloadStoreTest, AnAreaWhoseTilesTheServerLacksIsRecorded) {
    // Known only once the directories arrived, this was reported finished
    // but never recorded, so the area stayed missing for ever.
    MercatorTileDownloadJob::TileMap wanted;
    const auto sea = kArchive.descendantsAtZoom(10);  // not in the archive
    wanted[TileInfo::Dem] = {sea[0], sea[1], sea[2]};
    answerAll(*makeJob(wanted));
    EXPECT_EQ(requests_, 0);  // the header and directories only
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finished, DownloadJob::Download);
    EXPECT_EQ(manager_->areas.size(), 1u);
    EXPECT_EQ(rows(path_), 0);
}

TEST_F(DownloadStoreTest, ABatchLostInAnotherCallersCommitRecordsNoArea) {
    // The failure once went to whoever triggered the commit; the job's own
    // commit then found nothing open and the areas were recorded over the
    // rolled-back rows.
    manager_->failingSync = true;
    const auto job = makeJob(wantedArchive());
    manager_->lastFailing->failSync = false;
    manager_->lastFailing->loseNextBatch = true;
    answerAll(*job);
    EXPECT_TRUE(manager_->areas.empty());
    EXPECT_TRUE(job->incomplete());
    EXPECT_NE(recorder_.finished, DownloadJob::Download);
}

// One tile of the request is refused by the container: none of the request's
// tiles stays, the user is told, no area is recorded, and the writer keeps
// working without a transaction left open.
TEST_F(DownloadStoreTest, TileThatCannotBeStoredTakesItsRequestBack) {
    {
        CppSQLite3DB other;
        other.open(path_);
        other.execDML(
            "CREATE TRIGGER refuse BEFORE INSERT ON tiles WHEN new.z = 9 AND new.x = 266 "
            "AND new.y = 178 BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    }
    download();
    EXPECT_EQ(requests_, 1);  // small contiguous tiles: a single request
    ASSERT_EQ(recorder_.messages.size(), 1u);
    // A row the store refuses is no full disk, whatever the refusal's words.
    EXPECT_EQ(recorder_.messages[0], told(DownloadFailure::StoreFailed));
    EXPECT_NE(recorder_.finished, DownloadJob::Download);
    EXPECT_TRUE(manager_->areas.empty());
    EXPECT_EQ(rows(path_), 0);

    const auto writer = manager_->localTilesWriter(TileInfo::Dem);
    const std::vector<uint8_t> blob(40, 11);
    writer->add(MercatorTile(9, 1, 1), TileVersion{11, 0}, blob.data(), 40);
    EXPECT_EQ(rows(path_), 1);  // committed by itself, visible to another connection
}

// A store that cannot be opened or written for another reason than space is
// told as such: the person was once told to free disk space for a damaged
// container or a folder that cannot be written.
TEST_F(DownloadStoreTest, AStoreThatCannotBeOpenedOrWrittenIsToldByItsOwnCause) {
    const auto refuseWith = [this](const std::string& error) {
        CppSQLite3DB other;
        other.open(path_);
        other.execDML("CREATE TRIGGER refuse BEFORE INSERT ON tiles BEGIN SELECT RAISE(ABORT, '" + error +
                      "'); END;");
    };
    const struct {
        const char* store;
        std::function<void()> spoil;
        DownloadFailure cause;
        rlim_t fileSizeLimit = 0;  // a full disk while the download writes
    } cases[] = {
        {"missing", [this] { std::filesystem::remove(path_); }, DownloadFailure::StoreFailed},
        {"damaged",
         [this] {
             std::filesystem::remove(path_);
             std::ofstream(path_) << std::string(4096, 'x');
         },
         DownloadFailure::StoreFailed},
        {"read-only", [&] { refuseWith("attempt to write a readonly database"); }, DownloadFailure::StoreFailed},
        // Words of a full disk from a row the store refuses say nothing.
        {"refused", [&] { refuseWith("database or disk is full"); }, DownloadFailure::StoreFailed},
        {"full", [] {}, DownloadFailure::DiskFull, 1024},
    };
    for (const auto& c : cases) {
        manager_ = std::make_shared<Manager>();  // no writer kept from before
        recorder_ = Recorder{};
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path_ + suffix);
        createLocalTilesIfMissing(TileInfo::Dem);
        c.spoil();
        {
            std::optional<FileSizeLimit> full;
            if (c.fileSizeLimit > 0)
                full.emplace(c.fileSizeLimit);
            download();
        }
        EXPECT_EQ(recorder_.messages, std::vector<std::string>{told(c.cause)}) << c.store;
        EXPECT_NE(recorder_.finished, DownloadJob::Download) << c.store;
        EXPECT_TRUE(manager_->areas.empty()) << c.store;
    }
}

TEST_F(DownloadStoreTest, WriterTransactionCommitsOnceOrRollsBack) {
    SqliteTilesWriter writer(TileInfo::Dem, path_);
    const std::vector<uint8_t> blob(40, 11);
    writer.inTransaction([&] {
        writer.add(MercatorTile(9, 1, 1), TileVersion{11, 0}, blob.data(), 40);
        writer.add(MercatorTile(9, 1, 2), TileVersion{11, 0}, blob.data(), 40);
        EXPECT_EQ(rows(path_), 0);  // nothing visible before the commit
        EXPECT_TRUE(writer.exists(MercatorTile(9, 1, 2)));
    });
    EXPECT_EQ(rows(path_), 2);

    EXPECT_THROW(writer.inTransaction([&] {
        writer.add(MercatorTile(9, 1, 3), TileVersion{11, 0}, blob.data(), 40);
        throw IOException("stop");
    }),
                 IOException);
    EXPECT_FALSE(writer.exists(MercatorTile(9, 1, 3)));
    EXPECT_EQ(rows(path_), 2);
    writer.add(MercatorTile(9, 1, 4), TileVersion{11, 0}, blob.data(), 40);
    EXPECT_EQ(rows(path_), 3);
}

}  // namespace

TEST_F(DownloadStoreTest, TooLittleFreeSpaceRefusesTheDownloadBeforeAnyTile) {
    // The download once started whatever the disk held, filled it and
    // failed there, leaving it full.
    tileSize_ = 65536;
    manager_->free = 2 * 80 * 65536;  // the tiles once, not their log too
    download();
    EXPECT_EQ(requests_, 0);
    EXPECT_EQ(recorder_.messages, std::vector<std::string>{told(DownloadFailure::DiskFull)});
    EXPECT_NE(recorder_.finished, DownloadJob::Download);
    EXPECT_TRUE(manager_->areas.empty());

    manager_->free = 4 * 80 * 65536;
    recorder_.messages.clear();
    download();
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(manager_->areas.size(), 1u);
}

TEST_F(DownloadStoreTest, AFullDiskGivesTheLogBack) {
    // A download defers copying its log into the container; after a write
    // failed for want of space the log kept every tile stored before
    // until the program ended, and the disk stayed full.
    manager_->failingSync = true;
    tileSize_ = 65536;
    const auto job = makeJob(wantedArchive());
    manager_->lastFailing->failSync = false;
    manager_->lastFailing->fullAtRows = 40;
    answerAll(*job);
    EXPECT_GT(requests_, 1);  // the first request's tiles were stored
    EXPECT_EQ(recorder_.messages, std::vector<std::string>{told(DownloadFailure::DiskFull)});
    EXPECT_TRUE(manager_->areas.empty());
    EXPECT_GT(rows(path_), 0);
    ASSERT_TRUE(std::filesystem::exists(path_ + "-wal"));
    EXPECT_EQ(std::filesystem::file_size(path_ + "-wal"), 0u);
}
