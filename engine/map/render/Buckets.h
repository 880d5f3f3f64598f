#pragma once

#include "map/style/Color.h"
#include "map/style/Types.h"
#include "map/tile/GeometryTileFeature.h"

#include <array>
#include <cstdint>
#include <vector>

namespace map {

/// Four normalised bytes: a premultiplied colour or four parameters.
using PackedBytes = std::array<uint8_t, 4>;
PackedBytes packColor(const Color& color);

/// A vertex of a fill: tile position; the fill colour, the outline colour and
/// the parameters (opacity) of its feature.
struct FillVertex {
    int16_t x, y;
    PackedBytes color0;
    PackedBytes color1;
    PackedBytes color2;
};
static_assert(sizeof(FillVertex) == 16);

/// A vertex of a line: centre position and extrusion (units of half the line
/// width, times kExtrudeScale), the side across the line (-1, 0, 1 times
/// kExtrudeScale) and the feature's colour and parameters.
struct LineVertex {
    static constexpr float kExtrudeScale = 1024.0f;
    int16_t x, y, ex, ey;
    int16_t side, unused;
    PackedBytes color0;
    PackedBytes color2;
};
static_assert(sizeof(LineVertex) == 20);

/// Fill triangles and outline segments of the features of one layer.
struct FillBucket {
    std::vector<FillVertex> vertices;
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> lines;

    /// Groups the rings into polygons, keeps each polygon's 500 largest holes
    /// and triangulates it.
    void addFeature(const TileGeometry& geometry, PackedBytes color, PackedBytes outline,
                    PackedBytes params);
    std::size_t byteSize() const {
        return vertices.size() * sizeof(FillVertex) + (triangles.size() + lines.size()) * 4;
    }
};

struct LineLayout {
    style::LineCapType cap = style::LineCapType::Butt;
    style::LineJoinType join = style::LineJoinType::Miter;
    float miterLimit = 2.0f;
    float roundLimit = 1.05f;
};

/// Extruded triangles of the lines of one layer: segments as quads, joins
/// (miter, bevel, round) and caps (butt, square, round) as extra triangles.
struct LineBucket {
    std::vector<LineVertex> vertices;
    std::vector<uint32_t> triangles;

    /// Adds every ring of the geometry as a line; polygon rings (closed) get
    /// a join where they close instead of two caps.
    void addFeature(const TileGeometry& geometry, uint8_t type, const LineLayout& layout,
                    PackedBytes color, PackedBytes params);
    std::size_t byteSize() const {
        return vertices.size() * sizeof(LineVertex) + triangles.size() * 4;
    }

private:
    void addLine(const TileRing& line, bool closed, const LineLayout& layout, PackedBytes color,
                 PackedBytes params);
    uint32_t vertex(TilePoint p, float ex, float ey, float side, PackedBytes color,
                    PackedBytes params);
};

}  // namespace map
