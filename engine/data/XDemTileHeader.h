#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

/// Header of an elevation tile (xdem): versions, samples per side, the world
/// tile it was cut for, and one offset table per level of detail. Every
/// number in the file is big-endian.
struct XDemTileHeader {
    static constexpr int kFixedSize = 34;

    /// One level of detail: the grid reduced by 2^res per side, cut into
    /// tiles x tiles blocks; block k spans offsets[k] .. offsets[k+1].
    struct Resolution {
        int32_t res = 0;
        int32_t tiles = 0;
        int32_t zerror = 0;
        int32_t clevel = 0;
        std::vector<uint32_t> offsets;

        /// " -res 0: 4x4 tiles, zerror:5, clevel:3"
        std::string toString() const;
    };

    int32_t fileVersion = 0;
    int32_t version = 0;
    int32_t size = 0;
    int32_t worldColumn = 0;
    int32_t worldRow = 0;
    int32_t worldZoom = 0;
    std::vector<std::shared_ptr<Resolution>> resolutions;

    /// Reads and checks the header and every level table from the start of
    /// the stream. A header that fails the checks, or a stream that ends
    /// inside the level tables, throws InvalidFileFormatException.
    static XDemTileHeader read(std::istream& in);

    static bool isSizeSupported(int32_t size) noexcept;

    /// Samples per side of one block of a level (0 when undefined).
    int32_t subTileSize(const Resolution& resolution) const noexcept;

    /// "v:11.0, size:514, worldtile: 1072/718/11, filesize:123" plus one line
    /// per level when asked for.
    std::string toString(bool withResolutions) const;
};
