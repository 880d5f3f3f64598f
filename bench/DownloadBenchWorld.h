#pragma once
// Shared by the download benchmarks: synthetic tile archives laid out like
// the content server's (one per zoom-6 tile, every tile of the kind's zooms
// inside the covered block), the tile sets of a block of offline areas as the
// application asks for them, and the engine-side pieces a job needs (offline
// manager over real containers, a callback that records and consents).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "data/DownloadController.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManager.h"
#include "data/OfflineDataArea.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"
#include "data/TileInfo.h"
#include "tilekit/OVTilesWriter.h"

namespace dlbench {

namespace fs = std::filesystem;

/// A square block of zoom-8 offline areas and the zooms fetched per kind
/// (the application's: elevation 8-11, map 8-14, metadata 8).
struct AreaBlock {
    int x0 = 0;
    int y0 = 0;
    int side = 3;
    int demTop = 11;
    int ovtTop = 14;

    std::vector<OfflineDataArea> areas() const {
        std::vector<OfflineDataArea> out;
        for (int y = y0; y < y0 + side; ++y) {
            for (int x = x0; x < x0 + side; ++x) {
                out.emplace_back(x, y, "");
            }
        }
        return out;
    }

    int topZoom(TileInfo::Type kind) const {
        return kind == TileInfo::Dem ? demTop : kind == TileInfo::Ovt ? ovtTop : 8;
    }

    /// Every tile of the areas, per kind, in a scrambled order (the
    /// application hands them over from a hash set).
    DownloadController::TileMap tiles() const {
        DownloadController::TileMap map;
        for (const auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Ovt}) {
            auto& list = map[kind];
            for (const auto& area : areas()) {
                for (int z = 8; z <= topZoom(kind); ++z) {
                    const auto d = area.tile.descendantsAtZoom(z);
                    list.insert(list.end(), d.begin(), d.end());
                }
            }
            uint64_t seed = 7;
            for (std::size_t i = list.size(); i > 1; --i) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                std::swap(list[i - 1], list[(seed >> 33) % i]);
            }
        }
        return map;
    }

    std::size_t tileCount() const {
        std::size_t n = 0;
        for (const auto& [kind, list] : tiles()) {
            n += list.size();
        }
        return n;
    }
};

/// Path of an archive below the content server's base address.
inline std::string archivePath(TileInfo::Type kind, const MercatorTile& archive) {
    return MercatorTileInfo::serverPath(kind) + MercatorTileInfo::archiveName(archive);
}

inline uint64_t mix(uint64_t v) {
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

/// Tile bytes sized like the real ones (scaled): elevation 20-60 KB, map
/// tiles 0.3-1.5 KB with one tile in twenty of zooms 12 and up the same empty
/// one (lakes: runs and shared entries in the directories), metadata 2-6 KB. One elevation
/// tile in forty is missing, as where the source has no data. The version
/// header is valid and the tile's own coordinates blank.
inline std::vector<uint8_t> syntheticTile(TileInfo::Type kind, const MercatorTile& tile,
                                          double scale) {
    const uint64_t h = mix((uint64_t(kind) << 60) ^ (uint64_t(tile.z()) << 52) ^
                           (uint64_t(uint32_t(tile.x())) << 26) ^ uint64_t(uint32_t(tile.y())));
    std::size_t size = 0;
    bool empty = false;
    switch (kind) {
        case TileInfo::Dem:
            if (h % 40 == 0) {
                return {};
            }
            size = 20000 + h % 40000;
            break;
        case TileInfo::Ovt:
            empty = tile.z() >= 12 && h % 20 == 0;
            size = empty ? 120 : 300 + h % 1200;
            break;
        default:
            size = 2000 + h % 4000;
            break;
    }
    size = std::max<std::size_t>(32, static_cast<std::size_t>(static_cast<double>(size) * scale));
    std::vector<uint8_t> blob(empty ? 120 : size);
    blob[1] = kind == TileInfo::Ovt ? 1 : 11;  // file version, big-endian
    if (!empty) {
        for (std::size_t i = 20; i < blob.size(); ++i) {
            blob[i] = static_cast<uint8_t>((h >> ((i % 8) * 8)) + i);
        }
    }
    return blob;
}

/// Tiles of one archive: every tile of zooms 6..top below the zoom-6 tile
/// whose zoom-8 ancestor lies in [x0, x1] x [y0, y1] (zooms 6 and 7 whole);
/// metadata archives hold zoom 8 only.
inline std::map<uint64_t, tilekit::ArchiveTile> archiveContent(TileInfo::Type kind,
                                                               const MercatorTile& archive, int top,
                                                               int x0, int y0, int x1, int y1,
                                                               double scale) {
    std::map<uint64_t, tilekit::ArchiveTile> content;
    for (int z = kind == TileInfo::Met ? 8 : 6; z <= top; ++z) {
        const int shift = z - 6;
        for (int ly = 0; ly < (1 << shift); ++ly) {
            for (int lx = 0; lx < (1 << shift); ++lx) {
                const MercatorTile tile(z, (archive.x() << shift) + lx,
                                        (archive.y() << shift) + ly);
                if (z >= 8) {
                    const MercatorTile a = tile.parentAtZoom(8);
                    if (a.x() < x0 || a.x() > x1 || a.y() < y0 || a.y() > y1) {
                        continue;
                    }
                }
                auto blob = syntheticTile(kind, tile, scale);
                if (blob.empty()) {
                    continue;
                }
                const uint64_t local =
                    tileIdFromZxy(static_cast<uint8_t>(shift), static_cast<uint32_t>(lx),
                                  static_cast<uint32_t>(ly));
                content[local] = tilekit::ArchiveTile{std::move(blob), 0};
            }
        }
    }
    return content;
}

/// The archives (by kind and zoom-6 tile) that serve a block of areas with a
/// ring of one area around it; `visit` gets each archive's bytes and its tile
/// count.
template <typename Visit>
void buildArchives(const AreaBlock& block, double scale, Visit&& visit) {
    const int x0 = block.x0 - 1;
    const int y0 = block.y0 - 1;
    const int x1 = block.x0 + block.side;
    const int y1 = block.y0 + block.side;
    for (const auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Ovt}) {
        for (int ay = y0 >> 2; ay <= y1 >> 2; ++ay) {
            for (int ax = x0 >> 2; ax <= x1 >> 2; ++ax) {
                const MercatorTile archive(6, ax, ay);
                const auto content =
                    archiveContent(kind, archive, block.topZoom(kind), x0, y0, x1, y1, scale);
                tilekit::OVTilesOptions options;
                options.archiveVersion = kind == TileInfo::Ovt ? 1 : 11;
                options.tileType = kind == TileInfo::Ovt ? 1 : 0;
                // Metadata long enough that even a tiny archive has the 256
                // bytes the job asks for first.
                options.metadataJson = R"({"kind":")" + TileInfo::typeName(kind) + R"(","pad":")" +
                                       std::string(256, ' ') + R"("})";
                visit(kind, archive, tilekit::writeOVTiles(content, options), content.size());
            }
        }
    }
}

/// The application's offline manager as far as the jobs use it.
class BenchManager final : public MercatorTileManagerOffline {
public:
    bool isAreaMissing(const ViewPoint&) override { return true; }
    bool isElevationMissing(const ViewPoint&) override { return true; }
    std::map<TileInfo::Type, std::vector<MercatorTile>> tilesForAreas(
        const std::vector<OfflineDataArea>&) override {
        return {};
    }
    std::shared_ptr<OfflineDataAreas> offlineDataAreas() override {
        if (!areas_) {
            const std::string path = TileInfo::offlineAreasPath();
            if (!fs::exists(path)) {
                SqliteOfflineDataAreas::createTables(path);
            }
            areas_ = std::make_shared<SqliteOfflineDataAreas>(path);
        }
        return areas_;
    }
    void addOfflineAreas(const std::vector<OfflineDataArea>& areas) override {
        offlineDataAreas()->addAll(areas);
    }

private:
    std::shared_ptr<OfflineDataAreas> areas_;
};

/// Records what the job reports and answers its size question with yes.
struct Recorder : DownloadJob::Callback, DownloadController::Host {
    CommandQueue queue;
    DownloadController* controller = nullptr;
    uint64_t question = 0;
    int questions = 0;
    int finishedType = -1;
    int finishedRequests = -1;
    std::vector<std::string> messages;

    CommandQueue& commandQueue() override { return queue; }
    DownloadJob::Callback* activeCallback() override { return this; }
    void onDownloadQuestion(uint64_t bytes) override {
        question = bytes;
        ++questions;
        if (controller != nullptr) {
            controller->startDownload();
        }
    }
    void onDownloadProgress(uint64_t, uint64_t, float) override {}
    void onDownloadFinished(int type, int requests, std::shared_ptr<ViewPoint>) override {
        finishedType = type;
        finishedRequests = requests;
    }
    void onDownloadMessage(const std::string& text, bool) override { messages.push_back(text); }
};

/// An application directory with empty containers for the three kinds.
inline void freshApplicationDirectory(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir / "ovtiles");
    AppPaths::set(dir.string(), dir.string(), dir.string());
    for (const auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Ovt}) {
        createLocalTilesIfMissing(kind);
    }
}

}  // namespace dlbench
