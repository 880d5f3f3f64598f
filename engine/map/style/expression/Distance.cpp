/*
 * Measures how far a feature lies from a GeoJSON geometry fixed in the style, as the 'distance'
 * expression. Parsing keeps the GeoJSON and picks one target geometry out of it; evaluation
 * converts the feature to longitude and latitude, then dispatches on both shapes. Pairs other than
 * polygon with polygon mostly go through a branch-and-bound search over index ranges, which splits
 * long inputs and skips pairs whose boxes are no nearer than the best distance so far. NaN carries
 * invalid input up through the helpers, and evaluation turns it into an error; 0 ends a search
 * early because nothing can be nearer.
 */
#include "map/style/expression/Distance.h"

#include "map/style/expression/Within.h"
#include "map/tile/GeometryTileFeature.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <queue>

namespace map::style::expression {

namespace distance {

LocalRuler::LocalRuler(double latitude) {
    const double c = std::cos(latitude * 0.017453292519943295);
    const double e2 = 0.0066943799901413165;
    // 1 - c * c is the squared sine of the latitude, so no second trigonometric call is needed.
    const double w2 = 1.0 / (1.0 - e2 * (1.0 - c * c));
    const double m = std::sqrt(w2) * 111319.49079327357;
    scaleX = m * c;
    scaleY = m * w2 * 0.9933056200098587;
}

double LocalRuler::distance(const Point& a, const Point& b) const {
    // The remainder wraps the longitude difference into -180 to 180, so 179 and -179 are 2 degrees
    // apart and not 358.
    const double dx = std::remainder(a.x - b.x, 360.0) * scaleX;
    const double dy = (a.y - b.y) * scaleY;
    return std::sqrt(dx * dx + dy * dy);
}

// Projects p onto each segment in scaled units and keeps the closest result, returned in degrees.
// A line needs at least two points: with fewer the result is {0, 0}, which is not a point of the
// line, so callers must check the length first.
Point LocalRuler::nearestPointOnLine(const std::vector<Point>& line, const Point& p) const {
    if (line.size() < 2)
        return {0, 0};
    double bestSquared = std::numeric_limits<double>::infinity();
    Point best{0, 0};
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Point& a = line[i];
        const Point& b = line[i + 1];
        Point candidate = a;
        const double dx = std::remainder(b.x - a.x, 360.0) * scaleX;
        const double dy = (b.y - a.y) * scaleY;
        // A segment of zero length would divide by zero below; its candidate stays at a.
        if (dx != 0 || dy != 0) {
            // t is the position of the projection along the segment, 0 at a and 1 at b. From (0,
            // 0) to (2, 0), the point (1, 1) gives t = 0.5 and the candidate (1, 0), while (3, 1)
            // gives t = 1.5 and is clamped to b. A t of 0 or less keeps a.
            const double t =
                (std::remainder(p.x - a.x, 360.0) * scaleX * dx + (p.y - a.y) * scaleY * dy) /
                (dx * dx + dy * dy);
            if (t > 1)
                candidate = b;
            else if (t > 0)
                candidate = {a.x + dx / scaleX * t, a.y + dy / scaleY * t};
        }
        // A candidate on a segment that crosses the 180 degree meridian can have a longitude
        // beyond 180, so this difference is wrapped as well.
        const double ddx = std::remainder(p.x - candidate.x, 360.0) * scaleX;
        const double ddy = (p.y - candidate.y) * scaleY;
        const double squared = ddx * ddx + ddy * ddy;
        // Squared lengths order the same way as lengths, which saves a square root for each
        // segment.
        if (squared < bestSquared) {
            bestSquared = squared;
            best = candidate;
        }
    }
    return best;
}

double LocalRuler::pointToLineDistance(const std::vector<Point>& line, const Point& p) const {
    return distance(p, nearestPointOnLine(line, p));
}

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Points = std::vector<Point>;

// Bounding box in degrees. It starts inverted, with infinite minimums and negative infinite
// maximums, so the first point grown into it sets all four sides and a box without points reports
// itself as empty.
struct DegreeBox {
    double minX = infinity, minY = infinity, maxX = -infinity, maxY = -infinity;
    bool empty() const { return minX > maxX; }
};

void growBox(DegreeBox& box, const Point& p) {
    box.minX = std::min(box.minX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxX = std::max(box.maxX, p.x);
    box.maxY = std::max(box.maxY, p.y);
}

// Indices into a point list with both ends included, so first == last is one point, not an empty
// range.
struct IndexRange {
    std::size_t first;
    std::size_t last;
    std::size_t size() const { return last - first + 1; }
};

// Strict on all four sides: boxes that share an edge, or are equal, do not count as inside.
bool boxInsideBox(const DegreeBox& inner, const DegreeBox& outer) {
    return outer.minX < inner.minX && inner.maxX < outer.maxX && outer.minY < inner.minY &&
           inner.maxY < outer.maxY;
}

DegreeBox boxOf(const Points& points, IndexRange range) {
    DegreeBox box;
    for (std::size_t i = range.first; i <= range.last && i < points.size(); ++i)
        growBox(box, points[i]);
    return box;
}

DegreeBox boxOf(const Polygon& polygon) {
    DegreeBox box;
    for (const auto& ring : polygon) {
        for (const auto& p : ring)
            growBox(box, p);
    }
    return box;
}

// Takes the gap between the boxes on each axis, 0 where they overlap, and scales it to a length.
// With x ranges 0 to 1 and 3 to 4 and overlapping y ranges, dx is 2 and dy is 0, so the result is
// 2 * scaleX.
double boxDistance(const DegreeBox& a, const DegreeBox& b, const LocalRuler& ruler) {
    double dx = 0;
    if (a.minX > b.maxX)
        dx = a.minX - b.maxX;
    else if (a.maxX < b.minX)
        dx = b.minX - a.maxX;
    double dy = 0;
    if (a.maxY < b.minY)
        dy = b.minY - a.maxY;
    else if (a.minY > b.maxY)
        dy = a.minY - b.maxY;
    const double x = std::remainder(-dx, 360.0) * ruler.scaleX;
    const double y = dy * ruler.scaleY;
    return std::sqrt(x * x + y * y);
}

// The three valid checks log the reason and leave it to the caller to return NaN. They also
// guarantee the elements that the search later reads through front() without looking.
bool validPoints(const Points& points) {
    if (points.empty()) {
        spdlog::error("map.style: Invalid MultiPoint with empty geometry points");
        return false;
    }
    return true;
}
bool validLine(const Points& line) {
    if (line.size() < 2) {
        spdlog::error("map.style: Invalid LineString with fewer than 2 geometry points");
        return false;
    }
    return true;
}
// Requires at least one ring and at least three points in each ring, so polygon.front().front()
// exists for callers that passed this check.
bool validPolygon(const Polygon& polygon) {
    if (polygon.empty()) {
        spdlog::error("map.style: Invalid Polygon with empty rings");
        return false;
    }
    for (const auto& ring : polygon) {
        if (ring.size() < 3) {
            spdlog::error(
                "map.style: Invalid Polygon with ring having fewer than 3 geometry points");
            return false;
        }
    }
    return true;
}
bool rangeInBounds(IndexRange range, std::size_t size) {
    if (range.first <= range.last && range.last < size)
        return true;
    spdlog::error("map.style: Index is out of range");
    return false;
}

// Ring points form edges between consecutive points; no closing edge is added.
bool pointInsidePolygon(const Point& p, const Polygon& polygon, bool boundaryInside) {
    // Casts a ray towards larger x and flips the flag at each edge it crosses, over all rings
    // together, so a hole turns the answer back. In a closed square from 0 to 4 with a hole from 1
    // to 3, the point (2, 2) crosses x = 3 and x = 4, flips twice and is outside.
    bool inside = false;
    for (const auto& ring : polygon) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const Point& a = ring[i];
            const Point& b = ring[i + 1];
            // A zero cross product puts p on the edge's infinite line, and the two products of at
            // most 0 put it between the end points. Only then does the caller's choice for the
            // boundary apply.
            if ((p.x - a.x) * (p.y - b.y) - (p.x - b.x) * (p.y - a.y) == 0 &&
                (p.x - a.x) * (p.x - b.x) <= 0 && (p.y - a.y) * (p.y - b.y) <= 0) {
                return boundaryInside;
            }
            // Comparing both ends with the same strict test counts a vertex shared by two edges
            // consistently and leaves out horizontal edges, so b.y - a.y is never 0 in the
            // division.
            if (((a.y > p.y) != (b.y > p.y)) &&
                (p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)))
                inside = !inside;
        }
    }
    return inside;
}

// Its sign tells on which side of the line from o through a the point b lies; 0 means the three
// are collinear.
double crossProduct(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
// Zero has no side, so a point exactly on the other line makes this false.
bool opposite(double u, double v) {
    return u != 0 && v != 0 && ((u > 0) != (v > 0));
}

// True only for a proper crossing, where each segment has its ends on opposite sides of the other.
// (0, 0)-(2, 2) and (0, 2)-(2, 0) give -4 and 4 for the first pair of products and so cross.
// Parallel segments and those that merely touch give false; a touch shows up in the end point
// distances that callers compute next.
bool segmentsCross(const Point& a, const Point& b, const Point& c, const Point& d) {
    if ((d.x - c.x) * (b.y - a.y) == (d.y - c.y) * (b.x - a.x))
        return false;
    return opposite(crossProduct(c, d, a), crossProduct(c, d, b)) &&
           opposite(crossProduct(a, b, c), crossProduct(a, b, d));
}

// The shortest gap between two segments that do not cross has an end point of one of them at one
// side, so four point-to-segment distances are enough. Crossing segments would give a distance
// above 0 here, which is why callers test segmentsCross first.
double segmentToSegmentDistance(const Point& a, const Point& b, const Point& c, const Point& d,
                                const LocalRuler& r) {
    const Points ab{a, b};
    const Points cd{c, d};
    return std::min({r.pointToLineDistance(cd, a), r.pointToLineDistance(cd, b),
                     r.pointToLineDistance(ab, c), r.pointToLineDistance(ab, d)});
}

// A point inside or on the boundary is at distance 0. Otherwise each ring is measured, holes
// included, so a point in a hole gets its distance to the nearest edge.
double pointToPolygonDistance(const Point& p, const Polygon& polygon, const LocalRuler& ruler) {
    if (pointInsidePolygon(p, polygon, true))
        return 0;
    double best = infinity;
    for (const auto& ring : polygon) {
        if (best == 0)
            break;
        if (ring.empty())
            continue;
        // A ring whose last point does not repeat the first lacks its closing edge in the list, so
        // that edge is measured separately.
        if (!(ring.front() == ring.back()))
            best = std::min(best, ruler.pointToLineDistance({ring.back(), ring.front()}, p));
        best = std::min(best, ruler.pointToLineDistance(ring, p));
    }
    return best;
}

// Edges of a ring: the closing pair first, then consecutive pairs.
template <class Fn>
bool forEachEdge(const Polygon& polygon, Fn fn) {
    // The callback returns true to stop, and that result is passed on, so calls can be nested. In
    // a ring that repeats its first point the closing pair has zero length: it cannot cross
    // anything and merely measures that vertex again.
    for (const auto& ring : polygon) {
        const std::size_t n = ring.size();
        if (n == 0)
            continue;
        if (fn(ring[n - 1], ring[0]))
            return true;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (fn(ring[i], ring[i + 1]))
                return true;
        }
    }
    return false;
}

// Returns 0 if the polygons overlap or touch, else the smallest distance between their edges. The
// incoming value is the best found by the caller; the result can be larger than it, so the caller
// still has to take the minimum.
double polygonToPolygonDistance(const Polygon& p, const Polygon& q, const LocalRuler& ruler,
                                double incoming) {
    const DegreeBox boxP = boxOf(p);
    const DegreeBox boxQ = boxOf(q);
    // With an incoming distance of 500 and boxes 800 apart, 500 is returned at once and the costly
    // comparison of edge pairs is skipped.
    if (std::isfinite(incoming) && !boxP.empty() && !boxQ.empty() &&
        incoming <= boxDistance(boxP, boxQ, ruler)) {
        return incoming;
    }
    // One polygon can lie wholly within the other without any edges crossing, so vertices are
    // tested for containment before the edges. The boxes decide whose vertices to test: those of p
    // if its box is strictly inside that of q, else those of q.
    if (boxInsideBox(boxP, boxQ)) {
        for (const auto& ring : p) {
            for (const auto& point : ring) {
                if (pointInsidePolygon(point, q, true))
                    return 0;
            }
        }
    } else {
        for (const auto& ring : q) {
            for (const auto& point : ring) {
                if (pointInsidePolygon(point, p, true))
                    return 0;
            }
        }
    }
    double best = infinity;
    // Compares every edge of p with every edge of q. A crossing stops both loops and makes the
    // result 0, whatever has been gathered in best.
    const bool crossed = forEachEdge(p, [&](const Point& a, const Point& b) {
        return forEachEdge(q, [&](const Point& c, const Point& d) {
            if (segmentsCross(a, b, c, d))
                return true;
            best = std::min(best, segmentToSegmentDistance(a, b, c, d, ruler));
            return false;
        });
    });
    return crossed ? 0 : best;
}

// The first word is the shape of the list A and the second that of B, or of the polygon when there
// is one. There is no entry for the reverse pairs, so measure swaps its inputs to fit.
enum class Search { PointsPoints, PointsLine, PointsPolygon, LineLine, LinePolygon };

// A pair of ranges still to be measured, with the distance between their boxes as the bound. For
// polygon searches the range b is a placeholder that is not read.
struct Candidate {
    double bound;
    IndexRange a;
    IndexRange b;
    bool operator<(const Candidate& other) const { return bound < other.bound; }
};

// Exact distance of one candidate's ranges.
double exactDistance(Search search, const Points& A, IndexRange ra, const Points* B, IndexRange rb,
                     const Polygon* P, const LocalRuler& ruler) {
    double best = infinity;
    switch (search) {
        case Search::PointsPoints:
            for (std::size_t i = ra.first; i <= ra.last; ++i) {
                for (std::size_t j = rb.first; j <= rb.last; ++j) {
                    best = std::min(best, ruler.distance(A[i], (*B)[j]));
                    if (best == 0)
                        return 0;
                }
            }
            return best;
        case Search::PointsLine: {
            // The end iterator is one past the range's last index because ranges include their
            // last element.
            const Points line(B->begin() + rb.first, B->begin() + rb.last + 1);
            for (std::size_t i = ra.first; i <= ra.last; ++i) {
                best = std::min(best, ruler.pointToLineDistance(line, A[i]));
                if (best == 0)
                    return 0;
            }
            return best;
        }
        case Search::PointsPolygon:
            for (std::size_t i = ra.first; i <= ra.last; ++i) {
                best = std::min(best, pointToPolygonDistance(A[i], *P, ruler));
                if (best == 0)
                    return 0;
            }
            return best;
        case Search::LineLine:
            // A range of one vertex has no segment; infinity leaves the caller's minimum
            // unchanged.
            if (ra.size() < 2 || rb.size() < 2)
                return infinity;
            for (std::size_t i = ra.first; i < ra.last; ++i) {
                for (std::size_t j = rb.first; j < rb.last; ++j) {
                    if (segmentsCross(A[i], A[i + 1], (*B)[j], (*B)[j + 1]))
                        return 0;
                    best = std::min(best, segmentToSegmentDistance(A[i], A[i + 1], (*B)[j],
                                                                   (*B)[j + 1], ruler));
                }
            }
            return best;
        case Search::LinePolygon:
            // The vertices are tested first because a line wholly inside the polygon crosses no
            // edge and would otherwise get its distance to the boundary instead of 0.
            for (std::size_t i = ra.first; i <= ra.last; ++i) {
                if (pointInsidePolygon(A[i], *P, true))
                    return 0;
            }
            if (ra.size() < 2 || P->empty())
                return infinity;
            for (std::size_t i = ra.first; i < ra.last; ++i) {
                const bool crossed = forEachEdge(*P, [&](const Point& c, const Point& d) {
                    if (segmentsCross(A[i], A[i + 1], c, d))
                        return true;
                    best = std::min(best, segmentToSegmentDistance(A[i], A[i + 1], c, d, ruler));
                    return false;
                });
                if (crossed)
                    return 0;
            }
            return best;
    }
    return best;
}

// Halves of a range: point ranges split disjointly, line ranges share the middle vertex.
std::vector<IndexRange> split(IndexRange r, bool isLine) {
    // Sharing the middle vertex keeps the segment on either side of it: 0..4 becomes 0..2 and 2..4
    // for a line, but 0..1 and 2..4 for points. A line range of two vertices is a single segment
    // and comes back whole, so line ranges never drop below two vertices.
    if (isLine) {
        const std::size_t n = r.size();
        if (n == 2)
            return {r};
        const std::size_t mid = r.first + n / 2;
        return {{r.first, mid}, {mid, r.last}};
    }
    if (r.first == r.last)
        return {r};
    const std::size_t mid = r.first + r.size() / 2;
    return {{r.first, mid - 1}, {mid, r.last}};
}

// Branch and bound over pairs of ranges: a pair that is too long is split and its halves queued
// with their box distances, and a short pair is measured exactly. A and its partner must not be
// empty, and exactly one of B and P is set. The result is never above incoming.
double rangeSearch(Search search, const Points& A, const Points* B, const Polygon* P,
                   const LocalRuler& ruler, double incoming) {
    const bool aIsLine = search == Search::LineLine || search == Search::LinePolygon;
    const bool bIsLine = search == Search::PointsLine || search == Search::LineLine;
    const bool polygonTarget = P != nullptr;
    // Ranges up to these sizes are measured directly. A list of 120 points against points is split
    // once, into 60 and 60; a line of 120 vertices against another line is split twice, first into
    // 61 and 60 and then into pieces of 30 or 31.
    const std::size_t thresholdA =
        (search == Search::PointsPoints || search == Search::PointsLine) ? 100 : 50;
    const std::size_t thresholdB = search == Search::PointsPoints ? 100 : 50;

    const Point& firstB = polygonTarget ? P->front().front() : B->front();
    // The distance between two actual points is a limit the answer cannot exceed, so pruning works
    // from the first candidate on.
    double best = std::min(incoming, ruler.distance(A.front(), firstB));
    if (best == 0)
        return 0;

    const DegreeBox polygonBox = polygonTarget ? boxOf(*P) : DegreeBox{};
    std::priority_queue<Candidate> queue;
    // The first candidate covers everything with bound 0, which is below best here because a best
    // of 0 has already returned.
    queue.push(
        {0, {0, A.size() - 1}, polygonTarget ? IndexRange{0, 0} : IndexRange{0, B->size() - 1}});
    while (!queue.empty()) {
        const Candidate candidate = queue.top();
        queue.pop();
        // The best distance may have dropped since this candidate was queued, so its bound is
        // checked again.
        if (!(candidate.bound < best))
            continue;
        const bool splitA = candidate.a.size() > thresholdA;
        const bool splitB = !polygonTarget && candidate.b.size() > thresholdB;
        if (splitA || splitB) {
            const auto halvesA = split(candidate.a, aIsLine);
            // A polygon is not split: each half of A is compared with the box of the whole
            // polygon.
            if (polygonTarget) {
                for (const auto& half : halvesA) {
                    const DegreeBox box = boxOf(A, half);
                    if (box.empty())
                        continue;
                    const double bound = boxDistance(box, polygonBox, ruler);
                    if (bound < best)
                        queue.push({bound, half, {0, 0}});
                }
                continue;
            }
            // Both sides are split even if only one is too long; split returns a range that cannot
            // be divided unchanged, and the longer one still shrinks, so the loop ends.
            const auto halvesB = split(candidate.b, bIsLine);
            for (const auto& ha : halvesA) {
                for (const auto& hb : halvesB) {
                    const DegreeBox boxA = boxOf(A, ha);
                    const DegreeBox boxB = boxOf(*B, hb);
                    if (boxA.empty() || boxB.empty())
                        continue;
                    const double bound = boxDistance(boxA, boxB, ruler);
                    if (bound < best)
                        queue.push({bound, ha, hb});
                }
            }
            continue;
        }
        if (!rangeInBounds(candidate.a, A.size()))
            return nan;
        if (!polygonTarget && !rangeInBounds(candidate.b, B->size()))
            return nan;
        const double d = exactDistance(search, A, candidate.a, B, candidate.b, P, ruler);
        if (std::isnan(d))
            return nan;
        best = std::min(best, d);
        if (best == 0)
            return 0;
    }
    return best;
}

using PartKind = Search;  // only used to name the source kind below

enum class Source { Points, Line, Polygon };

// Measures one source against any target. The caller must have validated the source and set the
// pointer that matches its kind: points for Points and Line, polygon for Polygon.
double measure(Source source, const Points* points, const Polygon* polygon,
               const Geometry& target) {
    const Point& reference = source == Source::Polygon ? polygon->front().front() : points->front();
    // One ruler, taken at the latitude of the source's first point, serves the whole call, so
    // distances to different members of the target are comparable.
    const LocalRuler ruler(reference.y);

    auto againstPoints = [&](const Points& targetPoints, double incoming) -> double {
        switch (source) {
            case Source::Points:
                return rangeSearch(Search::PointsPoints, *points, &targetPoints, nullptr, ruler,
                                   incoming);
            case Source::Line:
                // The search wants the points as A and the line as B, so source and target change
                // places; distance is the same both ways.
                return rangeSearch(Search::PointsLine, targetPoints, points, nullptr, ruler,
                                   incoming);
            case Source::Polygon:
                return rangeSearch(Search::PointsPolygon, targetPoints, nullptr, polygon, ruler,
                                   incoming);
        }
        return nan;
    };
    auto againstLine = [&](const Points& line, double incoming) -> double {
        switch (source) {
            case Source::Points:
                return rangeSearch(Search::PointsLine, *points, &line, nullptr, ruler, incoming);
            case Source::Line:
                return rangeSearch(Search::LineLine, *points, &line, nullptr, ruler, incoming);
            case Source::Polygon:
                // The target line becomes A here and the source polygon takes the polygon's place.
                return rangeSearch(Search::LinePolygon, line, nullptr, polygon, ruler, incoming);
        }
        return nan;
    };
    auto againstPolygon = [&](const Polygon& target, double incoming) -> double {
        switch (source) {
            case Source::Points:
                return rangeSearch(Search::PointsPolygon, *points, nullptr, &target, ruler,
                                   incoming);
            case Source::Line:
                return rangeSearch(Search::LinePolygon, *points, nullptr, &target, ruler, incoming);
            case Source::Polygon:
                return polygonToPolygonDistance(*polygon, target, ruler, incoming);
        }
        return nan;
    };

    if (const auto* p = std::get_if<Point>(&target)) {
        if (source == Source::Polygon)
            return pointToPolygonDistance(*p, *polygon, ruler);
        return againstPoints(Points{*p}, infinity);
    }
    if (const auto* mp = std::get_if<MultiPoint>(&target)) {
        if (!validPoints(*mp))
            return nan;
        return againstPoints(*mp, infinity);
    }
    if (const auto* line = std::get_if<LineString>(&target)) {
        if (!validLine(*line))
            return nan;
        return againstLine(*line, infinity);
    }
    if (const auto* lines = std::get_if<MultiLineString>(&target)) {
        // For point and line sources one short line makes the whole result NaN, even if an earlier
        // line is at distance 0. For a polygon source each line is checked just before its turn,
        // so a 0 returns before later lines are looked at.
        if (source != Source::Polygon) {
            for (const auto& line : *lines) {
                if (!validLine(line))
                    return nan;
            }
        }
        double best = infinity;
        for (const auto& line : *lines) {
            if (source == Source::Polygon && !validLine(line))
                return nan;
            // Passing the best so far as the incoming limit lets later lines be pruned against
            // earlier ones.
            best = std::min(best, againstLine(line, best));
            if (std::isnan(best))
                return nan;
            if (best == 0)
                return 0;
        }
        return best;
    }
    if (const auto* targetPolygon = std::get_if<Polygon>(&target)) {
        if (!validPolygon(*targetPolygon))
            return nan;
        return againstPolygon(*targetPolygon, infinity);
    }
    if (const auto* polygons = std::get_if<MultiPolygon>(&target)) {
        double best = infinity;
        for (const auto& member : *polygons) {
            if (!validPolygon(member))
                return nan;
            // NaN is tested before the minimum is taken, since std::min(best, NaN) would return
            // best and hide the failure.
            const double d = againstPolygon(member, best);
            if (std::isnan(d))
                return nan;
            best = std::min(best, d);
            if (best == 0)
                return 0;
        }
        return best;
    }
    // Targets without a shape to measure, such as an empty geometry or a geometry collection, end
    // here.
    return nan;
}

double pointsDistance(const Points& points, const Geometry& target) {
    if (!validPoints(points))
        return nan;
    return measure(Source::Points, &points, nullptr, target);
}
double lineDistance(const Points& line, const Geometry& target) {
    if (!validLine(line))
        return nan;
    return measure(Source::Line, &line, nullptr, target);
}
double polygonDistance(const Polygon& polygon, const Geometry& target) {
    if (!validPolygon(polygon))
        return nan;
    return measure(Source::Polygon, nullptr, &polygon, target);
}

}  // namespace
}  // namespace distance

// Dispatches on the feature's geometry. A MultiPoint is measured as one set, while each line or
// polygon of a multi geometry is measured alone with its own ruler, and the smallest result wins.
// NaN from one member ends the loop with NaN, unless an earlier member was already at distance 0.
double Distance::distanceTo(const Geometry& geometry) const {
    using namespace distance;
    if (const auto* p = std::get_if<Point>(&geometry))
        return pointsDistance(Points{*p}, targetGeometry);
    if (const auto* mp = std::get_if<MultiPoint>(&geometry))
        return pointsDistance(*mp, targetGeometry);
    if (const auto* line = std::get_if<LineString>(&geometry))
        return lineDistance(*line, targetGeometry);
    if (const auto* polygon = std::get_if<Polygon>(&geometry))
        return polygonDistance(*polygon, targetGeometry);
    if (const auto* lines = std::get_if<MultiLineString>(&geometry)) {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& line : *lines) {
            const double d = lineDistance(line, targetGeometry);
            if (std::isnan(d))
                return d;
            best = std::min(best, d);
            if (best == 0)
                break;
        }
        return best;
    }
    if (const auto* polygons = std::get_if<MultiPolygon>(&geometry)) {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& polygon : *polygons) {
            const double d = polygonDistance(polygon, targetGeometry);
            if (std::isnan(d))
                return d;
            best = std::min(best, d);
            if (best == 0)
                break;
        }
        return best;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

namespace {

const char* const formatMessage =
    R"('distance' expression needs to be an array with format ["distance", GeoJSONObj].)";
const char* const invalidGeometry =
    "distance expression currently only evaluates valid Point/LineString/Polygon geometries.";

// Picks the single geometry to measure to. A bare geometry is wrapped in a feature so that it
// passes the same check, and from a collection the first feature with an acceptable geometry is
// used; those after it are ignored.
std::optional<Geometry> distanceGeometryOf(const GeoJSON& geoJSON, ParsingContext& ctx) {
    auto fromFeature = [&](const Feature& feature) -> std::optional<Geometry> {
        if (std::holds_alternative<EmptyGeometry>(feature.geometry) ||
            std::holds_alternative<GeometryCollection>(feature.geometry)) {
            ctx.error(
                "'distance' expression requires valid geojson object with valid geometry type: "
                "Point, "
                "LineString or Polygon.");
            return std::nullopt;
        }
        return feature.geometry;
    };
    if (const auto* geometry = std::get_if<Geometry>(&geoJSON))
        return fromFeature(Feature{*geometry, {}, NullValue{}});
    if (const auto* feature = std::get_if<Feature>(&geoJSON))
        return fromFeature(*feature);
    for (const auto& feature : std::get<FeatureCollection>(geoJSON)) {
        if (auto geometry = fromFeature(feature))
            return geometry;
    }
    return std::nullopt;
}

}  // namespace

// Accepts ["distance", object] only. Failures are reported through ctx and return nullopt.
ParseResult Distance::parse(const Convertible& value, ParsingContext& ctx) {
    if (!isArray(value)) {
        ctx.error(formatMessage);
        return std::nullopt;
    }
    const std::size_t n = arrayLength(value);
    if (n != 2) {
        // The operator name is the first array member and is not counted, so an array of three
        // reports 2 arguments.
        ctx.error("'distance' expression requires one argument, but found " +
                  std::to_string(n - 1) + " instead.");
        return std::nullopt;
    }
    const Convertible argument = arrayMember(value, 1);
    if (!isObject(argument)) {
        ctx.error(formatMessage);
        return std::nullopt;
    }
    conversion::Error error;
    auto geoJSON = toGeoJSON(argument, error);
    if (!geoJSON || !error.message.empty()) {
        ctx.error(error.message);
        ctx.error(formatMessage);
        return std::nullopt;
    }
    // The target is a copy taken out of the GeoJSON, so both can be moved into the expression
    // below. The full GeoJSON is kept for comparing and serializing, the target for measuring.
    auto target = distanceGeometryOf(*geoJSON, ctx);
    if (!target)
        return std::nullopt;
    return std::make_unique<Distance>(std::move(*geoJSON), std::move(*target));
}

// Needs both a feature and a tile id, since the feature's geometry is converted to degrees with
// the tile's position before measuring. The result is a number or an error, never NaN.
EvaluationResult Distance::evaluate(const EvaluationContext& params) const {
    if (!params.feature || !params.tileId) {
        return EvaluationError{
            "distance expression requirs valid feature and canonical information."};
    }
    const uint8_t geometryType = params.feature->geometryType();
    if (geometryType < 1 || geometryType > 3)
        return EvaluationError{invalidGeometry};
    // A point feature without parts has no position to measure from.
    if (geometryType == 1 && params.feature->geometries().empty())
        return EvaluationError{invalidGeometry};
    const Geometry geometry = featureGeometryToLatLng(*params.feature, *params.tileId);
    const double result = distanceTo(geometry);
    if (std::isnan(result))
        return EvaluationError{invalidGeometry};
    return result;
}

bool Distance::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Distance)
        return false;
    // The cast is valid only because the kind was compared first.
    const auto& rhs = static_cast<const Distance&>(other);
    return geoJSON == rhs.geoJSON && targetGeometry == rhs.targetGeometry;
}

// Writes the array form that parse accepts, with the full GeoJSON; the target geometry is left out
// because parse derives it again.
FeatureValue Distance::serialize() const {
    return std::vector<FeatureValue>{
        std::string("distance"),
        geoJSONToFeatureValue(geoJSON,
                              "map.style: Failed to serialize 'distance' expression, converted "
                              "rapidJSON is not an object",
                              true)};
}

}  // namespace map::style::expression
