#include "core/MemoryBuffer.h"

MemoryBuffer::MemoryBuffer(const char* data, std::size_t length) {
    // The get area is only ever read; the base class wants non-const pointers.
    char* begin = const_cast<char*>(data);
    setg(begin, begin, begin + length);
}

MemoryBuffer::pos_type MemoryBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                             std::ios_base::openmode /*mode*/) {
    const pos_type invalid(off_type(-1));
    const off_type size = egptr() - eback();
    off_type base;
    switch (direction) {
        case std::ios_base::beg:
            base = 0;
            break;
        case std::ios_base::cur:
            base = gptr() - eback();
            break;
        case std::ios_base::end:
            base = size;
            break;
        default:
            return pos_type(gptr() - eback());
    }
    // Compare before adding so that no pointer outside the block is formed.
    if (offset < -base || offset > size - base) {
        return invalid;
    }
    const off_type target = base + offset;
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

MemoryBuffer::pos_type MemoryBuffer::seekpos(pos_type position, std::ios_base::openmode mode) {
    return seekoff(off_type(position), std::ios_base::beg, mode);
}
