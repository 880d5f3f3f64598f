// Replays files through a fuzz harness without libFuzzer: the normal build's
// tests run every seed and every input that ever failed through the same
// entry point the fuzzer drives. A crash, a sanitizer report or an
// allocation beyond what any sound input needs fails the test.
//
//   fuzz_<name> FILE_OR_FOLDER...   (folders are read recursively; absent ones skipped)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The fuzzer runs with -malloc_limit_mb=32; the replay holds inputs to the
// same bound, so a forged size in a few bytes fails here too.
constexpr std::size_t kMaxAllocation = std::size_t{32} << 20;

void* allocate(std::size_t size) {
    if (size > kMaxAllocation) {
        std::fprintf(stderr, "fuzz replay: allocation of %zu bytes\n", size);
        std::abort();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (size > kMaxAllocation) {
        std::fprintf(stderr, "fuzz replay: allocation of %zu bytes\n", size);
        std::abort();
    }
    const auto alignment = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

#include "testsupport/MallocBackedNew.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::recursive_directory_iterator(path)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
        } else if (fs::is_regular_file(path)) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    // The empty input first: every harness must take it.
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const fs::path& file : files) {
        std::fprintf(stderr, "fuzz replay: %s\n", file.c_str());
        const std::vector<std::uint8_t> bytes = readFile(file);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("fuzz replay: %zu inputs\n", files.size() + 1);
    return 0;
}
