#pragma once

#include <filesystem>
#include <string>

/// The folders of the build a program or test program runs from: the
/// checkout, the build folder and the shared public data beside the
/// checkout. They are found when the program runs, never compiled in, so
/// that no compile line names the checkout's place and a clone in another
/// folder builds from the compiler cache of the first. The build folder is
/// the one ORVANTA_BUILD_TREE names, else the nearest folder above the
/// program that holds build-tree.txt (written when the build is
/// configured); it names the other two. Empty strings where there is none
/// (an installed program).
namespace buildtree {

std::string sourceDir();
std::string binaryDir();
std::string sharedDir();

struct Folders {
    std::string source;
    std::string binary;
    std::string shared;
};

/// The rule behind the three: the build folder `named` when it is not
/// empty, else the nearest folder above `program` that holds
/// build-tree.txt, and the folders that file names.
Folders find(const std::string& named, const std::filesystem::path& program);

}  // namespace buildtree
