#include "base/BuildTree.h"

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTreeFile = "build-tree.txt";

fs::path findBinaryDir(const std::string& named, const fs::path& program) {
    std::error_code error;
    if (!named.empty())
        return fs::absolute(named, error);
    for (fs::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (fs::is_regular_file(dir / kTreeFile, error))
            return dir;
        if (dir == dir.root_path())
            break;
    }
    return {};
}

const buildtree::Folders& running() {
    static const buildtree::Folders found = [] {
        const char* named = std::getenv("ORVANTA_BUILD_TREE");
        std::error_code error;
        return buildtree::find(named ? named : "", fs::read_symlink("/proc/self/exe", error));
    }();
    return found;
}

}  // namespace

namespace buildtree {

/// build-tree.txt holds one "name=folder" a line.
Folders find(const std::string& named, const fs::path& program) {
    Folders folders;
    const fs::path binary = findBinaryDir(named, program);
    if (binary.empty())
        return folders;
    folders.binary = binary.string();
    std::ifstream in(binary / kTreeFile);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        if (name == "source")
            folders.source = line.substr(equals + 1);
        else if (name == "shared")
            folders.shared = line.substr(equals + 1);
    }
    return folders;
}

std::string sourceDir() {
    return running().source;
}
std::string binaryDir() {
    return running().binary;
}
std::string sharedDir() {
    return running().shared;
}

}  // namespace buildtree
