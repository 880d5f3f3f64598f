/*
 * Wraps zstd for whole buffers held in memory, once through the one-shot call and once through the
 * streaming call.
 */
#include "tilekit/Zstd.h"

#include <zstd.h>

#include <stdexcept>

namespace tilekit {

std::vector<uint8_t> zstdCompress(const void* data, std::size_t length, int level) {
    // The bound covers the worst case, so incompressible input still fits.
    std::vector<uint8_t> out(ZSTD_compressBound(length));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), data, length, level);
    if (ZSTD_isError(n)) {
        throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(n));
    }
    out.resize(n);
    return out;
}

std::vector<uint8_t> zstdCompressWithoutSize(const void* data, std::size_t length) {
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    // Must be set before compressing; ending the frame in a single call would otherwise record the
    // size.
    ZSTD_CCtx_setParameter(ctx, ZSTD_c_contentSizeFlag, 0);
    std::vector<uint8_t> out(ZSTD_compressBound(length) + 64);
    ZSTD_inBuffer in{data, length, 0};
    ZSTD_outBuffer dst{out.data(), out.size(), 0};
    const std::size_t rest = ZSTD_compressStream2(ctx, &dst, &in, ZSTD_e_end);
    ZSTD_freeCCtx(ctx);
    // A nonzero rest means unflushed output.
    if (ZSTD_isError(rest) || rest != 0) {
        throw std::runtime_error("zstd: streaming compression failed");
    }
    out.resize(dst.pos);
    return out;
}

}  // namespace tilekit
