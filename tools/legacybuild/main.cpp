// Writes legacy elevation files (one version-10 xdem per area tile) into an
// application directory's legacy folder, from SRTM .hgt files.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/DurableFile.h"
#include "core/AppPaths.h"
#include "data/LegacyTileFiles.h"
#include "data/TileInfo.h"
#include "tilekit/DemArguments.h"
#include "tilekit/Hgt.h"
#include "tilekit/LegacyDem.h"

namespace {

// Turns elevation files into legacy tile files, several at a time. The command line becomes an
// Options, whose boxes and elevation files settle a list of area tiles without duplicates. The
// marker image is written first; then worker threads take tiles from that list through one shared
// counter, build each in memory and write it out. A failed tile raises a shared flag that stops
// new tiles from being started and sets the exit code, while errors outside the workers end in
// main with the usage text.
struct Options {
    std::string app;
    std::vector<std::string> dems;
    std::vector<LatLngBounds> boxes;
    int zstdLevel = 3;
    int threads = 4;
};

void usage() {
    std::cerr <<
        R"(usage: orvanta-legacybuild --app DIR --dem FILE.hgt [options]
  --app DIR             application directory; files go to DIR/tiles/dem/4/
  --dem FILE.hgt        SRTM elevation file (repeatable)
  --bbox W,S,E,N        only area tiles meeting this box (repeatable;
                        default: the area of the .hgt files)
  --zstd-level N        zstd level of the blocks (default 3)
  --threads N           area tiles built at once (default 4)
)";
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i onto the option's value, so the loop's own ++i then moves to the next option. An
        // option that ends the command line throws instead of reading past argv.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--app") {
            o.app = std::filesystem::absolute(value()).lexically_normal().string();
        } else if (arg == "--dem") {
            o.dems.push_back(value());
        } else if (arg == "--bbox") {
            o.boxes.push_back(tilekit::parseBox(value()));
        } else if (arg == "--zstd-level") {
            o.zstdLevel = std::stoi(value());
        } else if (arg == "--threads") {
            // At least one worker must run or no tile would be built: 0 becomes 1, and 40 becomes
            // 16.
            o.threads = std::clamp(std::stoi(value()), 1, 16);
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    if (o.app.empty() || o.dems.empty()) {
        throw std::runtime_error("--app and --dem are needed");
    }
    // Normalising keeps a trailing slash, so out/ still ends in one here; it is cut because run
    // appends /docs and /cache. The size check leaves a bare / alone.
    while (o.app.size() > 1 && o.app.back() == '/') {
        o.app.pop_back();
    }
    return o;
}

/// A one-pixel PNG: the marker whose presence makes a folder legacy data.
const unsigned char kMarkerPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

void writeFile(const std::string& path, const void* data, std::size_t length) {
    // Readers never see a half-written file.
    std::string error;
    if (!writeFileDurably(path, {static_cast<const char*>(data), length}, &error))
        throw std::runtime_error(error);
}

int run(const Options& o) {
    // Set before the folder and tile paths are asked for, as those calls are given no application
    // directory.
    AppPaths::set(o.app, o.app + "/docs", o.app + "/cache");
    tilekit::DemSource source;
    const std::vector<LatLngBounds> boxes = tilekit::addDemFiles(source, o.dems, o.boxes);
    std::vector<AreaTile> tiles;
    for (const LatLngBounds& box : boxes) {
        for (const AreaTile& tile : tilekit::legacyTilesCovering(box)) {
            // Boxes that overlap can yield the same tile twice; keeping one copy means no two
            // workers build the same tile.
            if (std::find(tiles.begin(), tiles.end(), tile) == tiles.end()) {
                tiles.push_back(tile);
            }
        }
    }
    const std::string folder = LegacyTileInfo::directory(TileInfo::Dem);
    std::filesystem::create_directories(folder);
    writeFile(folder + "map.png", kMarkerPng, sizeof(kMarkerPng));

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex logMutex;
    const auto work = [&] {
        // Each index goes to one worker only. With 3 tiles and 4 workers, one draws index 3 and
        // leaves at once. The flag is looked at between tiles, so tiles already under way are
        // finished.
        for (std::size_t i = next++; i < tiles.size() && !failed; i = next++) {
            try {
                int covered = 0;
                const auto bytes =
                    tilekit::buildLegacyDemFile(source, tiles[i], o.zstdLevel, &covered);
                const std::string path = legacyTilePath(TileInfo::Dem, tiles[i]);
                writeFile(path, bytes.data(), bytes.size());
                std::lock_guard lock(logMutex);
                spdlog::info("legacybuild: {} ({} bytes, {:.1f}% covered)", path, bytes.size(),
                             100.0 * covered / (tilekit::kLegacyDemSide * tilekit::kLegacyDemSide));
            } catch (const std::exception& e) {
                // An exception leaving a thread's function would end the whole process, so it is
                // logged here and turned into the flag.
                std::lock_guard lock(logMutex);
                spdlog::error("legacybuild: {}", e.what());
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < o.threads; ++t) {
        threads.emplace_back(work);
    }
    // The workers use locals of this function by reference, so all must end before it returns.
    for (auto& thread : threads) {
        thread.join();
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "orvanta-legacybuild: " << e.what() << "\n";
        usage();
        return 2;
    }
}
