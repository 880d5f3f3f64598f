// The shortcuts of download planning and storing checked against the plain
// ways they replace: runs against sorting, the directory cursor against one
// entry lookup per id, the stored-set reads against one lookup per tile,
// requests stored in shared commits against one commit each, and the
// offline areas recorded together against one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/CppSQLite3.h"
#include "core/Exceptions.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/OVTilesReader.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"

namespace {

using Run = TileArchiveJob::Run;

std::vector<Run> sortedRuns(std::vector<uint64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<Run> runs;
    for (const uint64_t id : ids) {
        if (!runs.empty() && runs.back().first + runs.back().second == id) {
            ++runs.back().second;
        } else {
            runs.emplace_back(id, 1);
        }
    }
    return runs;
}

TEST(DownloadPlanning, RunsOfDenseAndSparseIds) {
    std::vector<uint64_t> dense;
    for (uint64_t id = 1000; id < 3000; ++id) {
        if (id % 7 != 0 && id % 130 != 5) {
            dense.push_back(id * 7919 % 2000 + 1000);  // scrambled, each once
        }
    }
    dense.insert(dense.end(), {1063, 1063, 1064, 1127, 1128});  // duplicates across words
    const std::vector<std::vector<uint64_t>> cases = {
        {},
        {5},
        {63, 64, 65, 0, 127, 128},
        {10, 6, 5, 7, 6},
        {0, uint64_t{1} << 40, 5},        // too sparse for a bitmap
        {UINT64_MAX, 0, UINT64_MAX - 1},  // the whole id space
        {0x5555555555555554ull, 0x5555555555555553ull},
        dense,
    };
    for (const auto& ids : cases) {
        EXPECT_EQ(TileArchiveJob::makeRuns(ids), sortedRuns(ids)) << ids.size() << " ids";
    }
}

/// A reader over directories given directly: root entries pointing at
/// leaves, some leaves missing or empty.
class DirectoryReader final : public OVTilesReader {
public:
    DirectoryReader() : OVTilesReader(nullptr) {
        header_.tileDataOffset = 4096;
        // Leaves start at local ids 1, 40, 90, 200 (the last never arrives),
        // 300 (arrives empty).
        root_ = {TileEntry{1, 0, 10, 0, 0}, TileEntry{40, 10, 10, 0, 0},
                 TileEntry{90, 20, 10, 0, 0}, TileEntry{200, 30, 10, 0, 0},
                 TileEntry{300, 40, 10, 0, 0}};
        leaves_[1] = {TileEntry{1, 0, 100, 1, 1}, TileEntry{2, 100, 50, 3, 1},
                      TileEntry{9, 150, 20, 1, 2}, TileEntry{30, 170, 10, 5, 1}};
        leaves_[40] = {TileEntry{41, 180, 30, 1, 1}, TileEntry{42, 210, 30, 40, 1}};
        leaves_[90] = {TileEntry{95, 240, 7, 1, 3}, TileEntry{150, 247, 9, 2, 3}};
        leaves_[300] = {};
    }
};

TEST(DownloadPlanning, DirectoryCursorGivesWhatTheLookupGives) {
    const DirectoryReader reader;
    const MercatorTile archive(6, 33, 22);
    // Ascending runs, a step back, a jump over a whole leaf, ids before the
    // first entry and beyond the last.
    std::vector<uint64_t> order = {0};
    for (uint64_t id = 1; id < 200; ++id) {
        order.push_back(id);
    }
    order.insert(order.end(), {35, 36, 2, 3, 151, 41, 180, 94, 95});
    TileArchiveJob::EntryCursor cursor(reader, archive);
    for (const uint64_t id : order) {
        const TileEntry expected = TileArchiveJob::entryOf(reader, archive, id);
        const TileEntry got = cursor.at(id);
        EXPECT_EQ(got.tileId, expected.tileId) << id;
        EXPECT_EQ(got.offset, expected.offset) << id;
        EXPECT_EQ(got.length, expected.length) << id;
        EXPECT_EQ(got.runLength, expected.runLength) << id;
        EXPECT_EQ(got.version, expected.version) << id;
    }
    // A leaf that never arrived or arrived empty fails as the lookup does,
    // and the cursor goes on afterwards.
    for (const uint64_t id : {200u, 250u, 300u, 301u}) {
        EXPECT_THROW(TileArchiveJob::entryOf(reader, archive, id), ArgumentOutOfRangeException);
        EXPECT_THROW(cursor.at(id), ArgumentOutOfRangeException) << id;
    }
    EXPECT_EQ(cursor.at(42).offset, 210u);
}

// Two large elevation requests and eight small map requests: the second
// elevation request goes where the map requests reach half their bytes.
TEST(DownloadPlanning, KindsTakeTurnsByTheirShareOfBytes) {
    const MercatorTile archive(6, 33, 22);
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> tasks;
    const auto add = [&](TileInfo::Type kind, uint64_t offset, uint64_t length) {
        tasks.push_back(std::make_shared<MercatorTileDownloadTask>(MercatorTileDownloadTask::Tiles,
                                                                   kind, archive, offset, length));
    };
    add(TileInfo::Dem, 0, 2000);
    add(TileInfo::Dem, 2000, 2000);
    for (uint64_t i = 0; i < 8; ++i) {
        add(TileInfo::Ovt, i * 10, 10);
    }
    add(TileInfo::Met, 0, 5);
    const auto order = MercatorTileDownloadJob::interleaveKinds(tasks);
    std::string kinds;
    std::vector<uint64_t> ovtOffsets;
    for (const auto& task : order) {
        kinds += TileInfo::typeName(task->kind).substr(0, 1);
        if (task->kind == TileInfo::Ovt) {
            ovtOffsets.push_back(task->offset());
        }
    }
    EXPECT_EQ(kinds, "DOMOOODOOOO");
    EXPECT_TRUE(std::is_sorted(ovtOffsets.begin(), ovtOffsets.end()));
    EXPECT_TRUE(MercatorTileDownloadJob::interleaveKinds({}).empty());
}

class StoredTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ =
            datatest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        createLocalTilesIfMissing(TileInfo::Dem);
        writer_ = createSqliteTilesWriter(TileInfo::Dem);
    }
    std::string app_;
    std::shared_ptr<LocalTilesWriter> writer_;
};

TEST_F(StoredTilesTest, SetReadsAgreeWithSingleLookups) {
    const uint8_t blob[4] = {1, 2, 3, 4};
    // Stored: two rows far apart in one column, the neighbours of a column,
    // a tile of another zoom with the same x, and a tile outside the grid.
    const std::vector<MercatorTile> stored = {
        {11, 1076, 700}, {11, 1076, 900}, {11, 1075, 701}, {11, 1077, 699},
        {12, 1076, 700}, {10, 538, 350},  {11, -3, 5},     {11, 1076, 765},
    };
    int version = 1;
    for (const auto& tile : stored) {
        writer_->add(tile, TileVersion{11, version++}, blob, 4);
    }
    const std::vector<MercatorTile> wanted = {
        {11, 1076, 700}, {11, 1076, 701}, {11, 1076, 900}, {11, 1076, 899}, {11, 1075, 701},
        {11, 1075, 702}, {12, 1076, 700}, {12, 1076, 701}, {11, -3, 5},     {11, -3, 6},
        {11, 1076, 700}, {8, 134, 87},    {11, 1078, 700}, {11, 1076, 766},
    };
    const auto checkAgainstSingleLookups = [&] {
        const auto set = writer_->storedAmong(wanted);
        const auto versions = writer_->storedVersions(wanted);
        std::size_t found = 0;
        for (const auto& tile : wanted) {
            const bool exists = writer_->exists(tile);
            EXPECT_EQ(set.contains(tile.hash()), exists) << tile.toString(",");
            EXPECT_EQ(versions.contains(tile.hash()), exists) << tile.toString(",");
            if (exists) {
                EXPECT_EQ(versions.at(tile.hash()), writer_->version(tile)) << tile.toString(",");
            }
        }
        for (const auto& tile : stored) {
            found += std::count(wanted.begin(), wanted.end(), tile) > 0 ? 1 : 0;
        }
        // Only wanted tiles are reported, each once.
        EXPECT_EQ(set.size(), found);
        EXPECT_EQ(versions.size(), found);
    };
    checkAgainstSingleLookups();
    // Inside a caller's transaction the reads join it.
    writer_->inTransaction(checkAgainstSingleLookups);
    EXPECT_TRUE(writer_->storedAmong({}).empty());
}

TEST_F(StoredTilesTest, EmptyContainerHoldsNone) {
    EXPECT_TRUE(writer_->storedAmong({{11, 1076, 700}, {11, -1, 0}}).empty());
    EXPECT_TRUE(writer_->storedVersions({{11, 1076, 700}}).empty());
}

int committedRows(const std::string& path) {
    CppSQLite3DB db;
    db.open(path);
    return db.execScalar("SELECT COUNT(*) FROM tiles;");
}

// The writer's first request is committed by itself (starting the log waits
// for the disk once: better at the start than behind the whole download);
// later requests share a commit; one that fails takes back only its own
// rows; the batch is committed on flush, before any other change through
// the writer, and when the writer goes.
TEST_F(StoredTilesTest, RequestsShareCommitsAndFailOneByOne) {
    const std::string path = TileInfo::containerPath(TileInfo::Dem);
    const std::vector<uint8_t> blob(40, 11);
    const auto request = [&](int row, int tiles, bool fail) {
        writer_->addInBatch(
            [&] {
                for (int i = 0; i < tiles; ++i) {
                    writer_->add(MercatorTile(9, i, row), TileVersion{11, 0}, blob.data(), 40);
                }
                if (fail) {
                    throw IOException("refused");
                }
            },
            40u * static_cast<uint64_t>(tiles));
    };
    request(1, 3, false);
    EXPECT_EQ(committedRows(path), 3);
    EXPECT_THROW(request(2, 4, true), IOException);
    request(3, 2, false);
    EXPECT_EQ(committedRows(path), 3);  // one transaction still open
    EXPECT_TRUE(writer_->exists(MercatorTile(9, 0, 3)));
    EXPECT_FALSE(writer_->exists(MercatorTile(9, 0, 2)));
    writer_->flushBatch();
    EXPECT_EQ(committedRows(path), 5);
    writer_->flushBatch();  // nothing open: nothing happens

    request(4, 1, false);
    writer_->remove(MercatorTile(9, 0, 1));  // commits the open batch first
    EXPECT_EQ(committedRows(path), 5);
    writer_->inTransaction([&] { request(5, 2, false); });
    EXPECT_EQ(committedRows(path), 7);

    // A batch past its size is committed at once.
    writer_->addInBatch([] {}, SqliteTilesWriter::kBatchBytes);
    request(6, 1, false);
    writer_.reset();  // the last of the batch is committed as the writer goes
    EXPECT_EQ(committedRows(path), 8);
}

TEST_F(StoredTilesTest, OfflineAreasRecordedTogether) {
    const std::string path = TileInfo::offlineAreasPath();
    SqliteOfflineDataAreas::createTables(path);
    SqliteOfflineDataAreas areas(path);
    areas.addAll({});
    EXPECT_TRUE(areas.all().empty());
    const std::vector<OfflineDataArea> block = {{134, 87, ""}, {135, 87, ""}, {134, 87, ""}};
    areas.addAll(block);
    EXPECT_EQ(areas.all().size(), 2u);
    for (const auto& area : block) {
        EXPECT_TRUE(areas.exists(area));
    }
    // Recorded for good: a second connection sees them.
    EXPECT_EQ(SqliteOfflineDataAreas(path).all().size(), 2u);
}

}  // namespace
