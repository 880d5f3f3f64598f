// Map tile payloads: the tile header and its zstd-compressed vector tile.
#include <cstdint>
#include <exception>

#include "FuzzSupport.h"
#include "core/ZstandardD.h"
#include "data/OvtTile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static ZstandardD decompressor;
    try {
        (void)decompressOvtPayload(data, size, decompressor);
    } catch (const std::exception&) {
    }
    return 0;
}
