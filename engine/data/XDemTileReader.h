#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "core/MemoryBuffer.h"
#include "data/XDemTileHeader.h"

class ZstandardD;

/// Scratch memory of block decoding: the compressed bytes of a block read
/// from a file, the decompressed LERC blob and the grid a composed level is
/// cut from. It only grows. A caller that opens one reader per stored tile
/// keeps one of these for all of them, so that reading a tile allocates
/// nothing once the first tile of a size has been read.
struct XDemScratch {
    std::vector<char> raw;
    std::vector<char> blob;
    std::vector<int16_t> grid;
};

/// Decodes one block of one level of an elevation tile (zstd frame holding a
/// LERC raster of signed 16-bit elevations) into a caller's grid. A level the
/// tile does not store is composed from the first level by decimation.
/// Not for concurrent use: reads move the shared stream and reuse scratch.
class XDemTileReader {
public:
    virtual ~XDemTileReader() = default;

    const XDemTileHeader& header() const noexcept { return header_; }

    /// Fills side x side samples (side = the level's block side) of block
    /// (x = column, y = row) of level res. outCount is the capacity of out in
    /// samples; a block that would not fit throws InvalidFileFormatException,
    /// and so does one with side x side samples in another shape (its rows
    /// would land out of place), naming the level and the block.
    /// Returns false when a block decoded to another sample count.
    bool read(ZstandardD& decompressor, int res, int x, int y, int16_t* out, std::size_t outCount,
              bool quiet);

    /// One stored block of one level.
    bool readBlock(ZstandardD& decompressor, const XDemTileHeader::Resolution& level, int x, int y,
                   int16_t* out, std::size_t outCount, bool quiet);

    /// Block side of the level read() would serve for res (0 when none).
    int32_t blockSide(int res) const noexcept;

protected:
    /// With no scratch given the reader keeps its own.
    explicit XDemTileReader(XDemScratch* scratch)
        : scratch_(scratch != nullptr ? scratch : &ownScratch_) {}
    void readHeader(std::istream& in);
    /// Blocks of a reader over memory are decoded where they lie.
    void setMemory(const char* data, std::size_t length) noexcept {
        memory_ = data;
        memoryLength_ = length;
    }

private:
    XDemScratch ownScratch_;
    XDemScratch* scratch_;
    std::istream* in_ = nullptr;
    const char* memory_ = nullptr;
    std::size_t memoryLength_ = 0;
    XDemTileHeader header_;
};

/// Reader over a tile file.
class XDemTileReaderFile : public XDemTileReader {
public:
    /// Throws FileNotFoundException when the file cannot be opened.
    explicit XDemTileReaderFile(const std::string& path, XDemScratch* scratch = nullptr);

private:
    std::ifstream file_;
};

/// Reader over a tile held in memory; the memory must outlive the reader.
class XDemTileReaderBuffer : public XDemTileReader {
public:
    XDemTileReaderBuffer(const void* data, std::size_t length, XDemScratch* scratch = nullptr);

private:
    MemoryBuffer buffer_;
    std::istream stream_;
};

/// The shape of a decoded LERC raster.
struct LercRaster {
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::size_t count() const noexcept { return columns * rows; }
};

/// LERC blob to samples, row by row; returns the raster's shape. A blob that
/// does not decode, or holds more than outCount samples, throws
/// InvalidFileFormatException.
LercRaster decodeLercBlock(const void* blob, std::size_t blobSize, int16_t* out,
                           std::size_t outCount, bool quiet);
