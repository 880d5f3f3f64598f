#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ZSTD_DCtx_s;

/// Decompressor for zstd frames of tile payloads. Owns one zstd
/// decompression context that is reused for every frame its owner decodes;
/// one instance per thread. Every zstd failure becomes an engine exception:
/// header problems an InvalidFileFormatException, decoding problems an
/// IOException (logged first). The context stays usable after either.
class ZstandardD {
public:
    ZstandardD();
    virtual ~ZstandardD();

    ZstandardD(const ZstandardD&) = delete;
    ZstandardD& operator=(const ZstandardD&) = delete;

    /// Decompressed size recorded in the frame header. A skippable frame has
    /// size 0. Throws when the header has no size or is not a zstd header.
    std::uint64_t contentSize(const void* source, std::size_t sourceLength) const;

    /// The content size of the frame header, but no more than the frame's
    /// blocks can produce: what to allocate for a frame from outside, whose
    /// header may claim gigabytes for a few bytes. Throws as `contentSize`.
    std::uint64_t producibleSize(const void* source, std::size_t sourceLength) const;

    /// Decompresses one complete frame into the destination and returns the
    /// number of bytes written. Logs the ratio at debug level unless quiet.
    std::size_t decompress(const void* source, std::size_t sourceLength, void* destination,
                           std::size_t capacity, bool quiet);

    /// Decompresses one complete frame into a new string sized from its header.
    std::string decompress(const std::string& source, bool quiet);

private:
    ZSTD_DCtx_s* context_;
};
