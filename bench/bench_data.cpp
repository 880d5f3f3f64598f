// libs: data tilekit
// Decoding an elevation block through the reader against zstd and LERC
// called directly; tile lookups in a container of 10,000 tiles; walking the
// directories of an archive of 50,000 tiles.

#include <Lerc_c_api.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/AppPaths.h"
#include "core/ZstandardD.h"
#include "data/OVTilesReader.h"
#include "data/SqliteTilesReader.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"
#include "data/XDemTileReader.h"
#include "tilekit/OVTilesWriter.h"
#include "tilekit/XDemEncoder.h"

namespace {

/// A terrain-like 514 x 514 grid: ridges and valleys with some roughness.
std::vector<int16_t> terrain() {
    std::vector<int16_t> grid(514 * 514);
    uint32_t seed = 1;
    for (int r = 0; r < 514; ++r) {
        for (int c = 0; c < 514; ++c) {
            // Unsigned arithmetic wraps by definition, so the grid is the same in every run. The
            // top four bits of the seed add 0 to 15 to the height.
            seed = seed * 1664525u + 1013904223u;
            const double h = 1500 + 700 * std::sin(r * 0.021) * std::cos(c * 0.017) +
                             250 * std::sin((r + 2 * c) * 0.07) + (seed >> 28);
            // Heights stay between 550 and 2465, well inside int16_t.
            grid[static_cast<std::size_t>(r) * 514 + c] = static_cast<int16_t>(h);
        }
    }
    return grid;
}

// Encoded on the first call and shared by the three elevation benchmarks, so that they decode the
// same bytes. They first call it ahead of their timed loops, which keeps the encoding out of the
// results.
const std::vector<uint8_t>& xdemTile() {
    static const std::vector<uint8_t> tile = tilekit::encodeXDem(terrain(), 514, {});
    return tile;
}

// A reader per tile over the stored bytes, as the container reader makes one
// for every tile it hands out, with the container's scratch memory.
void BM_XDemBlockThroughReader(benchmark::State& state) {
    const auto& tile = xdemTile();
    ZstandardD zstd;
    XDemScratch scratch;
    std::vector<int16_t> out(514 * 514);
    for (auto _ : state) {
        XDemTileReaderBuffer reader(tile.data(), tile.size(), &scratch);
        benchmark::DoNotOptimize(reader.read(zstd, 0, 0, 0, out.data(), out.size(), true));
    }
}
BENCHMARK(BM_XDemBlockThroughReader)->Unit(benchmark::kMicrosecond);

// The same through the elevation container: lookup, blob and decoding.
void BM_XDemTileThroughContainer(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / "orvanta-bench-xdem";
    // The library may call this function several times while it settles the number of passes, so
    // each call starts from an empty directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/dem.tiles";
    createLocalTilesTables(path);
    const MercatorTile tile(11, 1072, 718);
    {
        // The inner scope destroys the writer before the reader opens the same file.
        SqliteTilesWriter writer(TileInfo::Dem, path);
        writer.add(tile, TileVersion{11, 0}, xdemTile().data(),
                   static_cast<int>(xdemTile().size()));
    }
    SqliteTilesXDemTileReader reader(path);
    ZstandardD zstd;
    std::vector<int16_t> out(514 * 514);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.read(tile, zstd, out.data(), out.size()));
    }
}
BENCHMARK(BM_XDemTileThroughContainer)->Unit(benchmark::kMicrosecond);

// The baseline for the two benchmarks above: the header is parsed once before the loop, so a pass
// holds just the zstd and LERC steps. What the others take beyond this is the cost of the reader
// and the container.
void BM_XDemBlockDirect(benchmark::State& state) {
    const auto& tile = xdemTile();
    std::istringstream in(std::string(tile.begin(), tile.end()));
    const XDemTileHeader header = XDemTileHeader::read(in);
    // Neighbouring offsets bound a block, so block 0 runs from offsets[0] up to offsets[1], which
    // isn't part of it.
    const uint32_t begin = header.resolutions[0]->offsets[0];
    const uint32_t end = header.resolutions[0]->offsets[1];
    ZstandardD zstd;
    // The raw 16-bit grid takes 528392 bytes; the 4096 more leave room for what LERC adds around
    // it.
    std::vector<char> blob(514 * 514 * 2 + 4096);
    std::vector<int16_t> out(514 * 514);
    for (auto _ : state) {
        const std::size_t n =
            zstd.decompress(tile.data() + begin, end - begin, blob.data(), blob.size(), true);
        // No mask is asked for. The sizes say one value per pixel, 514 columns, 514 rows and one
        // band; data type 2 is LERC's signed 16-bit integer and has to match the element type of
        // out.
        benchmark::DoNotOptimize(lerc_decode(reinterpret_cast<const unsigned char*>(blob.data()),
                                             static_cast<unsigned int>(n), 0, nullptr, 1, 514, 514,
                                             1, 2, out.data()));
    }
}
BENCHMARK(BM_XDemBlockDirect)->Unit(benchmark::kMicrosecond);

void BM_ContainerLookups(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / "orvanta-bench-data";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/dem.tiles";
    createLocalTilesTables(path);
    {
        // One transaction for the fill; the lookups are what is measured.
        CppSQLite3DB db;
        db.open(path);
        db.execDML("begin transaction");
        // Compiled once for all 10,000 rows. It is declared after db and so destroyed before it,
        // which finalizes the statement while the connection is still open.
        CppSQLite3Statement add = db.compileStatement(
            "REPLACE INTO tiles (z, x, y, hash, file_version, version, data) "
            "VALUES(?,?,?,?,?,?,?);");
        const std::vector<uint8_t> blob(200, 7);
        for (int i = 0; i < 10000; ++i) {
            // Fills a block of 100 by 100 tiles, row by row: i = 250 gives x = 1050, y = 702.
            const MercatorTile tile(11, 1000 + i % 100, 700 + i / 100);
            // SQLite takes new bindings only on a statement that has been reset since its last
            // step.
            add.reset();
            add.bind(1, tile.z());
            add.bind(2, tile.x());
            add.bind(3, tile.y());
            add.bind(4, tile.hash());
            add.bind(5, 11);
            add.bind(6, 0);
            add.bind(7, blob.data(), static_cast<int>(blob.size()));
            add.execDML();
        }
        db.execDML("commit transaction");
    }
    SqliteTilesXDemTileReader reader(path);
    uint32_t seed = 5;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        // Twice the number of stored tiles, so about half of the lookups miss: i = 12345 gives y =
        // 823, below the last filled row at 799.
        const int i = static_cast<int>(seed % 20000);
        benchmark::DoNotOptimize(reader.exists(MercatorTile(11, 1000 + i % 100, 700 + i / 100)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContainerLookups);

void BM_ArchiveDirectoryWalk(benchmark::State& state) {
    std::map<uint64_t, tilekit::ArchiveTile> tiles;
    // 50,000 local ids of zooms 0..8 below one zoom-6 archive.
    for (uint64_t id = 0; tiles.size() < 50000; id += 1) {
        // The fill byte is the id modulo 256, so neighbouring tiles differ in content.
        tiles[id] = tilekit::ArchiveTile{std::vector<uint8_t>(8, static_cast<uint8_t>(id)), 0};
    }
    const std::vector<uint8_t> archive = tilekit::writeOVTiles(tiles, {});
    const MercatorTile archiveTile(6, 33, 22);
    ZstandardD zstd;
    for (auto _ : state) {
        // A new reader in each pass puts the opening of the archive and the loading of its
        // directories into the measured time, along with the lookups.
        OVTilesReaderString reader(archive.data(), 256, &zstd);
        for (const TileEntry& root : reader.rootDirectory()) {
            // A root entry's offset counts from the start of the leaf section, so the header's
            // offset for that section is added to reach the bytes.
            reader.addLeafDirectory(
                root.tileId, archive.data() + reader.header().leafDirectoriesOffset + root.offset,
                root.length);
        }
        uint64_t found = 0;
        for (const auto& [id, tile] : tiles) {
            // The map is keyed by ids local to the archive, while the reader is asked for global
            // ones. Summing the lengths gives the lookups a result that is used, so the compiler
            // can't drop them.
            found += reader.getEntry(globalTileIdOf(archiveTile, id)).length;
        }
        benchmark::DoNotOptimize(found);
    }
    // An item is one lookup, so the rate is per tile although a pass covers all 50,000.
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_ArchiveDirectoryWalk)->Unit(benchmark::kMillisecond);

}  // namespace
