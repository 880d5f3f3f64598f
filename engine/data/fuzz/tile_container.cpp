// Tile containers (SQLite files) given as garbage or cut-off files: opening,
// counting and reading the stored tiles of each kind must end in an engine
// exception at worst.
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "FuzzSupport.h"
#include "core/CppSQLite3.h"
#include "core/ZstandardD.h"
#include "data/SqliteTilesReader.h"

namespace {

/// The tiles the file lists (at most a few), read straight from the table.
std::vector<MercatorTile> storedTiles(const std::string& path) {
    std::vector<MercatorTile> tiles;
    try {
        CppSQLite3DB db;
        db.open(path, SQLITE_OPEN_READONLY);
        CppSQLite3Statement s = db.compileStatement("SELECT hash FROM tiles LIMIT 8;");
        CppSQLite3Query q = s.execQuery();
        while (!q.eof()) {
            tiles.push_back(MercatorTile::fromHash(q.getInt64Field(0)));
            q.nextRow();
        }
    } catch (const std::exception&) {
    }
    tiles.push_back(MercatorTile(10, 536, 358));
    return tiles;
}

template <typename Reader, typename Read>
void readAll(const std::string& path, Read&& read) {
    try {
        Reader reader(path);
        (void)reader.count();
        for (const MercatorTile& tile : storedTiles(path)) {
            try {
                if (reader.exists(tile))
                    read(reader, tile);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static ZstandardD decompressor;
    static std::vector<std::int16_t> grid(std::size_t{1} << 20);
        // Each reader may delete an unreadable tile: each gets a fresh copy.
    {
        const fuzz::TempFile file(data, size, "_dem.sqlite");
        readAll<SqliteTilesXDemTileReader>(file.path(), [](auto& r, const MercatorTile& t) {
            (void)r.read(t, decompressor, grid.data(), grid.size());
        });
    }
    {
        const fuzz::TempFile file(data, size, "_ovt.sqlite");
        readAll<SqliteTilesOvtTileReader>(
            file.path(), [](auto& r, const MercatorTile& t) { (void)r.read(t, decompressor); });
    }
    {
        const fuzz::TempFile file(data, size, "_met.sqlite");
        readAll<SqliteTilesMetadataReader>(
            file.path(), [](auto& r, const MercatorTile& t) { (void)r.read(t, decompressor); });
    }
    return 0;
}
