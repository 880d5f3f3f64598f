// Elevation tiles (xdem): header, level tables and the blocks of each level.
#include <cstdint>
#include <exception>
#include <vector>

#include "FuzzSupport.h"
#include "core/ZstandardD.h"
#include "data/XDemTileReader.h"

// A std::exception counts as an ordinary refusal of the input, so it never reaches the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static ZstandardD decompressor;
    // Allocated once for all inputs; its 1048576 samples hold a block of up to 1024 x 1024.
    static std::vector<std::int16_t> grid(std::size_t{1} << 20);
    try {
        XDemTileReaderBuffer reader(data, size);
        for (int res = 0; res < 4; ++res) {
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}}) {
                // Caught per block, so one refused block does not keep the others from being
                // tried.
                try {
                    (void)reader.read(decompressor, res, x, y, grid.data(), grid.size(), true);
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
