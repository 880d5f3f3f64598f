/*
 * Cuts a polygon into triangles by clipping ears from a circular linked list of its points. Each
 * ring becomes a list, holes are joined to the outline by bridges so that one ring remains, and
 * corners whose triangle holds no other point are cut off until two nodes are left. When no ear
 * can be found the ring is cleaned, then freed of small crossings, then split in two and each half
 * started afresh. Large polygons also thread their nodes along a z-order curve, which narrows the
 * search for points inside an ear. Triangles are given as indices into the points of all rings in
 * order.
 */
#include "map/render/Triangulator.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace map {
namespace {

// One corner of a ring. A point can have several nodes after a bridge or split; they share
// `index`, so comparing indices tells whether two nodes stand for the same input point.
struct Node {
    uint32_t index;
    double x, y;
    Node* prev;
    Node* next;
    // Neighbours in z-order, for the ear search of large polygons.
    Node* prevZ;
    Node* nextZ;
    uint32_t z;
    bool steiner;
};

/// Polygons above this many points look for points inside a candidate ear
/// through a z-order curve instead of walking the whole ring.
constexpr std::size_t kHashedPoints = 80;

// Works on one polygon only: the node store, the running point index and the curve frame all carry
// over from ring to ring and are not reset.
class Earcut {
public:
    std::vector<uint32_t> run(const TileGeometry& polygon) {
        std::size_t total = 0;
        for (const auto& ring : polygon)
            total += ring.size();
        // Each hole's bridge adds two nodes, which the first block leaves room for; later splits
        // may open further blocks.
        nodes_.reserve(total + polygon.size() * 2 + 16);
        Node* outer = linkedList(polygon.empty() ? TileRing{} : polygon[0], true);
        // The two links agree in a ring of one or two nodes, which has no triangle to give.
        if (!outer || outer->next == outer->prev)
            return {};
        if (polygon.size() > 1)
            outer = eliminateHoles(polygon, outer);
        if (total > kHashedPoints)
            setCurveFrame(polygon);
        indices_.reserve((total + polygon.size()) * 3);
        earcutLinked(outer, 0);
        return std::move(indices_);
    }

private:
    // Twice the signed area of the corner p, q, r. With y pointing down, (0,0), (1,0), (1,1) turns
    // clockwise and gives -1, so on the outline a negative value is a convex corner, a positive
    // one is reflex and zero is straight.
    static double area(const Node* p, const Node* q, const Node* r) {
        return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
    }
    static bool equals(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }
    // Holds for points on the edges too. The corners must come in the order of a convex corner of
    // the outline, with negative `area`, or the signs do not match.
    static bool pointInTriangle(double ax, double ay, double bx, double by, double cx, double cy,
                                double px, double py) {
        return (cx - px) * (ay - py) - (ax - px) * (cy - py) >= 0 &&
               (ax - px) * (by - py) - (bx - px) * (ay - py) >= 0 &&
               (bx - px) * (cy - py) - (cx - px) * (by - py) >= 0;
    }
    static int sign(double v) { return (v > 0) - (v < 0); }
    // Only a bounding box test, so it is meaningful just for three points already known to lie on
    // one line.
    static bool onSegment(const Node* p, const Node* q, const Node* r) {
        return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) &&
               q->y <= std::max(p->y, r->y) && q->y >= std::min(p->y, r->y);
    }
    // Two segments cross when the ends of each lie on different sides of the other. A zero
    // orientation means an end lies on the other segment's line, and the box test then tells
    // whether it touches; touching counts as crossing.
    static bool intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
        const int o1 = sign(area(p1, q1, p2)), o2 = sign(area(p1, q1, q2));
        const int o3 = sign(area(p2, q2, p1)), o4 = sign(area(p2, q2, q1));
        if (o1 != o2 && o3 != o4)
            return true;
        if (o1 == 0 && onSegment(p1, p2, q1)) return true;
        if (o2 == 0 && onSegment(p1, q2, q1)) return true;
        if (o3 == 0 && onSegment(p2, p1, q2)) return true;
        if (o4 == 0 && onSegment(p2, q1, q2)) return true;
        return false;
    }

    // Adds a node after `last` and returns it as the new last; without `last` it starts a ring
    // that links to itself.
    Node* insert(uint32_t index, double x, double y, Node* last) {
        nodes_.push_back(Node{index, x, y, nullptr, nullptr, nullptr, nullptr, 0, false});
        Node* p = &nodes_.back();
        if (!last) {
            p->prev = p->next = p;
        } else {
            p->next = last->next;
            p->prev = last;
            last->next->prev = p;
            last->next = p;
        }
        return p;
    }
    // Unlinks the node from the ring and the curve but leaves its own links as they were. Callers
    // rely on that: they still step from a removed node to its neighbours.
    static void remove(Node* p) {
        p->next->prev = p->prev;
        p->prev->next = p->next;
        if (p->prevZ)
            p->prevZ->nextZ = p->nextZ;
        if (p->nextZ)
            p->nextZ->prevZ = p->prevZ;
    }

    /// The z-order frame spans every ring, so each point's scaled position
    /// lies in [0, 32767] and the curve keeps the order of any box in it.
    void setCurveFrame(const TileGeometry& polygon) {
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const TileRing& ring : polygon)
            for (const TilePoint& p : ring) {
                minX = std::min<double>(minX, p.x);
                minY = std::min<double>(minY, p.y);
                maxX = std::max<double>(maxX, p.x);
                maxY = std::max<double>(maxY, p.y);
            }
        // The longer side scales both axes. If all points coincide, `invSize_` stays 0 and the
        // plain ear search is used.
        const double size = std::max(maxX - minX, maxY - minY);
        if (size > 0) {
            minX_ = minX;
            minY_ = minY;
            invSize_ = 32767.0 / size;
        }
    }

    // Moves the low 16 bits to the even bit positions: 5 (binary 101) becomes 17 (binary 10001).
    static uint32_t spread(uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        return (v | (v << 1)) & 0x55555555u;
    }
    // Interleaves the scaled x (even bits) and y (odd bits): (3, 1) gives 5 | 2 = 7. A point with
    // neither coordinate smaller never gets a smaller code, which is what lets the corners of a
    // box bound all codes inside it.
    uint32_t zOrder(double x, double y) const {
        return spread(uint32_t((x - minX_) * invSize_)) | (spread(uint32_t((y - minY_) * invSize_)) << 1);
    }

    /// Links the ring's nodes in z-order (prevZ/nextZ), replacing any
    /// earlier z links of these nodes.
    void indexCurve(Node* start) {
        zSorted_.clear();
        Node* p = start;
        do {
            p->z = zOrder(p->x, p->y);
            zSorted_.push_back(p);
            p = p->next;
        } while (p != start);
        std::sort(zSorted_.begin(), zSorted_.end(), [](const Node* a, const Node* b) { return a->z < b->z; });
        Node* previous = nullptr;
        for (Node* node : zSorted_) {
            node->prevZ = previous;
            if (previous)
                previous->nextZ = node;
            previous = node;
        }
        previous->nextZ = nullptr;
    }

    /// Ring as a circular list, outer rings clockwise in (x right, y down)
    /// screen sense with positive area sum reversed as needed; holes the other way.
    Node* linkedList(const TileRing& ring, bool clockwise) {
        std::size_t n = ring.size();
        if (n > 1 && ring.front() == ring.back())
            --n;
        // Indices run on from ring to ring, so the rings have to be listed in polygon order, as
        // `triangulationPoints` does.
        const uint32_t base = next_;
        next_ += static_cast<uint32_t>(n);
        if (n == 0)
            return nullptr;
        // Shoelace sum giving the direction: the square (0,0), (1,0), (1,1), (0,1) sums to 2, so
        // it is kept as it is for an outline and reversed for a hole.
        double sum = 0;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++)
            sum += (double(ring[j].x) - ring[i].x) * (double(ring[i].y) + ring[j].y);
        Node* last = nullptr;
        if (clockwise == (sum > 0)) {
            for (std::size_t i = 0; i < n; ++i)
                last = insert(base + uint32_t(i), ring[i].x, ring[i].y, last);
        } else {
            // Reversal changes only the links; each node keeps the index of its point in the
            // input.
            for (std::size_t i = n; i-- > 0;)
                last = insert(base + uint32_t(i), ring[i].x, ring[i].y, last);
        }
        if (last && equals(last, last->next)) {
            Node* next = last->next;
            remove(last);
            last = next;
        }
        return last;
    }

    // Drops points that repeat their neighbour or lie straight between two others, starting at
    // `start` and stopping at `end`, or after the whole ring when there is none. The returned node
    // is still in the ring, while `start` may not be, so callers must go on from the result.
    Node* filterPoints(Node* start, Node* end = nullptr) {
        if (!start)
            return start;
        if (!end)
            end = start;
        Node* p = start;
        bool again;
        do {
            again = false;
            if (!p->steiner && (equals(p, p->next) || area(p->prev, p, p->next) == 0)) {
                remove(p);
                // A removal changes the corner before it, so the walk steps back and moves its
                // goal there to test that corner again.
                p = end = p->prev;
                if (p == p->next)
                    break;
                again = true;
            } else {
                p = p->next;
            }
        } while (again || p != end);
        return end;
    }

    void emit(const Node* a, const Node* b, const Node* c) {
        indices_.push_back(a->index);
        indices_.push_back(b->index);
        indices_.push_back(c->index);
    }

    // An ear is a convex corner whose triangle holds no other point of the ring that is reflex or
    // straight; convex points inside it are passed over.
    bool isEar(const Node* ear) const {
        const Node* a = ear->prev;
        const Node* b = ear;
        const Node* c = ear->next;
        if (area(a, b, c) >= 0)
            return false;  // reflex
        const double x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        const double y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        for (const Node* p = c->next; p != a; p = p->next) {
            if (p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 &&
                pointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
                area(p->prev, p, p->next) >= 0)
                return false;
        }
        return true;
    }

    /// isEar over the points whose z-order lies within the ear's bounding
    /// box, walking out from the ear in both directions of the curve.
    bool isEarHashed(const Node* ear) const {
        const Node* a = ear->prev;
        const Node* b = ear;
        const Node* c = ear->next;
        if (area(a, b, c) >= 0)
            return false;
        const double x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        const double y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        // Every point in the ear's box has a code between these two, but a code in the range may
        // belong to a point outside the box, so `blocks` tests the box as well.
        const uint32_t minZ = zOrder(x0, y0), maxZ = zOrder(x1, y1);
        // The curve does not follow the ring, so the ear's two neighbours can turn up in the walk;
        // as corners of the triangle they would block every ear.
        const auto blocks = [&](const Node* p) {
            return p != a && p != c && p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 &&
                   pointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
                   area(p->prev, p, p->next) >= 0;
        };
        const Node* p = ear->prevZ;
        const Node* n = ear->nextZ;
        while (p && p->z >= minZ && n && n->z <= maxZ) {
            if (blocks(p) || blocks(n))
                return false;
            p = p->prevZ;
            n = n->nextZ;
        }
        // The paired walk ends as soon as one side leaves the range; these two loops finish the
        // other side.
        for (; p && p->z >= minZ; p = p->prevZ)
            if (blocks(p))
                return false;
        for (; n && n->z <= maxZ; n = n->nextZ)
            if (blocks(n))
                return false;
        return true;
    }

    void earcutLinked(Node* ear, int pass) {
        if (!ear)
            return;
        // Only a fresh ring is threaded. Later passes work on the same nodes, whose curve links
        // `remove` has kept up to date.
        if (pass == 0 && invSize_ > 0)
            indexCurve(ear);
        Node* stop = ear;
        while (ear->prev != ear->next) {
            Node* prev = ear->prev;
            Node* next = ear->next;
            if (invSize_ > 0 ? isEarHashed(ear) : isEar(ear)) {
                emit(prev, ear, next);
                remove(ear);
                // Steps over `next`, so that the following cut does not fan out from the same
                // `prev`. The stop moves along, since a cut can turn corners already refused into
                // ears.
                ear = next->next;
                stop = next->next;
                continue;
            }
            ear = next;
            // A full round without an ear: each pass tries a stronger remedy, and the recursive
            // call finishes the ring. If pass 2 finds no split either, what is left gets no
            // triangles.
            if (ear == stop) {
                if (pass == 0) {
                    earcutLinked(filterPoints(ear), 1);
                } else if (pass == 1) {
                    ear = cureLocalIntersections(filterPoints(ear));
                    earcutLinked(ear, 2);
                } else if (pass == 2) {
                    splitEarcut(ear);
                }
                break;
            }
        }
    }

    // Where the edges before and after a short edge cross each other, cuts the triangle a, p, b
    // and drops both ends of the short edge, which removes the crossing.
    Node* cureLocalIntersections(Node* start) {
        Node* p = start;
        do {
            Node* a = p->prev;
            Node* b = p->next->next;
            if (!equals(a, b) && intersects(a, p, p->next, b) && locallyInside(a, b) &&
                locallyInside(b, a)) {
                emit(a, p, b);
                remove(p);
                remove(p->next);
                // The start may be one of the removed nodes, so the round begins again from `b`,
                // which is still linked.
                p = start = b;
            }
            p = p->next;
        } while (p != start);
        return filterPoints(p);
    }

    // Last resort: tries each pair of nodes that are not neighbours and divides the ring at the
    // first valid diagonal. Both halves restart at pass 0, which also gives each its own curve
    // links.
    void splitEarcut(Node* start) {
        Node* a = start;
        do {
            Node* b = a->next->next;
            while (b != a->prev) {
                if (a->index != b->index && isValidDiagonal(a, b)) {
                    Node* c = splitPolygon(a, b);
                    a = filterPoints(a, a->next);
                    c = filterPoints(c, c->next);
                    earcutLinked(a, 0);
                    earcutLinked(c, 0);
                    return;
                }
                b = b->next;
            }
            a = a->next;
        } while (a != start);
    }

    // Edges with an end at either point of the diagonal are skipped by index, so copies made by
    // bridges do not count as crossings.
    bool intersectsPolygon(const Node* a, const Node* b) const {
        const Node* p = a;
        do {
            if (p->index != a->index && p->next->index != a->index && p->index != b->index &&
                p->next->index != b->index && intersects(p, p->next, a, b))
                return true;
            p = p->next;
        } while (p != a);
        return false;
    }
    // Tells whether the line from `a` towards `b` sets out into the polygon. At a convex corner it
    // must lie between both edges; at a reflex one it need only avoid the outer wedge.
    static bool locallyInside(const Node* a, const Node* b) {
        return area(a->prev, a, a->next) < 0 ? area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0
                                             : area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
    }
    // Even-odd count of the edges to the right of the diagonal's midpoint. The strict comparison
    // on one side counts a corner at the same height once, and excludes level edges.
    static bool middleInside(const Node* a, const Node* b) {
        const Node* p = a;
        bool inside = false;
        const double px = (a->x + b->x) / 2, py = (a->y + b->y) / 2;
        do {
            if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
                (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x))
                inside = !inside;
            p = p->next;
        } while (p != a);
        return inside;
    }
    // Besides an ordinary inner diagonal it accepts one of zero length, between two reflex corners
    // at the same place, so that a ring touching itself can be parted there.
    bool isValidDiagonal(const Node* a, const Node* b) const {
        return a->next->index != b->index && a->prev->index != b->index &&
               !intersectsPolygon(a, b) &&
               ((locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b) &&
                 (area(a->prev, a, b->prev) != 0 || area(a, b->prev, b) != 0)) ||
                (equals(a, b) && area(a->prev, a, a->next) > 0 && area(b->prev, b, b->next) > 0));
    }

    // Links `a` to `b` and joins copies of both the other way round. Within one ring this makes
    // two rings; between two rings it makes one, which is how holes are bridged. Returns the copy
    // of `b`, which lies in the second ring after a split.
    Node* splitPolygon(Node* a, Node* b) {
        nodes_.push_back(Node{a->index, a->x, a->y, nullptr, nullptr, nullptr, nullptr, 0, false});
        Node* a2 = &nodes_.back();
        nodes_.push_back(Node{b->index, b->x, b->y, nullptr, nullptr, nullptr, nullptr, 0, false});
        Node* b2 = &nodes_.back();
        Node* an = a->next;
        Node* bp = b->prev;
        a->next = b;
        b->prev = a;
        a2->next = an;
        an->prev = a2;
        b2->next = a2;
        a2->prev = b2;
        bp->next = b2;
        b2->prev = bp;
        return b2;
    }

    Node* eliminateHoles(const TileGeometry& polygon, Node* outer) {
        std::vector<Node*> queue;
        for (std::size_t i = 1; i < polygon.size(); ++i) {
            Node* list = linkedList(polygon[i], false);
            if (!list)
                continue;
            // A hole of a single point is marked so that `filterPoints` does not drop it as a
            // straight or repeated point.
            if (list == list->next)
                list->steiner = true;
            queue.push_back(leftmost(list));
        }
        // Bridges run to the left, so holes are joined from left to right: any hole a bridge may
        // need to land on is then already part of the outline.
        std::sort(queue.begin(), queue.end(), [](const Node* a, const Node* b) {
            return a->x < b->x || (a->x == b->x && a->y < b->y);
        });
        for (Node* hole : queue)
            outer = eliminateHole(hole, outer);
        return outer;
    }

    static Node* leftmost(Node* start) {
        Node* p = start;
        Node* left = start;
        do {
            if (p->x < left->x || (p->x == left->x && p->y < left->y))
                left = p;
            p = p->next;
        } while (p != start);
        return left;
    }

    Node* eliminateHole(Node* hole, Node* outer) {
        Node* bridge = findHoleBridge(hole, outer);
        // Without a bridge the hole is left out and the outline stays unchanged.
        if (!bridge)
            return outer;
        Node* reverse = splitPolygon(bridge, hole);
        filterPoints(reverse, reverse->next);
        return filterPoints(bridge, bridge->next);
    }

    Node* findHoleBridge(Node* hole, Node* outer) {
        Node* p = outer;
        const double hx = hole->x, hy = hole->y;
        double qx = -INFINITY;
        Node* m = nullptr;
        do {
            if (equals(hole, p))
                return p;
            // Looks left from the hole along its height for the nearest edge that rises on screen,
            // since the polygon lies to the right of such an edge. For an edge from (0,10) to
            // (4,0) and height 5, x is 2.
            if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
                const double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = p->x < p->next->x ? p : p->next;
                    if (x == hx)
                        return m;
                }
            }
            p = p->next;
        } while (p != outer);
        if (!m)
            return nullptr;
        // Points inside the triangle of hole, crossing and `m` could block the bridge. Of those,
        // the one at the smallest angle to the level line wins: from hole (6,5), point (4,6) has
        // tangent 1/2.
        const Node* stop = m;
        const double mx = m->x, my = m->y;
        double tanMin = INFINITY;
        p = m;
        do {
            // The corners swap with `m` above or below the hole to keep the order
            // `pointInTriangle` needs. Excluding equal x avoids a division by zero.
            if (hx >= p->x && p->x >= mx && hx != p->x &&
                pointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x,
                                p->y)) {
                const double tan = std::fabs(hy - p->y) / (hx - p->x);
                if (locallyInside(p, hole) &&
                    (tan < tanMin ||
                     (tan == tanMin && (p->x > m->x || (p->x == m->x && sectorContainsSector(m, p)))))) {
                    m = p;
                    tanMin = tan;
                }
            }
            p = p->next;
        } while (p != stop);
        return m;
    }
    // Decides between two nodes at the same place: true when the corner at `p` lies within the
    // corner at `m`.
    static bool sectorContainsSector(const Node* m, const Node* p) {
        return area(m->prev, m, p->prev) < 0 && area(p->next, m, m->next) < 0;
    }

    // Nodes live in blocks so their addresses stay stable while splits add
    // nodes. The first block is sized for the rings; later ones are small.
    // Blocks are left uninitialised: every node is written whole when added.
    struct Nodes {
        std::vector<std::unique_ptr<Node[]>> blocks;
        std::size_t used = 0, capacity = 0;
        void reserve(std::size_t count) { grow(count); }
        void grow(std::size_t count) {
            blocks.push_back(std::make_unique_for_overwrite<Node[]>(count));
            used = 0;
            capacity = count;
        }
        void push_back(const Node& n) {
            // A new block is half the last one's size but at least 64: 300 is followed by 150, 75,
            // 64.
            if (used == capacity)
                grow(std::max<std::size_t>(64, capacity / 2));
            blocks.back()[used++] = n;
        }
        Node& back() { return blocks.back()[used - 1]; }
    } nodes_;
    std::vector<uint32_t> indices_;
    std::vector<Node*> zSorted_;
    // An `invSize_` of 0 also serves as the switch that turns the curve search off.
    double minX_ = 0, minY_ = 0, invSize_ = 0;
    uint32_t next_ = 0;
};

}  // namespace

std::vector<uint32_t> triangulatePolygon(const TileGeometry& polygon) {
    return Earcut().run(polygon);
}

std::vector<TilePoint> triangulationPoints(const TileGeometry& polygon) {
    std::vector<TilePoint> points;
    for (const TileRing& ring : polygon) {
        // Must drop the closing point by the same rule as `linkedList`: a closed square of five
        // points counts four, so the next ring starts at index 4.
        std::size_t n = ring.size();
        if (n > 1 && ring.front() == ring.back())
            --n;
        points.insert(points.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return points;
}

}  // namespace map
