#include "shell/LargeBlockHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

/// glibc's largest threshold for serving a block from the heap.
constexpr int kLargestHeapBlock = 32 << 20;
constexpr int kReserve = 512 << 20;
/// glibc's default growth beyond each request.
constexpr int kDefaultTopPad = 128 << 10;
constexpr std::uintptr_t kHugePage = 2u << 20;

}  // namespace

bool prepareLargeBlockHeap() {
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // Never hand the reservation back: a heap grown again would not be
    // marked for huge pages.
    mallopt(M_TRIM_THRESHOLD, 2 * kReserve);
    mallopt(M_TOP_PAD, kReserve);
    const auto begin = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Larger than any free space the heap has yet: it grows by the pad.
    void* volatile block = std::malloc(16 << 20);
    std::free(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, kDefaultTopPad);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = end & ~(kHugePage - 1);
    if (begin == static_cast<std::uintptr_t>(-1) || last <= first)
        return false;
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
}
