#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/MercatorTile.h"

class ZstandardD;

/// The Ovt map tile file: a 20-byte header (three values, then x, y and z as
/// big-endian signed 16-bit numbers, then 8 reserved bytes) followed by one
/// zstd frame that states its size and holds a Mapbox vector tile.
struct OvtTileHeader {
    static constexpr std::size_t kSize = 20;

    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    MercatorTile tile;

    /// Missing bytes of a short blob read as 0; nothing past it is read.
    static OvtTileHeader read(const uint8_t* data, std::size_t length);
};

/// The vector tile bytes of an Ovt tile. A payload that is no zstd frame
/// (also an empty one) or states no size throws InvalidFileFormatException;
/// corrupt data throws IOException.
std::shared_ptr<const std::string> decompressOvtPayload(const uint8_t* data, std::size_t length,
                                                        ZstandardD& decompressor);
