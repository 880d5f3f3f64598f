// The heap set-up for Mesa's large blocks: a block of a few MiB comes from
// the heap's reservation, which the kernel is told to map in huge pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/Sanitizers.h"
#include "shell/LargeBlockHeap.h"
#include "testsupport/Skip.h"

namespace {

constexpr bool kSanitizerAllocator = ORVANTA_ADDRESS_SANITIZER || ORVANTA_THREAD_SANITIZER;

struct Mapping {
    std::uintptr_t begin = 0, end = 0;
    std::string name, flags;
};

/// The mapping of this process that holds `address`, from /proc/self/smaps.
Mapping mappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping current;
    bool found = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> begin >> dash >> end && dash == '-') {
            if (found)
                break;
            current = {begin, end, "", ""};
            std::string skip;
            for (int i = 0; i < 4 && fields >> skip; ++i) {
            }
            fields >> current.name;
            found = begin <= at && at < end;
        } else if (found && line.rfind("VmFlags:", 0) == 0) {
            current.flags = line.substr(8);
        }
    }
    return found ? current : Mapping{};
}

TEST(LargeBlockHeap, ALargeBlockLiesInTheHeapMarkedForHugePages) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        ORVANTA_SKIP_MACHINE() << "no transparent huge pages in this kernel";
    // A sanitizer serves malloc from its own allocator: glibc's heap, which
    // the set-up tunes, holds no block.
    if (kSanitizerAllocator)
        ORVANTA_SKIP_MACHINE() << "a sanitizer's allocator serves malloc, not glibc's heap";
    ASSERT_TRUE(prepareLargeBlockHeap());
    // An elevation grid's size: a mapping of its own without the set-up.
    constexpr std::size_t kBlock = 8u << 20;
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    // Its start may share a page with what the heap held before.
    const Mapping mapping = mappingOf(static_cast<char*>(block) + kBlock / 2);
    EXPECT_EQ(mapping.name, "[heap]");
    EXPECT_NE((" " + mapping.flags + " ").find(" hg "), std::string::npos)
        << "flags: " << mapping.flags;
    std::free(block);
}

}  // namespace
