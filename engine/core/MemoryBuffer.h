#pragma once

#include <cstddef>
#include <streambuf>

/// Read-only stream buffer over a block of memory, so that a reader written
/// against an input stream can parse a blob that is already in memory.
/// It does not own the block and must not outlive it.
///
/// Reading is the base class's behaviour on the get area and stops with
/// end-of-file at the end of the block. A seek to a position outside the
/// block fails (returns the invalid position) and leaves the read position
/// where it was, so no reader can be steered past the block by a bad offset.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const char* data, std::size_t length);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode mode = std::ios_base::in) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode = std::ios_base::in) override;
};
