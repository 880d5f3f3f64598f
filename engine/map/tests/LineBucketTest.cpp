// The line bucket's mesh: vertex counts of degenerate, straight, closed and
// turning lines, the packed vertex bytes (position with flags, extrusion,
// direction and distance), sharp-corner cuts, distance restarts and clip
// ranges.
#include "TestFeature.h"
#include "map/render/Buckets.h"

#include <gtest/gtest.h>

#include <tuple>

namespace map {
namespace {

using style::LineCapType;
using style::LineJoinType;

constexpr uint8_t kLine = 2, kPolygon = 3;

struct Decoded {
    int x, y;
    bool round, up;
    int ex, ey;  // extrusion byte minus 128
    int direction;  // -1, 0, 1
    int distance;
};

Decoded decode(const LineVertex& v) {
    auto floorHalf = [](int a) { return a >= 0 ? a / 2 : -((1 - a) / 2); };
    const int x = floorHalf(v.x), y = floorHalf(v.y);
    return {x,
            y,
            v.x - 2 * x == 1,
            v.y - 2 * y == 1,
            int(v.indices[0]) - 128,
            int(v.indices[1]) - 128,
            int(v.indices[2] & 3) - 1,
            (v.indices[2] >> 2) | (int(v.indices[3]) << 6)};
}

LineBucket bucket(uint32_t overscaling = 1) { return LineBucket({}, std::nullopt, {}, 14, overscaling); }

LineLayout layoutOf(LineCapType cap, LineJoinType join) {
    LineLayout layout;
    layout.cap = cap;
    layout.join = join;
    return layout;
}

TEST(LineBucket, VertexAndTriangleCounts) {
    const struct {
        const char* what;
        TileRing line;
        uint8_t type;
        LineCapType cap;
        LineJoinType join;
        std::size_t vertices, triangles;
    } cases[] = {
        {"two equal points", {{5, 5}, {5, 5}}, kLine, LineCapType::Round, LineJoinType::Miter, 0, 0},
        {"polygon of two points after trailing duplicates", {{0, 0}, {100, 0}, {100, 0}}, kPolygon, LineCapType::Butt,
         LineJoinType::Miter, 0, 0},
        {"leading and trailing duplicates", {{0, 0}, {0, 0}, {100, 0}, {100, 0}}, kLine, LineCapType::Butt,
         LineJoinType::Miter, 4, 2},
        // A straight run of n points: 2n vertices, 2n - 2 triangles.
        {"inner duplicate", {{0, 0}, {50, 0}, {50, 0}, {100, 0}}, kLine, LineCapType::Butt,
         LineJoinType::Miter, 6, 4},
        // Round caps: an extra pair with the round flag at each end, the
        // chain restarting after the end cap.
        {"round caps", {{0, 0}, {100, 0}}, kLine, LineCapType::Round, LineJoinType::Miter, 8, 6},
        {"square caps", {{0, 0}, {100, 0}}, kLine, LineCapType::Square, LineJoinType::Miter, 4, 2},
        // A closed ring joins where it closes and has no caps: one pair per
        // corner plus the closing pair.
        {"closed square", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, kPolygon, LineCapType::Round,
         LineJoinType::Miter, 10, 8},
        // 180 degrees: the miter becomes a flipped bevel of two pairs.
        {"u-turn", {{0, 0}, {100, 0}, {0, 0}}, kLine, LineCapType::Butt, LineJoinType::Miter, 8, 6},
        // A right angle is sharp but the segments are too short to cut; a
        // round join at miter length sqrt 2 is a fake round of three fan
        // vertices between two pairs.
        {"fake round", {{0, 0}, {100, 0}, {100, 100}}, kLine, LineCapType::Butt, LineJoinType::Round, 11, 9},
        {"bevel", {{0, 0}, {100, 0}, {100, 100}}, kLine, LineCapType::Butt, LineJoinType::Bevel, 8, 6},
        // Sharp corner on long segments: a pair 240 units before and after.
        {"sharp corner cut", {{0, 0}, {1000, 0}, {1000, 1000}}, kLine, LineCapType::Butt, LineJoinType::Miter,
         10, 8},
    };
    for (const auto& c : cases) {
        LineBucket b = bucket();
        b.addGeometry(c.line, c.type, layoutOf(c.cap, c.join), std::nullopt);
        EXPECT_EQ(b.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(b.triangles.size(), 3 * c.triangles) << c.what;
        EXPECT_EQ(b.hasData(), c.triangles > 0) << c.what;
        for (uint32_t index : b.triangles)
            EXPECT_LT(index, b.vertices.size()) << c.what;
    }
}

TEST(LineBucket, PackedBytesOfAStraightLine) {
    LineBucket b = bucket();
    b.addGeometry({{-10, 20}, {90, 20}}, kLine, layoutOf(LineCapType::Butt, LineJoinType::Miter), std::nullopt);
    ASSERT_EQ(b.vertices.size(), 4u);
    // Normal (0, 1) for a line heading east; the second vertex of a pair
    // has the up flag and the opposite extrusion.
    const Decoded expected[] = {{-10, 20, false, false, 0, 63, 0, 0},
                                {-10, 20, false, true, 0, -63, 0, 0},
                                {90, 20, false, false, 0, 63, 0, 50},
                                {90, 20, false, true, 0, -63, 0, 50}};
    for (int i = 0; i < 4; ++i) {
        const Decoded d = decode(b.vertices[i]);
        const Decoded& e = expected[i];
        EXPECT_EQ(std::tie(d.x, d.y, d.round, d.up, d.ex, d.ey, d.direction, d.distance),
                  std::tie(e.x, e.y, e.round, e.up, e.ex, e.ey, e.direction, e.distance))
            << "vertex " << i;
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 1, 2, 3}), b.triangles);
}

TEST(LineBucket, CapsExtrudePastTheEnds) {
    // Square: the end pairs reach half a width beyond the ends.
    LineBucket square = bucket();
    square.addGeometry({{0, 0}, {100, 0}}, kLine, layoutOf(LineCapType::Square, LineJoinType::Miter),
                       std::nullopt);
    const Decoded s0 = decode(square.vertices[0]), s3 = decode(square.vertices[3]);
    EXPECT_EQ(std::tie(s0.ex, s0.ey, s0.direction), std::make_tuple(-63, 63, -1));
    EXPECT_EQ(std::tie(s3.ex, s3.ey, s3.direction), std::make_tuple(63, -63, -1));
    // Round: the outer pairs carry the round flag and reach beyond the end.
    LineBucket round = bucket();
    round.addGeometry({{0, 0}, {100, 0}}, kLine, layoutOf(LineCapType::Round, LineJoinType::Miter),
                      std::nullopt);
    const Decoded r0 = decode(round.vertices[0]), r2 = decode(round.vertices[2]);
    const Decoded r7 = decode(round.vertices[7]);
    EXPECT_TRUE(r0.round);
    EXPECT_FALSE(r2.round);
    EXPECT_TRUE(r7.round);
    EXPECT_EQ(r0.ex, -63);
    EXPECT_EQ(r7.ex, 63);
}

TEST(LineBucket, UTurnFlipsTheBevel) {
    LineBucket b = bucket();
    b.addGeometry({{0, 0}, {100, 0}, {0, 0}}, kLine, layoutOf(LineCapType::Butt, LineJoinType::Miter),
                  std::nullopt);
    ASSERT_EQ(b.vertices.size(), 8u);
    // Both corner pairs sit at the turn, the second with its sides swapped.
    const int expectedEy[] = {63, -63, -63, 63};
    for (int i = 0; i < 4; ++i) {
        const Decoded d = decode(b.vertices[2 + i]);
        EXPECT_EQ(d.x, 100);
        EXPECT_EQ(d.ex, 0);
        EXPECT_EQ(d.ey, expectedEy[i]) << i;
    }
}

TEST(LineBucket, SharpCornerOffsetFollowsOverscaling) {
    const struct {
        uint32_t overscaling;
        int cutBefore, cutAfter;  // x of the pair before, y of the pair after the corner
    } cases[] = {{1, 760, 240}, {2, 880, 120}, {16, 985, 15}, {32, 1000, 0}};
    for (const auto& c : cases) {
        LineBucket b = bucket(c.overscaling);
        b.addGeometry({{0, 0}, {1000, 0}, {1000, 1000}}, kLine, layoutOf(LineCapType::Butt, LineJoinType::Miter),
                      std::nullopt);
        ASSERT_EQ(b.vertices.size(), 10u) << c.overscaling;
        EXPECT_EQ(decode(b.vertices[2]).x, c.cutBefore) << c.overscaling;
        EXPECT_EQ(decode(b.vertices[6]).y, c.cutAfter) << c.overscaling;
        // The miter pair at the corner itself, pushed out by sqrt 2.
        const Decoded miter = decode(b.vertices[4]);
        EXPECT_EQ(std::tie(miter.x, miter.y, miter.ex, miter.ey), std::make_tuple(1000, 0, -63, 63));
    }
}

TEST(LineBucket, LongLinesRestartTheirDistanceUnlessClipped) {
    const TileRing line{{-8000, 0}, {0, 0}, {9000, 0}};
    const auto layout = layoutOf(LineCapType::Butt, LineJoinType::Miter);
    LineBucket plain = bucket();
    plain.addGeometry(line, kLine, layout, std::nullopt);
    // The last pair, past 16384, is written twice, the second time at 0.
    ASSERT_EQ(plain.vertices.size(), 8u);
    EXPECT_EQ(decode(plain.vertices[3]).distance, 4000);
    EXPECT_EQ(decode(plain.vertices[5]).distance, 8500);
    EXPECT_EQ(decode(plain.vertices[6]).distance, 0);
    EXPECT_EQ(decode(plain.vertices[7]).x, 9000);

    LineBucket clipped = bucket();
    clipped.addGeometry(line, kLine, layout, LineClipRange{0, 1, 0});
    ASSERT_EQ(clipped.vertices.size(), 6u);
    // 8000 / 17000 of the way: 0.4706 * 32767 / 2.
    EXPECT_EQ(decode(clipped.vertices[2]).distance, 7709);
    EXPECT_EQ(decode(clipped.vertices[5]).distance, 16383);
}

TEST(LineBucket, ClipRangeNeedsBothProperties) {
    const struct {
        const char* what;
        PropertyMap properties;
        int lastDistance;
    } cases[] = {
        {"none", {}, 50},
        {"start only", {{"mapbox_clip_start", FeatureValue(0.5)}}, 50},
        {"both", {{"mapbox_clip_start", FeatureValue(0.5)}, {"mapbox_clip_end", FeatureValue(1.0)}}, 16383},
        {"integer end", {{"mapbox_clip_start", FeatureValue(uint64_t(0))}, {"mapbox_clip_end", FeatureValue(int64_t(1))}},
         16383},
        // A text end counts as 0: the distance runs from half way back to 0.
        {"text end", {{"mapbox_clip_start", FeatureValue(0.5)}, {"mapbox_clip_end", FeatureValue(std::string("1"))}},
         0},
    };
    for (const auto& c : cases) {
        test::TestFeature feature(kLine, {{{0, 0}, {100, 0}}});
        feature.properties = c.properties;
        LineBucket b = LineBucket(layoutOf(LineCapType::Butt, LineJoinType::Miter), std::nullopt, {}, 14, 1);
        b.addFeature(feature, feature.geometry, 0, CanonicalTileID{14, 0, 0});
        ASSERT_EQ(b.vertices.size(), 4u) << c.what;
        EXPECT_EQ(decode(b.vertices[3]).distance, c.lastDistance) << c.what;
    }
}

}  // namespace
}  // namespace map
