/*
 * Turns polygon features into fill triangles and outline segments, and keeps the paint of the
 * style layers that share this geometry beside it. A feature's rings are grouped, thinned and
 * triangulated into the shared arrays first, then paint is written for the vertices just added.
 * That order matters, because the paint arrays are sized from the vertex count and must stay
 * parallel to the vertices.
 */
#include "map/render/Buckets.h"

#include "map/render/GeometryPreparation.h"
#include "map/render/Triangulator.h"

namespace map {

bool LayerPaint::perVertex(gfx::Attrib::Enum attribute) const {
    for (const auto& binder : binders)
        if (binder->attribute() == attribute)
            return binder->kind() == BgfxPropertyBinder::PerVertex;
    return false;
}

Bucket::Bucket(const LayerPropertiesMap& layers, float zoom) {
    for (const auto& [id, properties] : layers) {
        LayerPaint paint;
        paint.binders = createBinders(*properties, zoom);
        paint.variantKey = variantKey(paint.binders);
        paint_.emplace(id, std::move(paint));
    }
}

// The pointer stays valid for the bucket's life, because layers enter the map only in the
// constructor.
const LayerPaint* Bucket::paintOf(std::string_view layerId) const {
    const auto it = paint_.find(layerId);
    return it == paint_.end() ? nullptr : &it->second;
}

void Bucket::writePaint(std::size_t firstVertex, std::size_t vertexCount,
                        const GeometryTileFeature& feature, const CanonicalTileID& tile) {
    for (auto& [id, paint] : paint_) {
        for (const auto& binder : paint.binders) {
            if (binder->kind() != BgfxPropertyBinder::PerVertex)
                continue;
            auto& bytes = binder->attribute() == gfx::Attrib::Color0 ? paint.color0 : paint.color2;
            // The count is the bucket's new total, not the number added: 4 vertices after 10
            // existing ones give firstVertex 10 and vertexCount 14.
            bytes.resize(vertexCount);
            binder->writeVertexAttributes(bytes, firstVertex, feature, tile);
        }
    }
}

std::size_t Bucket::paintBytes() const {
    std::size_t bytes = 0;
    for (const auto& [id, paint] : paint_)
        bytes += (paint.color0.size() + paint.color2.size()) * sizeof(PackedBytes);
    return bytes;
}

void FillBucket::addFeature(const GeometryTileFeature& feature, const TileGeometry& geometry,
                            std::size_t, const CanonicalTileID& tile) {
    if (feature.geometryType() != 3)
        return;
    const std::size_t first = vertices.size();
    addGeometry(geometry);
    writePaint(first, vertices.size(), feature, tile);
}

void FillBucket::addGeometry(const TileGeometry& geometry) {
    for (TileGeometry& polygon : groupRingsIntoPolygons(geometry)) {
        keepLargestHoles(polygon, 500);
        const std::vector<TilePoint> points = triangulationPoints(polygon);
        // Skipping before the first push leaves no stray vertices behind.
        if (points.size() < 3)
            continue;
        // Triangle indices count from the polygon's own first point, so they are shifted by the
        // vertices already stored.
        const auto base = static_cast<uint32_t>(vertices.size());
        for (const TilePoint& p : points)
            vertices.push_back({p.x, p.y, {}, {}});
        for (uint32_t index : triangulatePolygon(polygon))
            triangles.push_back(base + index);
        // Outline segments, ring by ring, closing each ring.
        uint32_t start = base;
        for (const TileRing& ring : polygon) {
            std::size_t n = ring.size();
            // A closed square ring holds 5 points but n becomes 4, giving segments 0-1, 1-2, 2-3,
            // 3-0 and the next ring starting at base + 4. This needs the point list to omit the
            // closing point too.
            if (n > 1 && ring.front() == ring.back())
                --n;
            for (std::size_t i = 0; i < n && n >= 2; ++i) {
                lines.push_back(start + uint32_t(i));
                lines.push_back(start + uint32_t((i + 1) % n));
            }
            start += uint32_t(n);
        }
    }
}

}  // namespace map
