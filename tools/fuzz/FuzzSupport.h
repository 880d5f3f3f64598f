#pragma once

// Helpers shared by the fuzz harnesses.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <spdlog/spdlog.h>

namespace fuzz {

/// Silences the engine's logging: decoders log every refused input, and
/// some shell code writes what it takes to standard output (std::cout; the
/// fuzzer and the replay report through stdio, which stays).
inline void quietLogs() {
    static const bool once = [] {
        spdlog::set_level(spdlog::level::off);
        std::cout.rdbuf(nullptr);  // a stream without a buffer drops every write
        return true;
    }();
    (void)once;
}

/// Writes the input to a file of this process (for decoders that read paths)
/// and removes it again when the object goes.
class TempFile {
public:
    TempFile(const std::uint8_t* data, std::size_t size, const std::string& suffix)
        : path_((std::filesystem::temp_directory_path() /
                 ("orvanta_fuzz_" + std::to_string(getpid()) + suffix))
                    .string()) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        if (file) {
            if (size > 0)
                std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fuzz
