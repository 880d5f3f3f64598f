#pragma once

#include "map/render/PaintPropertyBinders.h"
#include "map/style/LayerProperties.h"
#include "map/style/Types.h"
#include "map/tile/GeometryTileFeature.h"

#include <cstdint>
#include <map>
#include <memory>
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

/// A vertex of a line: centre position and extrusion (units of half the line
/// width, times kExtrudeScale), the side across the line (-1, 0, 1 times
/// kExtrudeScale) and room for one layer's colour and parameters bytes.
struct LineVertex {
    static constexpr float kExtrudeScale = 1024.0f;
    int16_t x, y, ex, ey;
    int16_t side, unused;
    PackedBytes color0;
    PackedBytes color2;
};
static_assert(sizeof(LineVertex) == 20);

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

/// Extruded triangles of lines: segments as quads, joins (miter, bevel,
/// round) and caps (butt, square, round) as extra triangles.
class LineBucket final : public Bucket {
public:
    /// `layout` holds the group leader's layout at the tile zoom; a join that
    /// depends on feature data is evaluated per feature at `zoom`.
    LineBucket(const LineLayout& layout, std::optional<style::PropertyExpression<style::LineJoinType>> join,
               const LayerPropertiesMap& layers, float zoom)
        : Bucket(layers, zoom), layout_(layout), join_(std::move(join)), zoom_(zoom) {}

    std::vector<LineVertex> vertices;
    std::vector<uint32_t> triangles;

    void addFeature(const GeometryTileFeature& feature, const TileGeometry& geometry,
                    std::size_t index, const CanonicalTileID& tile) override;
    /// Adds every ring of the geometry as a line; polygon rings (closed) get
    /// a join where they close instead of two caps.
    void addGeometry(const TileGeometry& geometry, uint8_t type, const LineLayout& layout);
    bool hasData() const override { return !triangles.empty(); }
    std::size_t byteSize() const override {
        return vertices.size() * sizeof(LineVertex) + triangles.size() * 4 + paintBytes();
    }

private:
    void addLine(const TileRing& line, bool closed, const LineLayout& layout);
    uint32_t vertex(TilePoint p, float ex, float ey, float side);

    LineLayout layout_;
    std::optional<style::PropertyExpression<style::LineJoinType>> join_;
    float zoom_;
};

}  // namespace map
