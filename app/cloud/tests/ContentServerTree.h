#pragma once

// The folder a loopback nginx serves for the area download tests: the
// content tree the tile tools build, completed with the neighbouring
// archives a real server has.

#include <filesystem>
#include <memory>
#include <vector>

#include "NginxServer.h"
#include "core/LatLng.h"
#include "data/MercatorTile.h"
#include "data/TileInfo.h"
#include "tilekit/ContentTree.h"

namespace cloudtest {

/// Copies `content` to `server`. The content tree holds the archives with
/// data only; a real server has one for every zoom-6 tile. Areas around
/// `centre` reach with their margins into the neighbours of its archive, so
/// those get archives without the wanted tiles (one placeholder tile each,
/// at the archive's own zoom).
inline void writeServerTree(const std::filesystem::path& content,
                            const std::filesystem::path& server, const LatLng& centre) {
    namespace fs = std::filesystem;
    fs::create_directories(server.parent_path());
    fs::copy(content, server, fs::copy_options::recursive);
    const MercatorTile archive = MercatorTile::fromLatLng(centre, 6);
    for (auto kind : {TileInfo::Dem, TileInfo::Met}) {
        tilekit::TileBlobs blobs;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const MercatorTile t(6, archive.x() + dx, archive.y() + dy);
                const fs::path file = server.string() + MercatorTileInfo::serverPath(kind) +
                                      MercatorTileInfo::archiveName(t);
                if (!fs::exists(file)) {
                    std::vector<uint8_t> blob(600, 0);  // an archive is longer than its header
                    blob[1] = 11;
                    blobs[t] = blob;
                }
            }
        }
        tilekit::writeArchives(kind, blobs, server.string());
    }
}

/// nginx serving the tree `writeServerTree` makes in `root` at /good/; none
/// when nginx, the shared data or the content tree is missing.
inline std::unique_ptr<NginxServer> startContentServer(const std::filesystem::path& content,
                                                       const std::filesystem::path& root,
                                                       const LatLng& centre) {
    namespace fs = std::filesystem;
    if (!nginxInstalled() || !fs::exists(content / "status.json") ||
        !fs::exists(ORVANTA_SHARED_DIR)) {
        return nullptr;
    }
    fs::remove_all(root);
    writeServerTree(content, root / "server", centre);
    return std::make_unique<NginxServer>(
        root / "nginx", "    location /good/ { alias " + (root / "server").string() + "/; }\n");
}

}  // namespace cloudtest
