/*
 * Turns lines and polygon outlines into triangles whose vertices carry a tile point, an extrusion
 * and a distance along the line. addFeature() settles the join and clip range, runs addGeometry()
 * on each ring and then writes paint for the new vertices. addGeometry() walks the points, picks a
 * join or cap at each and emits vertices in pairs or singly. Those helpers share e1_, e2_ and e3_,
 * the latest strip vertices, so the order of the calls decides which triangles arise. Indices stay
 * relative to startVertex_ until the ring is done.
 */
#include "map/render/Buckets.h"

#include <cmath>
#include <limits>

namespace map {
namespace {

using Vec2 = LineBucket::Vec2;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double length(Vec2 a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back unchanged, which avoids dividing by zero.
Vec2 unit(Vec2 a) {
    const double l = length(a);
    return l == 0 ? a : a * (1 / l);
}
// A quarter turn that takes +x to +y: (1, 0) becomes (0, 1).
Vec2 perp(Vec2 a) { return {-a.y, a.x}; }
/// The exact difference of two tile points.
Vec2 difference(TilePoint a, TilePoint b) { return {double(int(a.x) - int(b.x)), double(int(a.y) - int(b.y))}; }
double dist(TilePoint a, TilePoint b) { return length(difference(a, b)); }
/// `p` moved by `d` rounded half away from zero.
TilePoint moved(TilePoint p, Vec2 d) {
    return {static_cast<int16_t>(p.x + std::lround(d.x)), static_cast<int16_t>(p.y + std::lround(d.y))};
}

// Corners whose half angle has a cosine below cos 37.5° are cut short.
constexpr float kSharpCornerCosine = 0.7933533f;
// Together with the scale of 0.5 this spans 32768 * 0.5 = 16384 stored steps, which is what 14
// bits hold.
constexpr double kMaxLineDistance = 32768.0f;
constexpr double kDistanceScale = 0.5;
// Corners with a miter length below this, turns of up to about 35 degrees, are mitered even when
// the join is bevel.
constexpr float kBevelMiterLimit = 1.05f;
constexpr double kFlipBevelThreshold = 100;
constexpr double kDegreesPerPieTriangle = 20;

// Distance from a sharp corner, in tile units, at which extra vertices go. It halves each time the
// overscaling doubles, and above 16 it is 0, which puts them on the corner itself.
double sharpCornerOffset(uint32_t overscaling) {
    if (overscaling == 0)
        return 240;
    if (overscaling > 16)
        return 0;
    return double(tileExtent) / (512.0 * overscaling) * 15.0;
}

// Takes any of the three numeric types as a double; a missing or non-numeric value counts as 0.
double clipValue(const FeatureValue* value) {
    if (!value)
        return 0;
    if (const auto* d = std::get_if<double>(value))
        return *d;
    if (const auto* i = std::get_if<int64_t>(value))
        return double(*i);
    if (const auto* u = std::get_if<uint64_t>(value))
        return double(*u);
    return 0;
}

}  // namespace

void LineBucket::addFeature(const GeometryTileFeature& feature, const TileGeometry& geometry,
                            std::size_t, const CanonicalTileID& tile) {
    const uint8_t type = feature.geometryType();
    // Point features have no line to draw.
    if (type != 2 && type != 3)
        return;
    // A copy, since a join expression may give each feature its own join while layout_ stays as it
    // is for the next one.
    LineLayout layout = layout_;
    if (join_) {
        style::expression::EvaluationContext context(zoom_, &feature);
        context.tileId = &tile;
        layout.join = join_->evaluate(context, style::LineJoinType::Miter);
    }
    static const PropertyKey clipStartKey("mapbox_clip_start"), clipEndKey("mapbox_clip_end");
    const FeatureValue* clipStart = feature.findProperty(clipStartKey);
    const FeatureValue* clipEnd = feature.findProperty(clipEndKey);
    const std::size_t first = vertices.size();
    for (const TileRing& line : geometry) {
        std::optional<LineClipRange> clip;
        // Both ends of the range must be present. The third member, the line's length, is filled
        // in by addGeometry().
        if (clipStart && clipEnd)
            clip = LineClipRange{clipValue(clipStart), clipValue(clipEnd), 0};
        addGeometry(line, type, layout, clip);
    }
    // Has to follow the loop: the range from `first` covers exactly the vertices this feature
    // added, so each gets its paint.
    writePaint(first, vertices.size(), feature, tile);
}

void LineBucket::addGeometry(const TileRing& line, uint8_t type, const LineLayout& layout,
                             const std::optional<LineClipRange>& clip) {
    const bool polygon = type == 3;
    std::size_t len = line.size();
    // Repeated points at either end have no direction. For A A B B this leaves len = 3 and first =
    // 1, so just A and B are walked; a line of one repeated point shrinks to length 1 and is
    // skipped.
    while (len >= 2 && line[len - 1] == line[len - 2])
        --len;
    std::size_t first = 0;
    while (len > 0 && first < len - 1 && line[first] == line[first + 1])
        ++first;
    if (len < (polygon ? 3u : 2u))
        return;

    clip_ = clip;
    if (clip_) {
        // Measured per ring, so the clip range runs from start to end over each ring separately.
        clip_->total = 0;
        for (std::size_t i = first; i + 1 < len; ++i)
            clip_->total += dist(line[i], line[i + 1]);
    }
    const style::LineJoinType join = layout.join;
    const double miterLimit = join == style::LineJoinType::Bevel ? kBevelMiterLimit : layout.miterLimit;
    const double sharpOffset = sharpCornerOffset(overscaling_);
    const style::LineCapType beginCap = layout.cap;
    const style::LineCapType endCap = polygon ? style::LineCapType::Butt : layout.cap;

    double distance = 0;
    bool startOfLine = true;
    std::optional<TilePoint> current, previous, next;
    std::optional<Vec2> prevNormal, nextNormal;
    e1_ = e2_ = e3_ = -1;
    // A ring is closed, so the point before its first one is the second to last. In A B C A that
    // is C, and the first A gets a real join instead of a cap.
    if (polygon) {
        current = line[len - 2];
        nextNormal = perp(unit(difference(line[first], *current)));
    }
    startVertex_ = vertices.size();
    lineTriangles_.clear();

    for (std::size_t i = first; i < len; ++i) {
        if (polygon && i == len - 1)
            next = line[first + 1];
        else if (i + 1 < len)
            next = line[i + 1];
        else
            next.reset();
        // Of a run of equal points just the last is handled, so `next` always differs from the
        // current point and the segment has a direction.
        if (next && *next == line[i])
            continue;
        if (nextNormal)
            prevNormal = nextNormal;
        if (current)
            previous = current;
        current = line[i];
        // At the ends of an open line the missing normal is copied from the one segment there is,
        // so a cap sees a straight line.
        nextNormal = next ? perp(unit(difference(*next, *current))) : prevNormal;
        if (!prevNormal)
            prevNormal = nextNormal;

        // The sum is zero when the line turns straight back. It then stays zero, the half angle's
        // cosine is 0 and the miter length infinite. For a right angle the cosine is 0.707 and the
        // miter length 1.414.
        Vec2 joinNormal = *prevNormal + *nextNormal;
        if (joinNormal.x != 0 || joinNormal.y != 0)
            joinNormal = unit(joinNormal);
        const double cosAngle = dot(*prevNormal, *nextNormal);
        const double cosHalfAngle = dot(joinNormal, *nextNormal);
        const double miterLength =
            cosHalfAngle != 0 ? 1 / cosHalfAngle : std::numeric_limits<double>::infinity();
        // Estimates the turn in radians from chord lengths, without an arc cosine: a right angle
        // gives 1.531, about 87.7 degrees.
        const double approxAngle = 2 * std::sqrt(2 - 2 * cosHalfAngle);
        const bool sharp = cosHalfAngle < kSharpCornerCosine && previous && next;
        // True when the heading turns from +x towards +y: the normals (0, 1) and (-1, 0) give 0 *
        // 0 - 1 * (-1) = 1.
        const bool turnsLeft = prevNormal->x * nextNormal->y - prevNormal->y * nextNormal->x > 0;

        if (sharp && i > first) {
            const double l = dist(*current, *previous);
            // A segment must be longer than two offsets so that the extra points of its two
            // corners cannot pass each other. `previous` moves to the new point, so the distance
            // below adds just the rest of the segment.
            if (l > 2 * sharpOffset) {
                const TilePoint newPrevious =
                    moved(*current, -(difference(*current, *previous) * (sharpOffset / l)));
                distance += dist(newPrevious, *previous);
                addCurrentVertex(newPrevious, distance, *prevNormal, 0, 0, false);
                previous = newPrevious;
            }
        }

        const bool middle = previous && next;
        style::LineJoinType currentJoin = join;
        const style::LineCapType currentCap = next ? beginCap : endCap;
        if (middle) {
            using J = style::LineJoinType;
            // A gentle round corner becomes a miter, one with a miter length up to 2 (a turn of
            // 120 degrees) a fan of triangles, and a sharper one stays truly round.
            if (currentJoin == J::Round) {
                if (miterLength < layout.roundLimit)
                    currentJoin = J::Miter;
                else if (miterLength <= 2)
                    currentJoin = J::FakeRound;
            }
            // The order matters: a miter that is too long falls to bevel here, and the next test
            // may turn it into a flipped bevel. With limit 2, a miter length of 2.5 goes from
            // Miter to Bevel to FlipBevel.
            if (currentJoin == J::Miter && miterLength > miterLimit)
                currentJoin = J::Bevel;
            if (currentJoin == J::Bevel) {
                if (miterLength > 2)
                    currentJoin = J::FlipBevel;
                if (miterLength < miterLimit)
                    currentJoin = J::Miter;
            }
        }

        if (previous)
            distance += dist(*current, *previous);

        using J = style::LineJoinType;
        using C = style::LineCapType;
        if (middle && currentJoin == J::Miter) {
            addCurrentVertex(*current, distance, joinNormal * miterLength, 0, 0, false);
        } else if (middle && currentJoin == J::FlipBevel) {
            // Near a full reversal the formula below would multiply a huge or infinite miter
            // length by almost zero, so the next segment's normal is used instead.
            if (miterLength > kFlipBevelThreshold) {
                joinNormal = -*nextNormal;
            } else {
                // Works out to one over the sine of the half angle: a miter length of 2.5 gives
                // about 1.09. The second pair repeats the point with the sides swapped, so the
                // strip goes on the other way round.
                const double scale = miterLength * length(*prevNormal + *nextNormal) /
                                     length(*prevNormal - *nextNormal);
                joinNormal = perp(joinNormal) * (scale * (turnsLeft ? -1 : 1));
            }
            addCurrentVertex(*current, distance, joinNormal, 0, 0, false);
            addCurrentVertex(*current, distance, -joinNormal, 0, 0, false);
        } else if (middle && (currentJoin == J::Bevel || currentJoin == J::FakeRound)) {
            // Minus the tangent of the half angle, applied on the inner side so both pairs meet
            // there. For a right angle it is -1: normals (0, 1) and (-1, 0) both yield the inner
            // extrusion (-1, 1).
            const double offset = -std::sqrt(float(miterLength * miterLength - 1));
            const double offsetA = turnsLeft ? offset : 0;
            const double offsetB = turnsLeft ? 0 : offset;
            if (!startOfLine)
                addCurrentVertex(*current, distance, *prevNormal, offsetA, offsetB, false);
            if (currentJoin == J::FakeRound) {
                // One slice per 20 degrees: 87.7 degrees rounds to n = 4, which puts three
                // vertices between the two normals.
                const long n = std::lround(approxAngle * 180 / M_PI / kDegreesPerPieTriangle);
                for (long m = 1; n >= 2 && m < n; ++m) {
                    double t = double(m) / double(n);
                    // A plain blend of two normals does not give even angles, so the polynomial
                    // shifts t. At a right angle 0.25 becomes about 0.293, which lies at 22.5
                    // degrees instead of 18.4. The midpoint needs no shift.
                    if (t != 0.5) {
                        const double t2 = t - 0.5;
                        const double a = 1.0904 + cosAngle * (-3.2452 + cosAngle * (3.55645 - cosAngle * 1.43519));
                        const double b = 0.848013 + cosAngle * (-1.06021 + cosAngle * 0.215638);
                        t = t + t * t2 * (t - 1) * (a * t2 * t2 + b);
                    }
                    addHalfVertex(*current, unit(*prevNormal * (1 - t) + *nextNormal * t), distance,
                                  turnsLeft);
                }
            }
            if (next)
                addCurrentVertex(*current, distance, *nextNormal, -offsetA, -offsetB, false);
        } else if (!middle && currentCap == C::Butt) {
            if (!startOfLine)
                addCurrentVertex(*current, distance, *prevNormal, 0, 0, false);
            if (next)
                addCurrentVertex(*current, distance, *nextNormal, 0, 0, false);
        } else if (!middle && currentCap == C::Square) {
            // Offsets of 1 push the end one extrusion unit forward and -1 pushes the start back by
            // as much. Resetting e1_ and e2_ cuts the strip, so nothing connects to the vertices
            // that follow.
            if (!startOfLine) {
                addCurrentVertex(*current, distance, *prevNormal, 1, 1, false);
                e1_ = e2_ = -1;
            }
            if (next)
                addCurrentVertex(*current, distance, *nextNormal, -1, -1, false);
        } else if (middle ? currentJoin == J::Round : currentCap == C::Round) {
            // Also taken for round corners too sharp for a fan: the incoming piece ends in a round
            // cap, the strip is cut, and the outgoing piece starts with its own.
            if (!startOfLine) {
                addCurrentVertex(*current, distance, *prevNormal, 0, 0, false);
                addCurrentVertex(*current, distance, *prevNormal, 1, 1, true);
                e1_ = e2_ = -1;
            }
            if (next) {
                addCurrentVertex(*current, distance, *nextNormal, -1, -1, true);
                addCurrentVertex(*current, distance, *nextNormal, 0, 0, false);
            }
        }

        // The counterpart after the corner. Making the new point `current` lets the next step
        // measure its distance from there.
        if (sharp && i < len - 1) {
            const double l = dist(*current, *next);
            if (l > 2 * sharpOffset) {
                const TilePoint newCurrent = moved(*current, difference(*next, *current) * (sharpOffset / l));
                distance += dist(newCurrent, *current);
                addCurrentVertex(newCurrent, distance, *nextNormal, 0, 0, false);
                current = newCurrent;
            }
        }
        startOfLine = false;
    }

    for (uint32_t v : lineTriangles_)
        triangles.push_back(static_cast<uint32_t>(startVertex_) + v);
    lineTriangles_.clear();
}

// Without a clip range the result is half the distance. With one, start to end scales to 0 to
// 32767 before halving: range 0.25 to 0.75 at mid-line gives 8191. A zero total makes t
// non-finite, and it then counts as 0.
int32_t LineBucket::lineDistance(double distance) const {
    double scaled = distance;
    if (clip_) {
        double t = distance / clip_->total;
        if (!std::isfinite(t))
            t = 0;
        scaled = (clip_->start + t * (clip_->end - clip_->start)) * double(float(kMaxLineDistance - 1));
    }
    return static_cast<int32_t>(scaled * kDistanceScale);
}

// Expects the new vertex to have been written already. While e1_ or e2_ is -1 the strip has fewer
// than two vertices and no triangle is made.
void LineBucket::addTriangle() {
    e3_ = static_cast<int64_t>(vertices.size()) - 1 - static_cast<int64_t>(startVertex_);
    if (e1_ >= 0 && e2_ >= 0)
        lineTriangles_.insert(lineTriangles_.end(),
                              {uint32_t(e1_), uint32_t(e2_), uint32_t(e3_)});
}

// Writes one vertex on each side of the line and extends the strip. After a first pair 0, 1 the
// next pair adds the triangles 0-1-2 and 1-2-3. `distance` is a reference so that the restart
// below also reaches the caller's running count.
void LineBucket::addCurrentVertex(TilePoint p, double& distance, Vec2 normal, double endLeft,
                                  double endRight, bool round) {
    const int32_t l = lineDistance(distance);
    Vec2 extrusion = endLeft != 0 ? normal - perp(normal) * endLeft : normal;
    writeVertex(p, round, false, static_cast<int>(endLeft), l, extrusion);
    addTriangle();
    e1_ = e2_;
    e2_ = e3_;
    extrusion = -normal - perp(normal) * endRight;
    writeVertex(p, round, true, static_cast<int>(-endRight), l, extrusion);
    addTriangle();
    e1_ = e2_;
    e2_ = e3_;
    // Distances are stored in 14 bits: a long line starts counting again,
    // with the pair written once more at distance 0 to carry on from.
    if (distance > kMaxLineDistance / 2 && !clip_) {
        distance = 0;
        addCurrentVertex(p, distance, normal, endLeft, endRight, round);
    }
}

// Adds one vertex on the outer side of a corner. Replacing just that side's index keeps the inner
// vertex as the pivot, so successive calls form a fan.
void LineBucket::addHalfVertex(TilePoint p, Vec2 extrusion, double distance, bool up) {
    writeVertex(p, false, up, 0, lineDistance(distance), extrusion * (up ? -1 : 1));
    addTriangle();
    if (up)
        e2_ = e3_;
    else
        e1_ = e3_;
}

void LineBucket::writeVertex(TilePoint p, bool round, bool up, int direction, int32_t lineDistance,
                             Vec2 extrusion) {
    auto extrudeByte = [](double e) {
        return static_cast<uint8_t>(std::lround(LineVertex::kExtrudeScale * e) + 128);
    };
    const int c = direction == 0 ? 1 : direction < 0 ? 0 : 2;
    LineVertex v{};
    // Doubling frees the lowest bit for a flag: x = 100 with `round` set is stored as 201.
    // Coordinates must lie within -16384 to 16383 to survive it.
    v.x = static_cast<int16_t>(static_cast<uint16_t>((p.x * 2) | (round ? 1 : 0)));
    v.y = static_cast<int16_t>(static_cast<uint16_t>((p.y * 2) | (up ? 1 : 0)));
    v.indices[0] = extrudeByte(extrusion.x);
    v.indices[1] = extrudeByte(extrusion.y);
    // The low six bits of the distance share this byte with the direction code, and the next byte
    // takes the upper eight. Distance 1000 with code 1 is stored as 161 and 15, and 15 * 64 + 161
    // / 4 gives 1000 again.
    v.indices[2] = static_cast<uint8_t>(lineDistance * 4 + c);
    v.indices[3] = static_cast<uint8_t>(lineDistance >> 6);
    vertices.push_back(v);
}

}  // namespace map
