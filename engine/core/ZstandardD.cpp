#include "core/ZstandardD.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <new>
#include <sstream>

#include "core/Exceptions.h"

namespace {

/// Most bytes the blocks present in a frame can produce, read from the block
/// headers alone. A header's content size is only a claim; this bound is what
/// the data can back. A truncated block counts as a full one. A block larger
/// than the frame's block maximum ends the count: the format forbids it and
/// no encoder writes it, although libzstd 1.5.4 still expands such a run
/// block (up to 2 MiB from 4 bytes), so a frame of them fails for want of room.
std::uint64_t blockBound(const void* source, std::size_t length) {
    ZSTD_frameHeader header;
    if (ZSTD_getFrameHeader(&header, source, length) != 0) {
        return 0;
    }
    if (header.frameType == ZSTD_skippableFrame) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(source);
    std::size_t pos = header.headerSize;
    std::uint64_t bound = 0;
    while (length - pos >= 3) {
        const std::uint32_t word = bytes[pos] | (bytes[pos + 1] << 8) | (bytes[pos + 2] << 16);
        pos += 3;
        const bool last = word & 1;
        const std::uint32_t type = (word >> 1) & 3;
        const std::uint32_t size = word >> 3;
        std::size_t payload = size;
        if (size > header.blockSizeMax) {
            break;
        }
        if (type == 0) {  // raw
            bound += size;
        } else if (type == 1) {  // run of one byte
            bound += size;
            payload = 1;
        } else if (type == 2) {  // compressed
            bound += header.blockSizeMax;
        } else {
            break;  // reserved type: zstd rejects the frame
        }
        if (length - pos < payload) {
            bound += header.blockSizeMax;
            break;
        }
        pos += payload;
        if (last) {
            break;
        }
    }
    return bound;
}

}  // namespace

ZstandardD::ZstandardD() : context_(ZSTD_createDCtx()) {
    if (context_ == nullptr) {
        throw std::bad_alloc();
    }
}

ZstandardD::~ZstandardD() {
    ZSTD_freeDCtx(context_);
}

std::uint64_t ZstandardD::contentSize(const void* source, std::size_t sourceLength) const {
    const unsigned long long size = ZSTD_getFrameContentSize(source, sourceLength);
    if (size == ZSTD_CONTENTSIZE_UNKNOWN) {
        throw InvalidFileFormatException("zstd decoding: original size unknown!", "");
    }
    if (size == ZSTD_CONTENTSIZE_ERROR) {
        throw InvalidFileFormatException("zstd decoding: not compressed by zstd!", "");
    }
    return size;
}

std::uint64_t ZstandardD::producibleSize(const void* source, std::size_t sourceLength) const {
    return std::min(contentSize(source, sourceLength), blockBound(source, sourceLength));
}

std::size_t ZstandardD::decompress(const void* source, std::size_t sourceLength, void* destination,
                                   std::size_t capacity, bool quiet) {
    const std::size_t written =
        ZSTD_decompressDCtx(context_, destination, capacity, source, sourceLength);
    if (ZSTD_isError(written)) {
        const std::string text = std::string("zstd error: ") + ZSTD_getErrorName(written);
        spdlog::error(text);
        throw IOException(text);
    }
    if (!quiet) {
        std::ostringstream line;
        line << "zstd decoding: " << static_cast<double>(written) * 100 / sourceLength << "% ("
             << sourceLength << "->" << written << ")";
        spdlog::debug(line.str());
    }
    return written;
}

std::string ZstandardD::decompress(const std::string& source, bool quiet) {
    // The size comes from a header that may be garbled. When the blocks that
    // follow cannot produce it, the frame is broken anyway: allocate only what
    // they can produce, so a forged size never allocates gigabytes, and let
    // zstd report why the frame fails.
    const std::uint64_t allocation = producibleSize(source.data(), source.size());
    std::string result(static_cast<std::size_t>(allocation), '\0');
    const std::size_t written =
        decompress(source.data(), source.size(), result.data(), result.size(), quiet);
    result.resize(written);
    return result;
}
