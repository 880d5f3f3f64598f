#include "map/render/Buckets.h"

#include "map/render/GeometryPreparation.h"
#include "map/render/Triangulator.h"

#include <algorithm>
#include <cmath>

namespace map {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Vec {
    float x, y;
};
Vec normalize(Vec v) {
    const float l = std::hypot(v.x, v.y);
    return l > 0 ? Vec{v.x / l, v.y / l} : Vec{0, 0};
}

}  // namespace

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

void LineBucket::addFeature(const GeometryTileFeature& feature, const TileGeometry& geometry,
                            std::size_t, const CanonicalTileID& tile) {
    const uint8_t type = feature.geometryType();
    if (type != 2 && type != 3)
        return;
    LineLayout layout = layout_;
    if (join_) {
        style::expression::EvaluationContext context(zoom_, &feature);
        context.tileId = &tile;
        layout.join = join_->evaluate(context, style::LineJoinType::Miter);
    }
    const std::size_t first = vertices.size();
    addGeometry(geometry, type, layout);
    writePaint(first, vertices.size(), feature, tile);
}

void FillBucket::addGeometry(const TileGeometry& geometry) {
    for (TileGeometry& polygon : groupRingsIntoPolygons(geometry)) {
        keepLargestHoles(polygon, 500);
        const std::vector<TilePoint> points = triangulationPoints(polygon);
        if (points.size() < 3)
            continue;
        const auto base = static_cast<uint32_t>(vertices.size());
        for (const TilePoint& p : points)
            vertices.push_back({p.x, p.y, {}, {}});
        for (uint32_t index : triangulatePolygon(polygon))
            triangles.push_back(base + index);
        // Outline segments, ring by ring, closing each ring.
        uint32_t start = base;
        for (const TileRing& ring : polygon) {
            std::size_t n = ring.size();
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

uint32_t LineBucket::vertex(TilePoint p, float ex, float ey, float side) {
    const float s = LineVertex::kExtrudeScale;
    auto clamp16 = [](float v) {
        return static_cast<int16_t>(std::lround(std::clamp(v, -32767.0f, 32767.0f)));
    };
    vertices.push_back({p.x, p.y, clamp16(ex * s), clamp16(ey * s), clamp16(side * s), 0, {}, {}});
    return static_cast<uint32_t>(vertices.size() - 1);
}

void LineBucket::addGeometry(const TileGeometry& geometry, uint8_t type, const LineLayout& layout) {
    for (const TileRing& ring : geometry) {
        const bool closed = type == 3 && ring.size() > 2 && ring.front() == ring.back();
        addLine(ring, closed, layout);
    }
}

void LineBucket::addLine(const TileRing& input, bool closed, const LineLayout& layout) {
    // Repeated points give no direction: drop them.
    TileRing line;
    line.reserve(input.size());
    for (const TilePoint& p : input)
        if (line.empty() || !(line.back() == p))
            line.push_back(p);
    if (closed && line.size() > 1 && line.front() == line.back())
        line.pop_back();
    const std::size_t n = line.size();
    if (n < 2 || (closed && n < 3))
        return;
    const std::size_t segments = closed ? n : n - 1;
    auto at = [&](std::size_t i) { return line[i % n]; };
    auto direction = [&](std::size_t i) {
        const TilePoint a = at(i), b = at(i + 1);
        return normalize({float(b.x - a.x), float(b.y - a.y)});
    };
    // Segment quads: the normal points to the left of the direction.
    for (std::size_t i = 0; i < segments; ++i) {
        const Vec d = direction(i);
        const Vec nrm{-d.y, d.x};
        const uint32_t a = vertex(at(i), nrm.x, nrm.y, 1);
        const uint32_t b = vertex(at(i), -nrm.x, -nrm.y, -1);
        const uint32_t c = vertex(at(i + 1), nrm.x, nrm.y, 1);
        const uint32_t e = vertex(at(i + 1), -nrm.x, -nrm.y, -1);
        triangles.insert(triangles.end(), {a, b, c, b, e, c});
    }
    auto fan = [&](TilePoint centre, float from, float to, int steps) {
        const uint32_t c = vertex(centre, 0, 0, 0);
        uint32_t prev = vertex(centre, std::cos(from), std::sin(from), 1);
        for (int k = 1; k <= steps; ++k) {
            const float a = from + (to - from) * float(k) / float(steps);
            const uint32_t next = vertex(centre, std::cos(a), std::sin(a), 1);
            triangles.insert(triangles.end(), {c, prev, next});
            prev = next;
        }
    };
    // Joins fill the wedge on the outer side of each bend.
    const std::size_t firstJoin = closed ? 0 : 1;
    const std::size_t lastJoin = closed ? n : n - 1;
    for (std::size_t j = firstJoin; j < lastJoin; ++j) {
        const Vec d0 = direction((j + n - 1) % n);
        const Vec d1 = direction(j);
        const float cross = d0.x * d1.y - d0.y * d1.x;
        const float dot = d0.x * d1.x + d0.y * d1.y;
        if (std::fabs(cross) < 1e-6f && dot > 0)
            continue;  // straight on
        // Outer side: left normal when turning right (cross < 0 on y-down).
        const float side = cross < 0 ? 1.0f : -1.0f;
        const Vec n0{-d0.y * side, d0.x * side};
        const Vec n1{-d1.y * side, d1.x * side};
        const TilePoint p = at(j);
        const Vec bisector = normalize({n0.x + n1.x, n0.y + n1.y});
        const float cosHalf = bisector.x * n1.x + bisector.y * n1.y;
        const float miterLength = cosHalf > 1e-3f ? 1.0f / cosHalf : 1e3f;
        style::LineJoinType join = layout.join;
        if (join == style::LineJoinType::Miter && miterLength > layout.miterLimit)
            join = style::LineJoinType::Bevel;
        if (join == style::LineJoinType::FakeRound)
            join = style::LineJoinType::Round;
        if (join == style::LineJoinType::FlipBevel)
            join = style::LineJoinType::Bevel;
        const uint32_t c = vertex(p, 0, 0, 0);
        const uint32_t a = vertex(p, n0.x, n0.y, 1);
        const uint32_t b = vertex(p, n1.x, n1.y, 1);
        if (join == style::LineJoinType::Miter) {
            const uint32_t m = vertex(p, bisector.x * miterLength, bisector.y * miterLength, 1);
            triangles.insert(triangles.end(), {c, a, m, c, m, b});
        } else if (join == style::LineJoinType::Round) {
            float from = std::atan2(n0.y, n0.x);
            float to = std::atan2(n1.y, n1.x);
            float sweep = to - from;
            while (sweep > kPi) sweep -= 2 * kPi;
            while (sweep < -kPi) sweep += 2 * kPi;
            const int steps = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 8))));
            fan(p, from, from + sweep, steps);
        } else {
            triangles.insert(triangles.end(), {c, a, b});
        }
    }
    if (closed || layout.cap == style::LineCapType::Butt)
        return;
    // Caps at both ends, facing away from the line.
    const Vec startDir = direction(0);
    const Vec endDir = direction(n - 2);
    auto cap = [&](TilePoint p, Vec outward) {
        const Vec nrm{-outward.y, outward.x};
        if (layout.cap == style::LineCapType::Square) {
            const uint32_t a = vertex(p, nrm.x, nrm.y, 1);
            const uint32_t b = vertex(p, -nrm.x, -nrm.y, -1);
            const uint32_t c = vertex(p, nrm.x + outward.x, nrm.y + outward.y, 1);
            const uint32_t e = vertex(p, -nrm.x + outward.x, -nrm.y + outward.y, -1);
            triangles.insert(triangles.end(), {a, b, c, b, e, c});
        } else {
            const float from = std::atan2(nrm.y, nrm.x);
            // From the left normal through the outward direction to the right one.
            const float sweep = (nrm.x * outward.y - nrm.y * outward.x) > 0 ? kPi : -kPi;
            fan(p, from, from + sweep, 8);
        }
    };
    cap(line.front(), {-startDir.x, -startDir.y});
    cap(line.back(), endDir);
}

}  // namespace map
