#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/BuildTree.h"

namespace datatest {

/// The real public data folder, or empty when this checkout has none.
inline std::string sharedData() {
    const std::filesystem::path dir = std::filesystem::path(buildtree::sharedDir()) / "data";
    return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const void* data, std::size_t length) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
}

/// A fresh folder for one test under the build tree.
inline std::string scratchDir(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(buildtree::binaryDir()) / "test-scratch" / "data" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

/// Folder of the npm reference package, or empty when not installed.
inline std::string pmtilesTool() {
    const std::filesystem::path dir =
        std::filesystem::path(buildtree::sourceDir()) / "tools" / "npm" / "pmtiles";
    if (!std::filesystem::is_directory(dir / "node_modules" / "pmtiles")) {
        return {};
    }
    return dir.string();
}

/// Runs a command and returns its standard output.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    pclose(pipe);
    return out;
}

}  // namespace datatest
