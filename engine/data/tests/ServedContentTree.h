#pragma once

// The folder a content server serves for the area download tests: the
// content tree the tile tools build, completed with the neighbouring
// archives a real server has.

#include <filesystem>
#include <vector>

#include "base/BuildTree.h"
#include "core/LatLng.h"
#include "data/MercatorTile.h"
#include "data/TileInfo.h"
#include "tilekit/ContentTree.h"

namespace datatest {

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

/// The server's folder written by `writeServerTree` below `root` from the
/// build's content tree; empty when the shared data or the content tree is
/// missing.
inline std::filesystem::path servedContentTree(const std::filesystem::path& root,
                                               const LatLng& centre) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(buildtree::binaryDir()) / "content";
    if (!fs::exists(content / "status.json") || !fs::exists(buildtree::sharedDir()))
        return {};
    fs::remove_all(root);
    writeServerTree(content, root / "server", centre);
    return root / "server";
}

}  // namespace datatest
