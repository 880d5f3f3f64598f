/*
 * Runs the SQLite tile containers and the record of downloaded offline areas against real database
 * files in a scratch folder. The usual path is to create a container, store blobs through a writer
 * and read them back through a typed reader, which is a separate object working on the same file.
 * Creation comes first, because the writer factory gives nullptr while the container is missing.
 * Other tests plant triggers, garbage or truncated blobs to check the exception, the log text and
 * what is left in the file afterwards. The outcome depends on the kind: an undecodable Dem or Met
 * tile is deleted, while an Ovt tile stays.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "core/ZstandardD.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesReader.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"
#include "tilekit/MetEncoder.h"
#include "tilekit/XDemEncoder.h"
#include "tilekit/Zstd.h"

namespace {

// Points the process-wide AppPaths at a folder of the running test, so tests of this fixture must
// not run side by side within one process.
class SqliteTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // scratchDir deletes and recreates the folder, so containers left by an earlier run cannot
        // satisfy a "create if missing". The folder carries the test's name without its suite, so
        // a test of the same name in another suite using scratchDir would wipe it.
        app_ =
            datatest::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
    }
    std::string app_;
};

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list) {
    return std::vector<uint8_t>(list);
}

TEST_F(SqliteTilesTest, SchemaAsSqliteShowsIt) {
    // The shell's "command -v" exits with non-zero when the tool is not found, and the test is
    // then skipped rather than failed.
    if (system("command -v sqlite3 > /dev/null") != 0) {
        ORVANTA_SKIP() << "sqlite3 command not installed";
    }
    const LogCapture log;
    for (auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Amenity, TileInfo::Ovt}) {
        // Without a container the factory returns nullptr and creates nothing; the create call
        // that follows has to log that it made the file.
        EXPECT_EQ(createSqliteTilesWriter(kind), nullptr);
        createLocalTilesIfMissing(kind);
        const std::string path = TileInfo::containerPath(kind);
        EXPECT_TRUE(log.contains("[D] tilemanager: create localtiles " + path));
        // The schema is read by a separate process, so this compares what really reached the file.
        // The text must match to the letter, including the spacing with which the CREATE
        // statements were issued, because SQLite stores that text.
        EXPECT_EQ(datatest::run("sqlite3 " + path + " .schema"),
                  "CREATE TABLE tiles (z integer, x integer, y integer, hash integer, file_version "
                  "integer, version integer, data blob);\n"
                  "CREATE UNIQUE INDEX tile_index on tiles (hash);\n");
        // WAL mode is recorded in the database file itself, which is why a new sqlite3 process
        // still sees it. Other journal modes belong to the connection and would not show here.
        EXPECT_EQ(datatest::run("sqlite3 " + path + " 'pragma journal_mode;'"), "wal\n");
    }

    const std::string areas = TileInfo::offlineAreasPath();
    SqliteOfflineDataAreas::createTables(areas);
    EXPECT_EQ(datatest::run("sqlite3 " + areas + " .schema"),
              "CREATE TABLE offlineareas (z integer, x integer, y integer, hash integer, "
              "accesseddate text);\n"
              "CREATE UNIQUE INDEX offlinearea_index on offlineareas (hash);\n");
    EXPECT_EQ(datatest::run("sqlite3 " + areas + " 'pragma journal_mode;'"), "wal\n");

    // An existing container is left alone.
    const LogCapture second;
    // This needs a capture of its own, since the first one already holds the creation line for
    // Dem.
    createLocalTilesIfMissing(TileInfo::Dem);
    EXPECT_FALSE(second.contains("create localtiles"));
}

// Walks one writer through its whole life: empty container, replacement, an empty tile, removal of
// one tile and clearing.
TEST_F(SqliteTilesTest, WriterOperations) {
    createLocalTilesIfMissing(TileInfo::Met);
    auto writer = createSqliteTilesWriter(TileInfo::Met);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->count(), 0);
    EXPECT_EQ(writer->totalSize(), 0);
    EXPECT_TRUE(writer->tiles().empty());
    const MercatorTile a(8, 134, 89);
    const MercatorTile b(8, 135, 89);
    // A tile that is not stored reports version 0,0 instead of failing, so absence has to be asked
    // for with exists.
    EXPECT_EQ(writer->version(a), (TileVersion{0, 0}));

    const auto first = bytes({0, 11, 0, 1, 9, 9});
    const auto second = bytes({0, 12, 0, 2});
    // The second add for the same tile replaces the row rather than adding one. Three adds
    // therefore leave two tiles, and the total size is 4 + 0 = 4 bytes, with nothing left of the
    // first 6-byte blob.
    writer->add(a, TileVersion{11, 1}, first.data(), static_cast<int>(first.size()));
    writer->add(a, TileVersion{12, 2}, second.data(), static_cast<int>(second.size()));
    // Null data with length 0 is a valid tile: it has a row and a version and counts as existing,
    // but its size is 0.
    writer->add(b, TileVersion{11, 0}, nullptr, 0);
    EXPECT_EQ(writer->count(), 2);
    EXPECT_EQ(writer->version(a), (TileVersion{12, 2}));
    EXPECT_EQ(writer->tileSize(a), 4);
    EXPECT_EQ(writer->tileSize(b), 0);
    EXPECT_TRUE(writer->exists(b));
    EXPECT_FALSE(writer->exists(MercatorTile(8, 1, 1)));
    EXPECT_EQ(writer->totalSize(), 4);
    EXPECT_EQ(writer->tiles(), (std::vector<MercatorTile>{a, b}));

    writer->removeTiles({a});
    EXPECT_FALSE(writer->exists(a));
    writer->clear();
    EXPECT_EQ(writer->count(), 0);
}

// A failing removal rolls its transaction back: the writer goes on working
// and nothing of the batch was removed.
TEST_F(SqliteTilesTest, FailedBatchLeavesNoOpenTransaction) {
    createLocalTilesIfMissing(TileInfo::Dem);
    const std::string path = TileInfo::containerPath(TileInfo::Dem);
    SqliteTilesWriter writer(TileInfo::Dem, path);
    const auto data = bytes({0, 11, 0, 0});
    writer.add(MercatorTile(11, 1, 1), TileVersion{11, 0}, data.data(), 4);
    writer.add(MercatorTile(11, 1, 2), TileVersion{11, 0}, data.data(), 4);
    {
        // The trigger is stored in the file's schema, so it also binds the writer's connection
        // that is already open. It refuses only y = 2, which lets the first delete of the batch
        // succeed before the second one fails.
        CppSQLite3DB other;
        other.open(path);
        other.execDML(
            "CREATE TRIGGER refuse BEFORE DELETE ON tiles WHEN old.y = 2 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    const LogCapture log;
    EXPECT_THROW(writer.removeTiles({MercatorTile(11, 1, 1), MercatorTile(11, 1, 2)}), IOException);
    EXPECT_TRUE(log.contains("[E] localtiles: delete Dem: 11,1,2 failed."));
    // Tile 11,1,1 had already been deleted inside the transaction when 11,1,2 was refused; finding
    // it again proves the rollback.
    EXPECT_TRUE(writer.exists(MercatorTile(11, 1, 1)));
    // The same writer must be able to start a new transaction here. SQLite refuses a BEGIN inside
    // an open one, so a forgotten rollback would show up at this call.
    writer.removeTiles({MercatorTile(11, 1, 1)});
    EXPECT_FALSE(writer.exists(MercatorTile(11, 1, 1)));
}

// Covers two kinds of bad file: one that does not exist, refused by the constructor, and one that
// is no database, which is noticed only when it is used.
TEST_F(SqliteTilesTest, WriterRefusals) {
    const LogCapture log;
    const std::string missing = app_ + "/none.tiles";
    try {
        SqliteTilesWriter w(TileInfo::Dem, missing);
        FAIL();
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open database " + missing);
    }
    EXPECT_TRUE(log.contains("[E] sqlitetiles: cannot open database " + missing));
    // Opening must not create the file. An empty database left behind would look like a container
    // without its tables.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A file that is no database: counting logs and gives 0, adding throws.
    const std::string garbage = app_ + "/garbage.tiles";
    const std::string text(4096, 'x');
    datatest::writeFile(garbage, text.data(), text.size());
    // Construction succeeds on garbage because SQLite reads the header only at the first
    // statement, so the error surfaces in count and add.
    SqliteTilesWriter w(TileInfo::Amenity, garbage);
    EXPECT_EQ(w.count(), 0);
    EXPECT_TRUE(log.contains("[E] localtile gettilecount failed: "));
    EXPECT_THROW(w.add(MercatorTile(8, 134, 91), TileVersion{}, nullptr, 0), IOException);
    EXPECT_TRUE(log.contains("[E] localtiles: adding Amenity: 8,134,91 failed."));
    SqliteTilesReader r(TileInfo::Amenity, garbage);
    EXPECT_EQ(r.count(), 0);
    EXPECT_TRUE(log.contains("[E] sqlitetilesreader: localtile gettilecount failed: "));
}

// Takes one real encoded tile per format through writer and reader, and checks that an absent tile
// gives false or an empty result, not an exception.
TEST_F(SqliteTilesTest, TypedReaders) {
    for (auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Ovt}) {
        createLocalTilesIfMissing(kind);
    }
    ZstandardD zstd;
    // Elevation.
    std::vector<int16_t> grid(514 * 514);
    // The values run from 0 to 3999 and repeat, which fits int16_t and makes a shifted or swapped
    // sample visible in the comparison.
    for (std::size_t i = 0; i < grid.size(); ++i) {
        grid[i] = static_cast<int16_t>(i % 4000);
    }
    const auto xdem = tilekit::encodeXDem(grid, 514, tilekit::XDemOptions{});
    const MercatorTile tile(11, 1072, 718);
    auto dem = createSqliteTilesWriter(TileInfo::Dem);
    dem->add(tile, TileVersion{11, 0}, xdem.data(), static_cast<int>(xdem.size()));
    dem->add(MercatorTile(11, 0, 0), TileVersion{11, 0}, nullptr, 0);
    auto demReader = createSqliteTilesXDemTileReader();
    ASSERT_TRUE(demReader);
    // The fill value -5 does not occur in the grid, so samples that were not written would show.
    std::vector<int16_t> out(514 * 514, -5);
    EXPECT_TRUE(demReader->read(tile, zstd, out.data(), out.size()));
    EXPECT_EQ(out, grid);
    // The buffer is reset so that the two failing reads can be told from the good one before them:
    // both an empty blob and a missing tile give false, and the first sample is still -5.
    std::fill(out.begin(), out.end(), -5);
    EXPECT_FALSE(demReader->read(MercatorTile(11, 0, 0), zstd, out.data(), out.size()));
    EXPECT_FALSE(demReader->read(MercatorTile(11, 5, 5), zstd, out.data(), out.size()));
    EXPECT_EQ(out[0], -5);
    // The empty tile counts too, so two rows are expected although only one can be read.
    EXPECT_EQ(demReader->count(), 2);
    {
        const LogCapture log;
        demReader->logTiles();
        EXPECT_TRUE(log.contains("[D] sqlitetilesreader: sqlitetiles 11,1072,718"));
    }

    // Metadata.
    tilekit::MetTile met;
    // The coordinates inside the blob are set to those it is stored under, 8/134/89.
    met.x = 134;
    met.y = 89;
    tilekit::MetPoint p;
    p.name = "Falknis";
    p.latitude = 47.05;
    p.longitude = 9.56;
    met.points = {p};
    const auto metBytes = tilekit::encodeMet(met);
    // The writer is a temporary that is gone at the end of the statement, so the reader created
    // next finds the tile in the file and not in shared memory.
    createSqliteTilesWriter(TileInfo::Met)
        ->add(MercatorTile(8, 134, 89), TileVersion{11, 0}, metBytes.data(),
              static_cast<int>(metBytes.size()));
    auto metReader = createSqliteTilesMetadataReader(TileInfo::Met);
    const auto r = metReader->read(MercatorTile(8, 134, 89), zstd);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name(0), "Falknis");
    EXPECT_FALSE(metReader->read(MercatorTile(8, 1, 1), zstd));
    // No Amenity container was created in this test, and the factory answers with nullptr.
    EXPECT_EQ(createSqliteTilesMetadataReader(TileInfo::Amenity), nullptr);

    // Vector map.
    const std::string mvt = "not really a vector tile, but bytes all the same";
    // An Ovt blob is a 20-byte header followed by a zstd frame. The reader hands back the
    // decompressed payload without parsing it, so any text can stand for the map data.
    auto ovt = std::vector<uint8_t>(20, 0);
    const auto frame = tilekit::zstdCompress(mvt.data(), mvt.size());
    ovt.insert(ovt.end(), frame.begin(), frame.end());
    createSqliteTilesWriter(TileInfo::Ovt)
        ->add(MercatorTile(14, 8600, 5800), TileVersion{}, ovt.data(),
              static_cast<int>(ovt.size()));
    auto ovtReader = createSqliteTilesOvtTileReader();
    const auto decoded = ovtReader->read(MercatorTile(14, 8600, 5800), zstd);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, mvt);
    EXPECT_FALSE(ovtReader->read(MercatorTile(14, 1, 1), zstd));
}

// A stored tile that cannot be decoded is reported and removed, so that it is
// downloaded again rather than failing on every read.
TEST_F(SqliteTilesTest, UnreadableTileIsDeleted) {
    createLocalTilesIfMissing(TileInfo::Dem);
    createLocalTilesIfMissing(TileInfo::Ovt);
    ZstandardD zstd;
    std::vector<int16_t> grid(514 * 514, 100);
    auto xdem = tilekit::encodeXDem(grid, 514, tilekit::XDemOptions{});
    // Half the encoded bytes are cut off, which leaves a genuine beginning with an incomplete
    // rest.
    xdem.resize(xdem.size() / 2);
    const MercatorTile tile(11, 1072, 718);
    createSqliteTilesWriter(TileInfo::Dem)
        ->add(tile, TileVersion{11, 0}, xdem.data(), static_cast<int>(xdem.size()));
    auto reader = createSqliteTilesXDemTileReader();
    std::vector<int16_t> out(514 * 514);
    const LogCapture log;
    EXPECT_THROW(reader->read(tile, zstd, out.data(), out.size()), IOException);
    EXPECT_TRUE(log.contains("[E] sqlitetilesreader: removing unreadable Dem tile 11,1072,718"));
    // The read both throws and deletes, so a caller that catches the exception sees the tile as
    // missing from then on.
    EXPECT_FALSE(reader->exists(tile));

    // A metadata tile of a version no longer read.
    createLocalTilesIfMissing(TileInfo::Met);
    const std::vector<uint8_t> oldMet(100, 0);
    createSqliteTilesWriter(TileInfo::Met)
        ->add(MercatorTile(8, 134, 89), TileVersion{}, oldMet.data(),
              static_cast<int>(oldMet.size()));
    auto metReader = createSqliteTilesMetadataReader(TileInfo::Met);
    EXPECT_THROW(metReader->read(MercatorTile(8, 134, 89), zstd), IOException);
    EXPECT_FALSE(metReader->exists(MercatorTile(8, 134, 89)));
}

// A map tile that does not decode is reported to the caller (its texture is
// drawn empty) but neither deleted nor does it unrecord its area: the user
// would lose the tile and the area's completeness for a picture detail.
TEST_F(SqliteTilesTest, UnreadableMapTileIsKept) {
    // createTables is called before any container exists here, so the folder has to be made by
    // hand first.
    std::filesystem::create_directories(TileInfo::localTilesDirectory());
    SqliteOfflineDataAreas::createTables(TileInfo::offlineAreasPath());
    SqliteOfflineDataAreas areas(TileInfo::offlineAreasPath());
    areas.add(OfflineDataArea(134, 89, ""));
    createLocalTilesIfMissing(TileInfo::Ovt);
    ZstandardD zstd;
    // Six zoom levels lie between 14 and 8, so the parent is found by dividing by 64: 8576 / 64 =
    // 134 and 5696 / 64 = 89.
    const MercatorTile inArea(14, 8576, 5696);  // in 8/134/89
    // A 20-byte Ovt blob has no payload; the other is a header and garbage.
    const std::vector<uint8_t> headerOnly(20, 0);
    // After the 20 header bytes, 44 bytes of 0xA5 remain, which do not begin with the zstd magic
    // number.
    std::vector<uint8_t> garbage(64, 0xA5);
    const auto writer = createSqliteTilesWriter(TileInfo::Ovt);
    writer->add(MercatorTile(14, 1, 1), TileVersion{}, headerOnly.data(), 20);
    writer->add(inArea, TileVersion{}, garbage.data(), static_cast<int>(garbage.size()));
    auto ovtReader = createSqliteTilesOvtTileReader();
    const LogCapture log;
    try {
        // With no payload after the header there is no frame to open, and this is reported as an
        // invalid format. An empty blob, by contrast, is not an error for the elevation reader.
        ovtReader->read(MercatorTile(14, 1, 1), zstd);
        FAIL();
    } catch (const InvalidFileFormatException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid format of 'zstd decoding: not compressed by zstd!' file. ");
    }
    EXPECT_THROW(ovtReader->read(inArea, zstd), IOException);
    EXPECT_TRUE(ovtReader->exists(MercatorTile(14, 1, 1)));
    EXPECT_TRUE(ovtReader->exists(inArea));
    // The area covers the garbage tile, so it would be the one to disappear if map tiles were
    // treated like metadata tiles.
    EXPECT_TRUE(areas.exists(OfflineDataArea(134, 89, "")));
    EXPECT_FALSE(log.contains("removing unreadable"));
}

// Deleting an unreadable metadata tile must also remove the record of the zoom-8 area around it,
// or the area would still count as complete with a hole in it.
TEST_F(SqliteTilesTest, AnUnreadableTileUnrecordsItsArea) {
    // The tile was once deleted on any exception (memory running out
    // included) while its area stayed recorded, so it was never fetched again.
    std::filesystem::create_directories(TileInfo::localTilesDirectory());
    SqliteOfflineDataAreas::createTables(TileInfo::offlineAreasPath());
    SqliteOfflineDataAreas areas(TileInfo::offlineAreasPath());
    areas.add(OfflineDataArea(134, 89, ""));
    // The neighbouring area is the control: only the area that holds the broken tile may be
    // unrecorded.
    areas.add(OfflineDataArea(134, 90, ""));
    createLocalTilesIfMissing(TileInfo::Met);
    const std::vector<uint8_t> broken(100, 0);
    const auto writer = createSqliteTilesWriter(TileInfo::Met);
    // One level below zoom 8, halving gives the area: 268 / 2 = 134 and 178 / 2 = 89.
    writer->add(MercatorTile(9, 268, 178), TileVersion{}, broken.data(), 100);  // in 8/134/89
    ZstandardD zstd;
    auto reader = createSqliteTilesMetadataReader(TileInfo::Met);
    EXPECT_THROW(reader->read(MercatorTile(9, 268, 178), zstd), IOException);
    EXPECT_FALSE(reader->exists(MercatorTile(9, 268, 178)));
    EXPECT_FALSE(areas.exists(OfflineDataArea(134, 89, "")));
    EXPECT_TRUE(areas.exists(OfflineDataArea(134, 90, "")));
}

// Follows the area record through add, touch, remove and clear, including a row that the store did
// not write itself.
TEST_F(SqliteTilesTest, OfflineAreas) {
    const std::string path = TileInfo::offlineAreasPath();
    std::filesystem::create_directories(TileInfo::localTilesDirectory());
    SqliteOfflineDataAreas::createTables(path);
    SqliteOfflineDataAreas store(path);
    EXPECT_TRUE(store.all().empty());
    const OfflineDataArea area(134, 89, "");
    store.touch(area);   // not stored: nothing happens
    store.remove(area);  // likewise
    store.add(area);
    // Adding an area twice is allowed and leaves one row, as the size check below shows.
    store.add(area);
    const auto all = store.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].tile, MercatorTile(8, 134, 89));
    EXPECT_EQ(all[0].date.size(), 10u);  // YYYY-MM-DD
    EXPECT_TRUE(store.exists(area));
    store.touch(area);
    {
        CppSQLite3DB other;
        other.open(path);
        // The values are z, x, y, hash and date. The row has zoom 5 and a NULL date, yet it comes
        // back as 8/3/4 with an empty date: the stored zoom is not used, and NULL must not break
        // the listing.
        other.execDML("INSERT INTO offlineareas VALUES (5, 3, 4, 99, NULL);");
    }
    const auto more = store.all();
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].tile, MercatorTile(8, 3, 4));
    EXPECT_EQ(more[1].date, "");
    store.remove(area);
    EXPECT_FALSE(store.exists(area));
    store.clear();
    EXPECT_TRUE(store.all().empty());
}

// Checks that a failed insert throws and that the log carries SQLite's own error name and number.
TEST_F(SqliteTilesTest, OfflineAreaAddFailureText) {
    const std::string path = TileInfo::offlineAreasPath();
    std::filesystem::create_directories(TileInfo::localTilesDirectory());
    SqliteOfflineDataAreas::createTables(path);
    SqliteOfflineDataAreas store(path);
    {
        CppSQLite3DB other;
        other.open(path);
        // RAISE(ABORT) in a trigger ends the statement with SQLITE_CONSTRAINT, whose primary code
        // is the 19 expected in the log.
        other.execDML(
            "CREATE TRIGGER refuse BEFORE INSERT ON offlineareas "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    const LogCapture log;
    EXPECT_THROW(store.add(OfflineDataArea(134, 91, "")), IOException);
    EXPECT_TRUE(log.contains("[E] localtiles: adding 8,134,91 failed.SQLITE_CONSTRAINT"));
    EXPECT_TRUE(log.contains(", code 19"));
}

TEST(OfflineDataArea, ValueAndMargins) {
    // A position is mapped to its zoom-8 tile: (8.4908 + 180) / 360 * 256 is about 134.04, and the
    // Mercator row comes to about 89.67, so truncation gives 134/89.
    const OfflineDataArea area(LatLng(47.3508, 8.4908), "");
    EXPECT_EQ(area.tile, MercatorTile(8, 134, 89));
    EXPECT_EQ(area.toString(), "134/89");
    // The date follows the tile after a space, and an empty date adds nothing, not even the space.
    EXPECT_EQ(OfflineDataArea(134, 89, "2024-05-01").toString(), "134/89 2024-05-01");
    const LatLngBounds b = area.tile.bounds();
    const LatLngBounds same = area.boundsWithMargin(0);
    EXPECT_NEAR(same.west, b.west, 1e-9);
    EXPECT_NEAR(same.north, b.north, 1e-9);
    // The margin is in metres and moves all four edges outwards. One degree of latitude is about
    // 111 km, so 1000 m gives roughly 0.009 degrees. East and west are compared by direction only,
    // as degrees of longitude shrink towards the poles.
    const LatLngBounds wide = area.boundsWithMargin(1000);
    EXPECT_LT(wide.west, b.west);
    EXPECT_GT(wide.east, b.east);
    EXPECT_LT(wide.south, b.south);
    EXPECT_GT(wide.north, b.north);
    // About one kilometre: a hundredth of a degree of latitude, give or take.
    EXPECT_NEAR(wide.north - b.north, 0.009, 0.001);
}

}  // namespace
