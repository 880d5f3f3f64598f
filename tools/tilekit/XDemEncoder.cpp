/*
 * Packs elevation samples into a binary file of one or more levels, each split into square blocks
 * that are compressed with LERC and then Zstandard. The header and the offset tables are sized and
 * reserved first, blocks are appended behind them, and each offset is filled in as its block's
 * position becomes known. The two public encoders differ only in where samples come from: one
 * thins a single full grid for each level, the other takes a ready grid per level. Both check the
 * grid sizes first, because the shared writer reads samples unchecked.
 */
#include "tilekit/XDemEncoder.h"

#include <Lerc_c_api.h>

#include <cmath>
#include <stdexcept>

#include "tilekit/Zstd.h"

namespace tilekit {

namespace {

// High byte first, and only the low 16 bits are kept: 512 is stored as 02 00. The two bytes must
// already exist in `out`.
void put16(std::vector<uint8_t>& out, std::size_t at, int v) {
    out[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

void put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

}  // namespace

std::vector<uint8_t> encodeLerc(const int16_t* samples, int columns, int rows, double maxZError) {
    // Two passes: the first call gives the buffer size, the second fills it and reports the bytes
    // used, to which the blob is trimmed. Both need the same arguments, or the buffer might not
    // fit.
    unsigned int needed = 0;
    if (lerc_computeCompressedSize(samples, 2, 1, columns, rows, 1, 0, nullptr, maxZError,
                                   &needed) != 0) {
        throw std::runtime_error("lerc: cannot compute the blob size");
    }
    std::vector<uint8_t> blob(needed);
    unsigned int written = 0;
    if (lerc_encode(samples, 2, 1, columns, rows, 1, 0, nullptr, maxZError, blob.data(), needed,
                    &written) != 0) {
        throw std::runtime_error("lerc: encoding failed");
    }
    blob.resize(written);
    return blob;
}

namespace {

/// The file with every block's samples taken from sample(level index, row,
/// column) in the level's own grid.
template <typename Sample>
std::vector<uint8_t> encodeLevels(int size, const XDemOptions& options, Sample&& sample) {
    // 34 fixed bytes, then for each level 4 bytes of settings and one 4-byte offset per block plus
    // one more. A level of 2 by 2 blocks takes 4 + 4 * 5 = 24 bytes.
    std::size_t headerSize = 34;
    for (const XDemLevel& level : options.levels) {
        headerSize += 4 + 4 * (static_cast<std::size_t>(level.tiles) * level.tiles + 1);
    }
    // Filled with zeros, so header bytes that nothing below writes, such as 6 to 9 and 16 to 31,
    // are stored as 0.
    std::vector<uint8_t> out(headerSize, 0);
    put16(out, 0, options.fileVersion);
    put16(out, 2, options.version);
    put16(out, 4, size);
    put16(out, 10, options.worldColumn);
    put16(out, 12, options.worldRow);
    put16(out, 14, options.worldZoom);
    put16(out, 32, static_cast<int>(options.levels.size()));

    std::size_t table = 34;
    for (std::size_t index = 0; index < options.levels.size(); ++index) {
        const XDemLevel& level = options.levels[index];
        const int f = 1 << level.res;
        // Samples along a block's edge: size 512 with res 1 and 4 tiles gives 512 / (2 * 4) = 64.
        // The division rounds down, so samples left over by an uneven split end up in no block.
        const int side = size / (f * level.tiles);
        if (side <= 0) {
            throw std::invalid_argument("xdem: level leaves no samples per block");
        }
        out[table] = static_cast<uint8_t>(level.res);
        out[table + 1] = static_cast<uint8_t>(level.tiles);
        out[table + 2] = static_cast<uint8_t>(options.maxZError);
        out[table + 3] = static_cast<uint8_t>(options.zstdLevel);
        std::vector<int16_t> block(static_cast<std::size_t>(side) * side);
        for (int by = 0; by < level.tiles; ++by) {
            for (int bx = 0; bx < level.tiles; ++bx) {
                for (int r = 0; r < side; ++r) {
                    for (int c = 0; c < side; ++c) {
                        block[static_cast<std::size_t>(r) * side + c] =
                            sample(index, by * side + r, bx * side + c);
                    }
                }
                const std::vector<uint8_t> lerc =
                    encodeLerc(block.data(), side, side, options.maxZError);
                const std::vector<uint8_t> frame =
                    zstdCompress(lerc.data(), lerc.size(), options.zstdLevel);
                const std::size_t k = static_cast<std::size_t>(by) * level.tiles + bx;
                // Taken before the block is appended, so it is the block's start, counted from the
                // beginning of the file. Blocks are numbered row by row.
                put32(out, table + 4 + 4 * k, static_cast<uint32_t>(out.size()));
                out.insert(out.end(), frame.begin(), frame.end());
            }
        }
        const std::size_t last = static_cast<std::size_t>(level.tiles) * level.tiles;
        // The extra entry marks the end of the last block, so any block's length is the next
        // offset minus its own.
        put32(out, table + 4 + 4 * last, static_cast<uint32_t>(out.size()));
        table += 4 + 4 * (last + 1);
    }
    return out;
}

}  // namespace

std::vector<uint8_t> encodeXDem(const std::vector<int16_t>& grid, int size,
                                const XDemOptions& options) {
    if (static_cast<std::size_t>(size) * size != grid.size()) {
        throw std::invalid_argument("xdem: grid does not hold size x size samples");
    }
    return encodeLevels(size, options, [&](std::size_t index, int row, int column) {
        // Takes each f-th sample without averaging. With size 512 and res 2, row 3, column 5 of
        // the level reads grid[3 * 4 * 512 + 5 * 4], which is 6164.
        const std::size_t f = std::size_t{1} << options.levels[index].res;
        return grid[row * f * size + column * f];
    });
}

std::vector<uint8_t> encodeXDemLevels(const std::vector<std::vector<int16_t>>& levelGrids, int size,
                                      const XDemOptions& options) {
    if (levelGrids.size() != options.levels.size()) {
        throw std::invalid_argument("xdem: one grid per level needed");
    }
    for (std::size_t i = 0; i < levelGrids.size(); ++i) {
        // A level's grid has size shifted right by res on each side: 512 with res 1 needs 256 *
        // 256 samples, and any other number is refused.
        const std::size_t side = static_cast<std::size_t>(size >> options.levels[i].res);
        if (levelGrids[i].size() != side * side) {
            throw std::invalid_argument("xdem: level grid does not hold its samples");
        }
    }
    return encodeLevels(size, options, [&](std::size_t index, int row, int column) {
        const std::size_t side = static_cast<std::size_t>(size >> options.levels[index].res);
        return levelGrids[index][static_cast<std::size_t>(row) * side + column];
    });
}

}  // namespace tilekit
