#pragma once

#include "map/render/PaintPropertyBinders.h"
#include "map/style/LayerProperties.h"
#include "map/style/Types.h"
#include "map/tile/GeometryTileFeature.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map {

/// A vertex of a fill: tile position and room for one layer's colour and
/// parameters bytes (filled from that layer's paint when it is drawn).
struct FillVertex {
    int16_t x, y;
    PackedBytes color0;
    PackedBytes color2;
};
static_assert(sizeof(FillVertex) == 12);

/// A vertex of a line: the point in tile units doubled, with the round flag
/// in the low bit of x and the side (up) flag in the low bit of y; four bytes
/// with the extrusion (times kExtrudeScale, plus 128, each wrapped to a
/// byte), the direction and the line distance; and room for one layer's
/// colour and parameters bytes.
struct LineVertex {
    static constexpr double kExtrudeScale = 63.0;
    int16_t x, y;
    uint8_t indices[4];
    PackedBytes color0;
    PackedBytes color2;
};
static_assert(sizeof(LineVertex) == 16);

/// The style layers a bucket serves, by id (the group's first entry per id).
using LayerPropertiesMap =
    std::map<std::string, std::shared_ptr<const style::LayerProperties>, std::less<>>;

/// The paint of one style layer over a bucket's shared geometry: its binders
/// and, for the per-vertex ones, one entry per vertex.
struct LayerPaint {
    LayerBinders binders;
    std::vector<PackedBytes> color0;
    std::vector<PackedBytes> color2;
    std::string variantKey;
    bool perVertex(gfx::Attrib::Enum attribute) const;
};

/// The geometry of the features of one tile layer, laid out once for every
/// style layer of a group, with each layer's paint beside it.
class Bucket {
public:
    virtual ~Bucket() = default;
    /// Lays out the feature's geometry and writes every layer's paint for
    /// its vertices.
    virtual void addFeature(const GeometryTileFeature& feature, const TileGeometry& geometry,
                            std::size_t index, const CanonicalTileID& tile) = 0;
    virtual bool hasData() const = 0;
    virtual std::size_t byteSize() const = 0;
    /// The paint of a layer this bucket serves, or null.
    const LayerPaint* paintOf(std::string_view layerId) const;

protected:
    Bucket(const LayerPropertiesMap& layers, float zoom);
    void writePaint(std::size_t firstVertex, std::size_t vertexCount,
                    const GeometryTileFeature& feature, const CanonicalTileID& tile);
    std::size_t paintBytes() const;

private:
    std::map<std::string, LayerPaint, std::less<>> paint_;
};

/// Fill triangles and outline segments.
class FillBucket final : public Bucket {
public:
    FillBucket(const LayerPropertiesMap& layers, float zoom) : Bucket(layers, zoom) {}

    std::vector<FillVertex> vertices;
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> lines;

    /// Groups the rings into polygons, keeps each polygon's 500 largest holes
    /// and triangulates it (polygon features only).
    void addFeature(const GeometryTileFeature& feature, const TileGeometry& geometry,
                    std::size_t index, const CanonicalTileID& tile) override;
    void addGeometry(const TileGeometry& geometry);
    bool hasData() const override { return !triangles.empty() || !lines.empty(); }
    std::size_t byteSize() const override {
        return vertices.size() * sizeof(FillVertex) + (triangles.size() + lines.size()) * 4 +
               paintBytes();
    }
};

struct LineLayout {
    style::LineCapType cap = style::LineCapType::Butt;
    style::LineJoinType join = style::LineJoinType::Miter;
    float miterLimit = 2.0f;
    float roundLimit = 1.0f;
};

/// The part of a longer line that a clipped feature holds, from its
/// "mapbox_clip_start" and "mapbox_clip_end" properties (fractions of the
/// whole line), with the length of the piece in the tile.
struct LineClipRange {
    double start = 0, end = 0, total = 0;
};

/// Extruded lines: every point becomes a pair of vertices that the shader
/// pushes apart along the normal, with joins (miter, bevel, flipped bevel,
/// fake and real round) and caps (butt, square, round) made of further pairs
/// and fan vertices. Triangles chain the last vertices written, so a straight
/// run of n points costs 2n vertices and 2n - 2 triangles.
class LineBucket final : public Bucket {
public:
    /// `layout` holds the group leader's layout at the tile zoom; a join that
    /// depends on feature data is evaluated per feature at `zoom`.
    /// `overscaling` is 2 to the power of the tile zoom above its data's zoom.
    LineBucket(const LineLayout& layout, std::optional<style::PropertyExpression<style::LineJoinType>> join,
               const LayerPropertiesMap& layers, float zoom, uint32_t overscaling = 1)
        : Bucket(layers, zoom), layout_(layout), join_(std::move(join)), zoom_(zoom),
          overscaling_(overscaling) {}

    std::vector<LineVertex> vertices;
    /// Vertex numbers of the bucket, three per triangle. They are 32-bit, so
    /// a line of any length draws as one range.
    std::vector<uint32_t> triangles;

    void addFeature(const GeometryTileFeature& feature, const TileGeometry& geometry,
                    std::size_t index, const CanonicalTileID& tile) override;
    /// Adds one line of a feature of geometry type `type` (3: a polygon ring,
    /// which closes with a join and has butt ends).
    void addGeometry(const TileRing& line, uint8_t type, const LineLayout& layout,
                     const std::optional<LineClipRange>& clip);
    bool hasData() const override { return !triangles.empty(); }
    std::size_t byteSize() const override {
        return vertices.size() * sizeof(LineVertex) + triangles.size() * 4 + paintBytes();
    }

    struct Vec2 {
        double x = 0, y = 0;
    };

private:
    void addCurrentVertex(TilePoint p, double& distance, Vec2 normal, double endLeft, double endRight,
                          bool round);
    void addHalfVertex(TilePoint p, Vec2 extrusion, double distance, bool up);
    void writeVertex(TilePoint p, bool round, bool up, int direction, int32_t lineDistance, Vec2 extrusion);
    int32_t lineDistance(double distance) const;
    /// Chains the vertex just written to the two before it.
    void addTriangle();

    LineLayout layout_;
    std::optional<style::PropertyExpression<style::LineJoinType>> join_;
    float zoom_;
    uint32_t overscaling_;
    // Working state of the line being added.
    std::optional<LineClipRange> clip_;
    std::size_t startVertex_ = 0;
    int64_t e1_ = -1, e2_ = -1, e3_ = -1;
    std::vector<uint32_t> lineTriangles_;
};

}  // namespace map
