#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/MBlockMesh.h"

namespace {

using Flags = std::array<uint8_t, 4>;  // north, east, south, west

Flags flagsOf(int bits) {
    return {uint8_t(bits & 1), uint8_t((bits >> 1) & 1), uint8_t((bits >> 2) & 1),
            uint8_t((bits >> 3) & 1)};
}

/// A vertex in tile coordinates 0..1 after the model matrix, as exact
/// multiples of a cell (the grid is 64 cells).
std::pair<long, long> tileCell(const MBlockMesh& mesh, int rotation, int vertex) {
    const int n = mesh.cells();
    const float x = mesh.vertices()[static_cast<std::size_t>(vertex) * 2];
    const float y = mesh.vertices()[static_cast<std::size_t>(vertex) * 2 + 1];
    const auto& m = mesh.modelMatrix(rotation);
    const float tx = m[0] * x + m[4] * y + m[12];
    const float ty = m[1] * x + m[5] * y + m[13];
    return {std::lround(tx * n), std::lround(ty * n)};
}

/// For each tile side (north y = n, east x = n, south y = 0, west x = 0), the
/// sorted positions along the side of the vertices of triangle edges lying
/// on it: what a neighbour's edge must meet for no gap to open.
std::array<std::vector<long>, 4> rasteriseEdges(const MBlockMesh& mesh, int variant,
                                                int rotation) {
    const long n = mesh.cells();
    std::array<std::set<long>, 4> sides;
    const auto& idx = mesh.indexData(variant).indices;
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        for (int e = 0; e < 3; ++e) {
            const auto a = tileCell(mesh, rotation, idx[t + e]);
            const auto b = tileCell(mesh, rotation, idx[t + (e + 1) % 3]);
            auto add = [&](int side, long pa, long pb) {
                sides[static_cast<std::size_t>(side)].insert(pa);
                sides[static_cast<std::size_t>(side)].insert(pb);
            };
            if (a.second == n && b.second == n)
                add(0, a.first, b.first);
            if (a.first == n && b.first == n)
                add(1, a.second, b.second);
            if (a.second == 0 && b.second == 0)
                add(2, a.first, b.first);
            if (a.first == 0 && b.first == 0)
                add(3, a.second, b.second);
        }
    }
    std::array<std::vector<long>, 4> result;
    for (int s = 0; s < 4; ++s)
        result[static_cast<std::size_t>(s)].assign(sides[static_cast<std::size_t>(s)].begin(),
                                                    sides[static_cast<std::size_t>(s)].end());
    return result;
}

std::vector<long> evenlySpaced(long n, long step) {
    std::vector<long> v;
    for (long i = 0; i <= n; i += step)
        v.push_back(i);
    return v;
}

bool crackFree(const MBlockMesh& mesh, const Flags& flags, int variant, int rotation) {
    const auto sides = rasteriseEdges(mesh, variant, rotation);
    for (int s = 0; s < 4; ++s) {
        const long step = flags[static_cast<std::size_t>(s)] ? 1 : 2;
        if (sides[static_cast<std::size_t>(s)] != evenlySpaced(mesh.cells(), step))
            return false;
    }
    return true;
}

}  // namespace

TEST(MBlockMeshTest, VertexAndIndexCounts) {
    const MBlockMesh mesh(6, false, false);
    EXPECT_EQ(mesh.vertices().size(), 4225u * 2);
    EXPECT_EQ(mesh.layout().getStride(), 4);
    EXPECT_EQ(mesh.indexData(0).indices.size(), 12288u);
    EXPECT_EQ(mesh.indexData(1).indices.size(), 15360u);
    EXPECT_EQ(mesh.indexData(2).indices.size(), 18432u);
    const MBlockMesh debug(6, true, false);
    EXPECT_EQ(debug.layout().getStride(), 8);
}

TEST(MBlockMeshTest, PointListsHoldEachUsedVertexOnce) {
    const MBlockMesh mesh(6, false, false);
    // Unrefined, the triangle corners are the points whose coordinates sum to
    // an even number: 33 * 33 + 32 * 32 of the 65 * 65.
    const std::size_t expected[MBlockMesh::kVariants] = {2113, 0, 0, 0, 0, 4225};
    for (int v = 0; v < MBlockMesh::kVariants; ++v) {
        const auto& data = mesh.indexData(v);
        std::vector<bool> used(65 * 65, false);
        for (uint16_t i : data.indices)
            used[i] = true;
        std::vector<uint16_t> all;
        for (std::size_t i = 0; i < used.size(); ++i)
            if (used[i])
                all.push_back(static_cast<uint16_t>(i));
        EXPECT_EQ(data.points, all) << "variant " << v;
        if (expected[v] != 0) {
            EXPECT_EQ(data.points.size(), expected[v]) << "variant " << v;
        }
    }
}

TEST(MBlockMeshTest, EveryTriangleWindsCounterClockwise) {
    const MBlockMesh mesh(6, false, false);
    for (int variant = 0; variant < MBlockMesh::kVariants; ++variant) {
        const auto& idx = mesh.indexData(variant).indices;
        for (std::size_t t = 0; t < idx.size(); t += 3) {
            auto p = [&](std::size_t k) {
                return std::pair<long, long>{mesh.vertices()[idx[t + k] * 2u],
                                             mesh.vertices()[idx[t + k] * 2u + 1]};
            };
            const auto a = p(0), b = p(1), c = p(2);
            const long cross =
                (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
            ASSERT_GT(cross, 0) << "variant " << variant << " triangle " << t / 3;
        }
    }
}

TEST(MBlockMeshTest, TrianglesTileTheSquareWithoutOverlap) {
    const MBlockMesh mesh(6, false, false);
    for (int variant = 0; variant < MBlockMesh::kVariants; ++variant) {
        const auto& idx = mesh.indexData(variant).indices;
        long twiceArea = 0;
        for (std::size_t t = 0; t < idx.size(); t += 3) {
            auto v = [&](std::size_t k) { return idx[t + k]; };
            const long ax = mesh.vertices()[v(0) * 2u], ay = mesh.vertices()[v(0) * 2u + 1];
            const long bx = mesh.vertices()[v(1) * 2u], by = mesh.vertices()[v(1) * 2u + 1];
            const long cx = mesh.vertices()[v(2) * 2u], cy = mesh.vertices()[v(2) * 2u + 1];
            twiceArea += (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        }
        EXPECT_EQ(twiceArea, 2L * 64 * 64) << "variant " << variant;
    }
}

TEST(MBlockMeshTest, RotationChoiceFollowsTheFinerSides) {
    struct Case {
        Flags flags;
        int count, rotation;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 0}, {{1, 0, 0, 0}, 1, 0}, {{0, 0, 0, 1}, 1, 1}, {{0, 0, 1, 0}, 1, 2},
        {{0, 1, 0, 0}, 1, 3}, {{1, 0, 0, 1}, 2, 0}, {{0, 0, 1, 1}, 2, 1}, {{0, 1, 1, 0}, 2, 2},
        {{1, 1, 0, 0}, 2, 3}, {{1, 0, 1, 0}, 2, 0}, {{1, 1, 1, 0}, 0, 0}, {{1, 1, 1, 1}, 0, 0},
    };
    for (const auto& c : cases) {
        const int count = MBlockMesh::finerNeighbourCount(c.flags);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(MBlockMesh::rotationFor(count, c.flags), c.rotation);
    }
}

// The three basic triangulations close every crack against zero, one or two
// adjacent finer neighbours; the extra ones close the rest.
TEST(MBlockMeshTest, BasicTriangulationsAreCrackFreeForAdjacentFinerSides) {
    const MBlockMesh mesh(6, false, false);
    for (int bits = 0; bits < 16; ++bits) {
        const Flags flags = flagsOf(bits);
        const int count = MBlockMesh::finerNeighbourCount(flags);
        const bool opposite = (flags[0] && flags[2]) || (flags[1] && flags[3]);
        const int set = flags[0] + flags[1] + flags[2] + flags[3];
        const bool basicCanServe = set <= 2 && !(set == 2 && opposite);
        EXPECT_EQ(crackFree(mesh, flags, count, MBlockMesh::rotationFor(count, flags)),
                  basicCanServe)
            << "flags " << bits;
    }
}

TEST(MBlockMeshTest, ChosenVariantIsCrackFreeForEveryNeighbourCombination) {
    const MBlockMesh mesh(6, false, false);
    for (int bits = 0; bits < 16; ++bits) {
        const Flags flags = flagsOf(bits);
        const auto [variant, rotation] = MBlockMesh::variantFor(flags);
        EXPECT_TRUE(crackFree(mesh, flags, variant, rotation)) << "flags " << bits;
    }
}

TEST(MBlockMeshTest, VertexClassesGiveEachTriangleOneOfEachKind) {
    const MBlockMesh mesh(6, true, false);
    const auto& idx = mesh.indexData(0).indices;
    for (std::size_t t = 0; t < idx.size(); t += 3) {
        std::set<int> kinds;
        for (int k = 0; k < 3; ++k) {
            const int cls = mesh.vertices()[idx[t + k] * 4u + 3];
            kinds.insert(cls == 4 ? 3 : cls);
        }
        ASSERT_EQ(kinds.size(), 3u) << "triangle " << t / 3;
    }
}

// The triangle the eye stands over, found for the shaders in a tile turned
// by each model matrix: its corners, placed as the vertex shader places
// them, enclose the eye; an eye beside the tile finds none.
TEST(MBlockMeshTest, EyeTriangleEnclosesTheEye) {
    const MBlockMesh mesh(6, false, false);
    // (east, south) of NW, NE, SW, SE: a 640 m square, north up.
    const std::array<float, 8> corners{-300, -340, 340, -340, -300, 300, 340, 300};
    const int row = mesh.cells() + 1;
    for (int rotation = 0; rotation < 4; ++rotation) {
        const auto& model = mesh.modelMatrix(rotation);
        auto place = [&](float v) {
            const int i = static_cast<int>(v);
            const double x = i % row, y = i / row;
            const double tx = model[0] * x + model[4] * y + model[8] + model[12];
            const double ty = model[1] * x + model[5] * y + model[9] + model[13];
            const double east = -300 + 640 * tx, south = 300 - 640 * ty;
            return std::array<double, 2>{east, south};
        };
        for (const auto& eye : {std::array<float, 2>{0.3f, -0.7f}, {-123.4f, 217.9f},
                                {331.0f, -335.5f}}) {
            SCOPED_TRACE(rotation);
            const auto t = eyeTriangleUniform(mesh, 0, model, corners, eye[0], eye[1]);
            ASSERT_EQ(t[3], static_cast<float>(row));
            const auto a = place(t[0]), b = place(t[1]), c = place(t[2]);
            auto side = [&](const std::array<double, 2>& p, const std::array<double, 2>& q) {
                return (q[0] - p[0]) * (eye[1] - p[1]) - (q[1] - p[1]) * (eye[0] - p[0]);
            };
            const double ab = side(a, b), bc = side(b, c), ca = side(c, a);
            EXPECT_TRUE((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0));
            // A triangle of the mesh: its corners within two cells of one another.
            EXPECT_LT(std::hypot(a[0] - b[0], a[1] - b[1]), 2.1 * 640 / mesh.cells());
        }
        const auto none = eyeTriangleUniform(mesh, 0, model, corners, 400.0f, 0.0f);
        EXPECT_EQ(none[3], 0.0f);
    }
}

// The ground below an edge of the triangle the eye stands over is drawn as
// it is when the edge spans the view's centre, else unwrapped to both sides
// of the seam behind the viewer: one of those puts it where it belongs, the
// other beyond the picture's edge.
TEST(MBlockMeshTest, EyeStripsAreDrawnInTheWrapsThatPlaceTheirEdge) {
    constexpr double d = std::numbers::pi / 180.0;
    const struct {
        double first, second;  // azimuths off the view centre, degrees
        std::vector<float> wraps;
    } cases[] = {
        {-78, 19.4, {0.0f}},          // across the centre
        {19.4, -179.9, {1.0f, -1.0f}},  // across the seam: the Saentis edge
        {-179.9, 19.4, {1.0f, -1.0f}},
        {20, 150, {1.0f, -1.0f}},     // all to the right: +1 is as it is
        {-150, -20, {1.0f, -1.0f}},   // all to the left: -1 is as it is
        {0, 120, {0.0f}},             // a corner on the centre line
        {-90, 90, {0.0f}},            // half a turn through the front
        {180, 10, {1.0f, -1.0f}},     // a corner right at the seam
        {-180, 10, {1.0f, -1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        EXPECT_EQ(eyeStripWraps(c.first * d, c.second * d), c.wraps);
    }
}
