// Metadata tiles: header, sections (zstd), entries, names and regions.
#include <cstdint>
#include <exception>

#include "FuzzSupport.h"
#include "core/ZstandardD.h"
#include "data/MetadataReader.h"

// One try covers every accessor: the first throw skips the remaining entries and joinedCodes(),
// and the input still ends normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static ZstandardD decompressor;
    try {
        MetadataReaderBuffer reader(data, size, decompressor, false);
        // The cap of 64 bounds the work when an input states a large count.
        for (int i = 0; i < reader.count() && i < 64; ++i) {
            (void)reader.name(i);
            (void)reader.secondName(i);
            (void)reader.regions(i);
            (void)reader.entry(i);
        }
        (void)reader.joinedCodes();
    } catch (const std::exception&) {
    }
    return 0;
}
