/*
 * Vets file names before joining them to a folder and reads whole documents up to a size limit;
 * both functions that touch the disk refuse a path that is itself a symbolic link.
 */
#include "demo/DemoPaths.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
// 4 shifted left by 20 is 4,194,304 bytes; a file of exactly that size is still read.
constexpr std::uintmax_t kMaxDocumentBytes = 4u << 20;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 3 keeps the NUL in the set; without it the view would end after the
    // backslash.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> demoFilePath(const std::string& folder, const std::string& name) {
    if (!isPlainFileName(name)) {
        spdlog::error("demo: refused file name '{}'", name);
        return std::nullopt;
    }
    std::string path = folder + "/" + name;
    std::error_code error;
    // A path that does not exist is no link, so the name of a file yet to be written passes.
    if (std::filesystem::is_symlink(path, error)) {
        spdlog::error("demo: refused file name '{}': a link", name);
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> readDemoDocument(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        spdlog::error("demo: refused document '{}': a link", path);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMaxDocumentBytes) {
        spdlog::error("demo: refused document '{}': {} bytes", path, size);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
