/*
 * Cleans polygon rings, sorts them into polygons with holes, limits the holes and evaluates
 * feature filters. Ring direction carries the structure: repair emits an outer ring with positive
 * signed area followed by its negative holes, and grouping starts a new polygon at each further
 * ring that turns like the first. The hole limit relies on the outer ring standing at index 0.
 */
#include "map/render/GeometryPreparation.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>

namespace map {

// Gives twice the enclosed area, with the sign telling the direction. The square (0,0), (10,0),
// (10,10), (0,10) yields 200. A repeated closing point adds nothing, since its x difference is
// zero, and an empty ring yields 0.
double ringSignedArea(const TileRing& ring) {
    double sum = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        // Widening to 64 bits first keeps the sums and the product of 16-bit coordinates from
        // overflowing.
        const int64_t term = (int64_t(ring[j].x) - ring[i].x) * (int64_t(ring[i].y) + ring[j].y);
        sum += static_cast<double>(term);
    }
    return sum;
}

namespace {

TileRing closedRing(const ClipperLib::Path& path) {
    TileRing ring;
    ring.reserve(path.size() + 1);
    for (const auto& p : path)
        ring.push_back({static_cast<int16_t>(p.X), static_cast<int16_t>(p.Y)});
    // Clipper leaves the last edge implicit, so the first point is repeated to close the ring.
    if (!ring.empty())
        ring.push_back(ring.front());
    return ring;
}

void appendPolygon(const ClipperLib::PolyNode& outer, TileGeometry& out, bool outerPositive) {
    // Outer rings go one way, holes the other, whatever the clipper gave.
    auto add = [&](const ClipperLib::Path& path, bool wantPositive) {
        TileRing ring = closedRing(path);
        if ((ringSignedArea(ring) > 0) != wantPositive)
            std::reverse(ring.begin(), ring.end());
        out.push_back(std::move(ring));
    };
    // The outer ring goes out before its holes, and islands come only after all of them, so
    // grouping the output again yields the same polygons.
    add(outer.Contour, outerPositive);
    for (const ClipperLib::PolyNode* hole : outer.Childs)
        add(hole->Contour, !outerPositive);
    // Islands inside the holes follow as polygons of their own.
    for (const ClipperLib::PolyNode* hole : outer.Childs)
        for (const ClipperLib::PolyNode* island : hole->Childs)
            appendPolygon(*island, out, outerPositive);
}

}  // namespace

TileGeometry repairPolygonRings(const TileGeometry& rings) {
    ClipperLib::Clipper clipper;
    clipper.StrictlySimple(true);
    bool any = false;
    for (const TileRing& ring : rings) {
        ClipperLib::Path path;
        path.reserve(ring.size());
        for (const TilePoint& p : ring)
            path.push_back({p.x, p.y});
        // Clipper rejects a ring without area (fewer than three distinct points).
        if (path.size() >= 3) {
            try {
                // AddPath stands left of the || so that it runs for every ring; the other way
                // round, the first accepted ring would stop later ones from being added. A ring
                // that throws is left out and the rest go on.
                any = clipper.AddPath(path, ClipperLib::ptSubject, true) || any;
            } catch (const ClipperLib::clipperException&) {
            }
        }
    }
    TileGeometry result;
    if (!any)
        return result;
    ClipperLib::PolyTree tree;
    // Even-odd filling ignores the input's ring directions: a ring inside another becomes a hole,
    // and one inside that hole an island. The tree alternates the same way, with outer rings at
    // the top level.
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    for (const ClipperLib::PolyNode* outer : tree.Childs)
        appendPolygon(*outer, result, true);
    return result;
}

std::vector<TileGeometry> groupRingsIntoPolygons(const TileGeometry& rings) {
    std::vector<TileGeometry> polygons;
    // A lone ring passes through without an area check, and empty input gives one polygon without
    // rings, so callers must cope with both.
    if (rings.size() <= 1) {
        polygons.push_back(rings);
        return polygons;
    }
    TileGeometry current;
    int outerWinding = 0;
    for (const TileRing& ring : rings) {
        if (ring.empty())
            continue;
        const double area = ringSignedArea(ring);
        if (area == 0)
            continue;
        const int winding = area < 0 ? -1 : 1;
        // The first ring with area sets the outer direction, whichever it is. Areas 200, -50, 80
        // give two polygons: the first ring with its hole, then the third alone.
        if (outerWinding == 0)
            outerWinding = winding;
        if (winding == outerWinding && !current.empty()) {
            polygons.push_back(std::move(current));
            current.clear();
        }
        current.push_back(ring);
    }
    if (!current.empty())
        polygons.push_back(std::move(current));
    return polygons;
}

void keepLargestHoles(TileGeometry& polygon, uint32_t holes) {
    const uint32_t keep = holes + 1u;
    // The sum wraps to 0 for the largest uint32_t, which then means no limit.
    if (keep == 0 || polygon.size() <= keep)
        return;
    // A partial sort is enough, as only membership counts: with holes = 500 the largest holes land
    // at indices 1 to 500 in no set order, and the resize drops the rest.
    std::nth_element(polygon.begin() + 1, polygon.begin() + holes, polygon.end(),
                     [](const TileRing& a, const TileRing& b) {
                         return std::fabs(ringSignedArea(a)) > std::fabs(ringSignedArea(b));
                     });
    polygon.resize(keep);
}

namespace style {

bool featurePassesFilter(const Filter& filter, const expression::EvaluationContext& context) {
    if (!filter.expression)
        return true;
    // Most filters answer through the view path, which builds no value to
    // return and destroy; the others (and an error there) take evaluate.
    if (expression::ValueView view; filter.expression->evaluateView(context, view))
        return view.kind == expression::ValueView::Kind::Boolean && view.boolean;
    const auto result = filter.expression->evaluate(context);
    // An evaluation error rejects the feature, as does a result that is not a boolean; only a
    // missing expression lets everything pass.
    if (!result)
        return false;
    const bool* value = std::get_if<bool>(&*result);
    return value && *value;
}

}  // namespace style
}  // namespace map
