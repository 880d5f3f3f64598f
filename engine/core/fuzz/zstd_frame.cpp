// zstd frames from tiles and archives: both decompression forms, and the
// sizes they report, must agree.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "FuzzSupport.h"
#include "core/ZstandardD.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static ZstandardD decompressor;
    const std::string source(reinterpret_cast<const char*>(data), size);
    std::string grown;
    bool grownOk = false;
    try {
        grown = decompressor.decompress(source, true);
        grownOk = true;
    } catch (const std::exception&) {
    }
    try {
        const std::uint64_t bound = decompressor.producibleSize(data, size);
        if (bound > decompressor.contentSize(data, size))
            std::abort();
        std::string fixed(static_cast<std::size_t>(bound), '\0');
        const std::size_t written =
            decompressor.decompress(data, size, fixed.data(), fixed.size(), true);
        fixed.resize(written);
        if (grownOk && fixed != grown)
            std::abort();  // the two forms decode one frame differently
    } catch (const std::exception&) {
        if (grownOk)
            std::abort();
    }
    return 0;
}
