#pragma once

#include "base/BuildTree.h"
#include "map/style/Style.h"
#include "map/util/Rapidjson.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace map::style::test {

/// The text of a file, empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline std::filesystem::path positronDir() {
    return std::filesystem::path(buildtree::sharedDir()) / "data/style/positron";
}

/// JSON text parsed into a document that conversions can view.
struct Json {
    JSDocument document;
    explicit Json(const std::string& text) { document.Parse(text.c_str()); }
    conversion::Convertible view() const { return conversion::Convertible(document); }
};

}  // namespace map::style::test
