/*
 * Turns a stored block of an elevation tile into 16-bit samples: its byte range comes from the
 * level's offset table, the bytes are decompressed with zstd, and the resulting LERC blob is
 * decoded into the given grid. A level that is stored takes this path once; another one is
 * assembled from f x f blocks of the first level. The scratch vectors are shared by successive
 * reads, and the composing path decodes into a grid of its own because it needs a whole source
 * block before it can thin it out. Header parsing comes first, since block sides and ranges depend
 * on it.
 */
#include "data/XDemTileReader.h"

#include <Lerc_c_api.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <limits>

#include "core/Exceptions.h"
#include "core/ZstandardD.h"

namespace {

// LERC adds a small header to the raster; a block's blob never needs more
// than the raw samples plus this much.
constexpr std::size_t kLercSlack = 4096;

}  // namespace

// Asks for the blob's dimensions first, because lerc_decode is told no capacity for out. A raster
// smaller than outCount is accepted, so the caller has to compare the returned shape with the one
// it expects.
LercRaster decodeLercBlock(const void* blob, std::size_t blobSize, int16_t* out,
                           std::size_t outCount, bool quiet) {
    // LERC takes the size as unsigned int; a larger one would be cut by the casts below.
    if (blobSize > std::numeric_limits<unsigned int>::max()) {
        throw InvalidFileFormatException("lerc_getBlobInfo(...) failed", "");
    }
    std::array<unsigned int, 10> info{};
    std::array<double, 3> range{};
    const auto* bytes = static_cast<const unsigned char*>(blob);
    if (lerc_getBlobInfo(bytes, static_cast<unsigned int>(blobSize), info.data(), range.data(),
                         static_cast<int>(info.size()), static_cast<int>(range.size())) != 0) {
        throw InvalidFileFormatException("lerc_getBlobInfo(...) failed", "");
    }
    const unsigned int depth = info[2];
    const unsigned int cols = info[3];
    const unsigned int rows = info[4];
    const unsigned int bands = info[5];
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the capacity
    // check.
    const std::size_t count = std::size_t{cols} * rows;
    // Only one band of single values fits the caller's grid; anything larger
    // than the grid would be written past its end.
    if (depth != 1 || bands != 1 || count > outCount) {
        throw InvalidFileFormatException("lerc_decode(...) failed", "");
    }
    if (lerc_decode(bytes, static_cast<unsigned int>(blobSize), 0, nullptr, 1,
                    static_cast<int>(cols), static_cast<int>(rows), 1, 2, out) != 0) {
        throw InvalidFileFormatException("lerc_decode(...) failed", "");
    }
    if (!quiet) {
        spdlog::debug("lerc decoding: {}% ({}->{})",
                      static_cast<double>(count) * 100.0 / static_cast<double>(blobSize), blobSize,
                      count);
    }
    return LercRaster{cols, rows};
}

// Keeps just the stream's address for later seeks; both derived readers own their stream as a
// member, so it stays valid while they are in use.
void XDemTileReader::readHeader(std::istream& in) {
    in_ = &in;
    header_ = XDemTileHeader::read(in);
}

int32_t XDemTileReader::blockSide(int res) const noexcept {
    for (const auto& level : header_.resolutions) {
        if (level->res == res) {
            return header_.subTileSize(*level);
        }
    }
    // Composed levels fill a grid with the first level's block side, so this fallback must match
    // the one in read().
    return header_.resolutions.empty() ? 0 : header_.subTileSize(*header_.resolutions.front());
}

bool XDemTileReader::readBlock(ZstandardD& decompressor, const XDemTileHeader::Resolution& level,
                               int x, int y, int16_t* out, std::size_t outCount, bool quiet) {
    if (x < 0 || y < 0 || x >= level.tiles || y >= level.tiles) {
        throw ArgumentOutOfRangeException("xdem block " + std::to_string(x) + "/" +
                                          std::to_string(y) + " outside level " +
                                          std::to_string(level.res));
    }
    // Blocks are numbered row by row: with 4 tiles per side, x 1 and y 2 give k = 9, whose bytes
    // run from offsets[9] to offsets[10].
    const std::size_t k = static_cast<std::size_t>(y) * level.tiles + x;
    if (k + 1 >= level.offsets.size()) {
        throw ArgumentOutOfRangeException("xdem block index " + std::to_string(k) +
                                          " outside offset table");
    }
    const int32_t b = header_.subTileSize(level);
    const std::size_t samples = static_cast<std::size_t>(b) * b;
    // The side is 0 when a level divides finer than one sample: size 512 with res 2 and 255 tiles
    // is 512 / 1020.
    if (b <= 0 || samples > outCount) {
        throw InvalidFileFormatException(
            "xdem block of " + std::to_string(b) + " samples per side does not fit the grid", "");
    }
    // Room for the compressed bytes of a block and for its LERC blob: the
    // samples plus LERC's own header; a block needing more is broken.
    const std::size_t capacity = samples * 2 + kLercSlack;
    // The vector may be longer than this block needs, so the limits below use capacity, not
    // size(). A side of 128 gives 16384 samples and a capacity of 36864 bytes.
    std::vector<char>& blob = scratch_->blob;
    if (blob.size() < capacity) {
        blob.resize(capacity);
    }
    const uint32_t begin = level.offsets[k];
    const uint32_t end = level.offsets[k + 1];
    // The order test is needed because the difference is unsigned: begin 4294967295 and end 0
    // would wrap to a length of 1. The upper limit also ensures that the range fits raw.
    if (end < begin || end - begin > capacity) {
        throw InvalidFileFormatException("xdem block " + std::to_string(k) +
                                             " has a broken byte range " + std::to_string(begin) +
                                             ".." + std::to_string(end),
                                         "");
    }
    // A tile cut short hands zstd only the bytes that exist; it then reports
    // the frame as broken.
    const char* bytes = nullptr;
    std::size_t got = 0;
    if (memory_ != nullptr) {
        // Both ends are clamped to the memory: of 1000 bytes, a range 900..1200 yields 100 bytes,
        // and 1100..1200 yields none with the pointer at the end.
        bytes = memory_ + std::min<std::size_t>(begin, memoryLength_);
        got = begin < memoryLength_ ? std::min<std::size_t>(end, memoryLength_) - begin : 0;
    } else {
        std::vector<char>& raw = scratch_->raw;
        if (raw.size() < capacity) {
            raw.resize(capacity);
        }
        // A short read of an earlier block leaves the stream failed; without this the seek, and
        // every later block, would fail too. If the seek itself fails, got stays 0.
        in_->clear();
        in_->seekg(begin);
        if (*in_) {
            in_->read(raw.data(), end - begin);
            got = static_cast<std::size_t>(in_->gcount());
        }
        bytes = raw.data();
    }
    const uint64_t content = decompressor.contentSize(bytes, got);
    if (content > capacity) {
        throw InvalidFileFormatException("xdem block " + std::to_string(k) + " states " +
                                             std::to_string(content) + " bytes, more than a " +
                                             std::to_string(b) + "x" + std::to_string(b) +
                                             " block can hold",
                                         "");
    }
    const std::size_t decoded = decompressor.decompress(bytes, got, blob.data(), capacity, quiet);
    const LercRaster raster = decodeLercBlock(blob.data(), decoded, out, outCount, quiet);
    if (raster.count() == samples && raster.columns != static_cast<std::size_t>(b)) {
        // The right number of samples in rows of another length: read as the
        // block's rows they would all be out of place.
        throw InvalidFileFormatException(
            "xdem level " + std::to_string(level.res) + " block " + std::to_string(x) + "/" +
                std::to_string(y) + ": a " + std::to_string(raster.columns) + "x" +
                std::to_string(raster.rows) + " raster where " + std::to_string(b) + "x" +
                std::to_string(b) + " is due",
            "");
    }
    // A raster of another sample count is already in out by now; false reports it, whether it was
    // smaller or, where outCount had room, larger.
    return raster.count() == samples;
}

bool XDemTileReader::read(ZstandardD& decompressor, int res, int x, int y, int16_t* out,
                          std::size_t outCount, bool quiet) {
    if (header_.resolutions.empty()) {
        throw InvalidFileFormatException("xdem tile has no levels", "");
    }
    for (const auto& level : header_.resolutions) {
        if (level->res == res) {
            return readBlock(decompressor, *level, x, y, out, outCount, quiet);
        }
    }
    // Compose the level from the first stored one, keeping every f-th sample.
    const XDemTileHeader::Resolution& first = *header_.resolutions.front();
    // Checked before the shift, which keeps f at 32768 or less.
    if (res < 0 || res > 15) {
        throw ArgumentOutOfRangeException("xdem level " + std::to_string(res) + " out of range");
    }
    const int f = 1 << res;
    const int32_t b = header_.subTileSize(first);
    const std::size_t samples = static_cast<std::size_t>(b) * b;
    if (b <= 0 || samples > outCount) {
        throw InvalidFileFormatException(
            "xdem block of " + std::to_string(b) + " samples per side does not fit the grid", "");
    }
    // Each source block supplies m x m samples: side 128 at res 1 gives f = 2 and m = 64, so four
    // blocks fill the four quarters of out.
    const int m = b / f;
    std::vector<int16_t>& grid = scratch_->grid;
    if (grid.size() < samples) {
        grid.resize(samples);
    }
    bool good = true;
    for (int i = 0; i < f; ++i) {
        for (int j = 0; j < f; ++j) {
            // The call stands left of && so that it runs even after an earlier block returned
            // false; the other way round, the remaining blocks would be skipped.
            good =
                readBlock(decompressor, first, x * f + j, y * f + i, grid.data(), samples, quiet) &&
                good;
            for (int kk = 0; kk < m; ++kk) {
                for (int l = 0; l < m; ++l) {
                    // With b 128, f 2 and m 64, the values i 1, j 0, kk 3, l 5 copy grid row 6,
                    // column 10 to out row 67, column 5.
                    out[static_cast<std::size_t>(i * m + kk) * b + j * m + l] =
                        grid[static_cast<std::size_t>(kk * f) * b + l * f];
                }
            }
        }
    }
    return good;
}

// The base is constructed before file_ exists, so the header can be parsed only here in the body,
// once the file is open.
XDemTileReaderFile::XDemTileReaderFile(const std::string& path, XDemScratch* scratch)
    : XDemTileReader(scratch) {
    file_.open(path, std::ios::binary);
    if (!file_.is_open()) {
        throw FileNotFoundException(path);
    }
    readHeader(file_);
}

// Member order matters: buffer_ is declared before stream_, which reads through it. The stream
// serves the header alone; after setMemory(), blocks are taken from data directly.
XDemTileReaderBuffer::XDemTileReaderBuffer(const void* data, std::size_t length,
                                           XDemScratch* scratch)
    : XDemTileReader(scratch), buffer_(static_cast<const char*>(data), length), stream_(&buffer_) {
    readHeader(stream_);
    setMemory(static_cast<const char*>(data), length);
}
