#pragma once

// Small vector tiles written in the test: one layer "shapes" of features
// given as geometry command lists.
#include <protozero/pbf_writer.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace map {

inline uint32_t zz(int32_t v) { return protozero::encode_zigzag32(v); }

/// One layer "shapes" with features of the given types and command lists.
inline std::string syntheticTile(const std::vector<std::pair<int, std::vector<uint32_t>>>& features) {
    std::string layer;
    protozero::pbf_writer l(layer);
    l.add_uint32(15, 2);
    l.add_string(1, "shapes");
    for (const auto& [type, geometry] : features) {
        std::string feature;
        protozero::pbf_writer f(feature);
        f.add_enum(3, type);
        f.add_packed_uint32(4, geometry.begin(), geometry.end());
        l.add_message(2, feature);
    }
    l.add_uint32(5, 8192);
    std::string tile;
    protozero::pbf_writer t(tile);
    t.add_message(3, layer);
    return tile;
}

inline std::vector<uint32_t> rectangle(int x0, int y0, int x1, int y1) {
    return {9, zz(x0), zz(y0), 26, zz(x1 - x0), zz(0), zz(0), zz(y1 - y0), zz(x0 - x1), zz(0), 15};
}

}  // namespace map
