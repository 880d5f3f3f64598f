/*
 * Stores one terrain tile and one area while the folder is still writable, seals the folder, then
 * opens the same stores through a second manager. The inner scope ends before the seal, so the
 * first manager is gone and the second has to open everything from disk. From there reads must
 * give back the stored data, while adding a tile must throw an IOException.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "core/ReadOnlyStores.h"
#include "core/ZstandardD.h"
#include "core/tests/ReadOnlyFolder.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesReader.h"
#include "data/SqliteTilesWriter.h"
#include "testsupport/Skip.h"
#include "tilekit/XDemEncoder.h"

// Installed data in a folder the program cannot write (a read-only mount, an
// administrator's install): the terrain is read as it is, the areas are known,
// and the stores refuse changes instead of failing to open.
TEST(ReadOnlyTiles, AreReadFromAFolderThatCannotBeWritten) {
    ReadOnlyFolder folder("tiles-readonly");
    AppPaths::set(folder.path(), folder.path() + "/docs", folder.path() + "/cache");
    std::vector<int16_t> grid(514 * 514);
    // The remainder keeps every value within 0 to 3999, which fits int16_t although there are
    // 264,196 samples.
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<int16_t>(i % 4000);
    const MercatorTile tile(11, 1072, 718);
    const OfflineDataArea area(134, 89, "");
    {
        MercatorTileManagerOfflineApp manager;
        manager.prepare();
        const auto xdem = tilekit::encodeXDem(grid, 514, tilekit::XDemOptions{});
        createSqliteTilesWriter(TileInfo::Dem)
            ->add(tile, TileVersion{11, 0}, xdem.data(), static_cast<int>(xdem.size()));
        manager.addOfflineAreas({area});
    }
    // Clears what the writable phase may have recorded, so the notice taken at the end comes from
    // the sealed folder.
    ReadOnlyStores::reset();
    if (!folder.seal())
        ORVANTA_SKIP_MACHINE() << "file permissions do not bind root (its _unprivileged test runs it as nobody)";

    MercatorTileManagerOfflineApp manager;
    EXPECT_NO_THROW(manager.prepare());
    const auto store = manager.offlineDataAreas();
    EXPECT_TRUE(store->exists(area));
    EXPECT_NO_THROW(store->touch(area));
    EXPECT_EQ(store->all().size(), 1u);

    ZstandardD zstd;
    const auto reader = createSqliteTilesXDemTileReader();
    ASSERT_TRUE(reader);
    // The grid holds no -5, so a sample the reader leaves unwritten makes the comparison below
    // fail.
    std::vector<int16_t> out(514 * 514, -5);
    EXPECT_TRUE(reader->read(tile, zstd, out.data(), out.size()));
    EXPECT_EQ(out, grid);

    const auto writer = manager.localTilesWriter(TileInfo::Dem);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->exists(tile));
    EXPECT_THROW(writer->add(MercatorTile(11, 1, 1), TileVersion{11, 0}, nullptr, 0), IOException);
    EXPECT_TRUE(ReadOnlyStores::takeOpenedNotice());
    // SQLite keeps these two files beside a database in write-ahead mode; reading must not leave
    // them in the folder.
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(TileInfo::containerPath(TileInfo::Dem) + suffix));
    ReadOnlyStores::reset();
}
