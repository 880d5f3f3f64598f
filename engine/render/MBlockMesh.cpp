/*
 * Builds one square grid of vertices and six triangulations over it, and picks the triangulation
 * and quarter turn that match a tile's finer neighbours. Each triangulation bisects four triangles
 * that meet at the grid centre, one per side; a side facing a finer tile gets one bisection more.
 * variantFor turns the four flags into an index into indexData_ and a rotation, for submitVariant
 * and modelMatrix. The order in which the constructor fills indexData_ and the direction of the
 * rotations therefore have to agree with variantFor and rotationFor.
 */
#include "render/MBlockMesh.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

#include "render/PanoramaCamera.h"

namespace {

struct GridPoint {
    int row, column;
};

struct Triangulator {
    int n;
    std::vector<uint16_t>& out;

    // Row is y and column is x, matching the order in which the MBlockMesh constructor writes
    // vertices: with n = 4, row 2 and column 3 give 2 · 5 + 3 = 13. The result must fit 16 bits,
    // so n, a power of two, can be 128 at most.
    uint16_t index(GridPoint p) const { return static_cast<uint16_t>(p.row * (n + 1) + p.column); }
    // Manhattan length. A half square whose long side is axis-parallel has three equal lengths
    // here, the tie that refine resolves.
    static int length(GridPoint a, GridPoint b) {
        return std::abs(a.row - b.row) + std::abs(a.column - b.column);
    }
    static bool axisParallel(GridPoint a, GridPoint b) {
        return a.row == b.row || a.column == b.column;
    }
    static GridPoint mid(GridPoint a, GridPoint b) {
        return {(a.row + b.row) / 2, (a.column + b.column) / 2};
    }

    /// Longest-edge bisection down to `limit`; the halves keep the winding.
    void refine(GridPoint a, GridPoint b, GridPoint c, int depth, int limit) {
        if (depth >= limit) {
            // Each bisection reverses the vertex order of both halves, so triangles of odd depth
            // are written backwards to face the same way as their root.
            if (depth % 2 == 0) {
                out.push_back(index(a));
                out.push_back(index(b));
                out.push_back(index(c));
            } else {
                out.push_back(index(c));
                out.push_back(index(b));
                out.push_back(index(a));
            }
            return;
        }
        const int ab = length(a, b), bc = length(b, c), ca = length(c, a);
        int edge;  // 0 = AB, 1 = BC, 2 = CA
        // With n = 4 the top root has sides 4, 2 + 2 and 2 + 2. The tie goes to the axis-parallel
        // side, which is the true longest; cutting a diagonal one would break the pattern of half
        // squares.
        if (ab == bc && bc == ca)
            edge = axisParallel(a, b) ? 0 : (axisParallel(b, c) ? 1 : 2);
        else if (ab >= bc && ab >= ca)
            edge = 0;
        else if (bc >= ca)
            edge = 1;
        else
            edge = 2;
        if (edge == 0) {
            const GridPoint m = mid(a, b);
            refine(m, a, c, depth + 1, limit);
            refine(m, c, b, depth + 1, limit);
        } else if (edge == 1) {
            const GridPoint m = mid(b, c);
            refine(m, b, a, depth + 1, limit);
            refine(m, a, c, depth + 1, limit);
        } else {
            const GridPoint m = mid(c, a);
            refine(m, c, b, depth + 1, limit);
            refine(m, b, a, depth + 1, limit);
        }
    }
};

using Matrix = std::array<float, 16>;

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix translation(float x, float y) {
    Matrix m = identity();
    m[12] = x;
    m[13] = y;
    return m;
}

// Counter-clockwise for positive angles: a quarter turn takes (1, 0) to (0, 1).
Matrix rotationZ(double angle) {
    Matrix m = identity();
    const auto c = static_cast<float>(std::cos(angle));
    const auto s = static_cast<float>(std::sin(angle));
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    return m;
}

}  // namespace

namespace {

unsigned basicRoots(int finerNeighbours) {
    return finerNeighbours <= 0 ? 0u : (finerNeighbours == 1 ? 1u : 3u);
}

}  // namespace

MBlockMesh::IndexData::IndexData(int finerNeighbours_, int levelExponent_, bool createBuffer)
    : IndexData(basicRoots(finerNeighbours_), finerNeighbours_, levelExponent_, createBuffer) {}

MBlockMesh::IndexData::IndexData(unsigned roots, int finerNeighbours_, int levelExponent_,
                                 bool createBuffer)
    : finerNeighbours(finerNeighbours_), levelExponent(levelExponent_), cells(1 << levelExponent_) {
    const int n = cells;
    // Room for 2n² triangles, the count when all four roots are refined: 384 indices with n = 8.
    indices.reserve(static_cast<std::size_t>(3) * (n * n + 4 * n * n / 4));
    Triangulator t{n, indices};
    // A root covers n²/4 cells and each bisection halves it, so base steps leave triangles of one
    // cell's area with a long side of two cells. One step more halves that side but leaves the
    // diagonals between roots uncut, so refined and unrefined roots still meet vertex to vertex.
    // With n = 8, base is 4: 16 triangles per root, or 32 when refined.
    const int base = 2 * levelExponent - 2;
    // The centre must fall on a grid point between the corners, so levelExponent has to be at
    // least 1.
    const GridPoint centre{n / 2, n / 2};
    // Top (north edge), left (west edge), bottom, right; a refined root has
    // a vertex at every cell of its edge, where a finer neighbour has them.
    auto limit = [&](unsigned bit) { return (roots & bit) ? base + 1 : base; };
    t.refine({n, n}, {n, 0}, centre, 0, limit(1));
    t.refine({n, 0}, {0, 0}, centre, 0, limit(2));
    t.refine({0, 0}, {0, n}, centre, 0, limit(4));
    t.refine({0, n}, {n, n}, centre, 0, limit(8));
    points = indices;
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (createBuffer) {
        indexBuffer = gfx::createIndexBuffer(
            gfx::makeRef(indices.data(), static_cast<uint32_t>(indices.size() * sizeof(uint16_t))));
        pointBuffer = gfx::createIndexBuffer(
            gfx::makeRef(points.data(), static_cast<uint32_t>(points.size() * sizeof(uint16_t))));
    }
}

MBlockMesh::IndexData::~IndexData() {
    // Once the graphics layer is shut down the handles are left alone. The validity tests cover
    // data built without buffers.
    if (!gfx::isInitialized())
        return;
    if (gfx::isValid(indexBuffer))
        gfx::destroy(indexBuffer);
    if (gfx::isValid(pointBuffer))
        gfx::destroy(pointBuffer);
}

MBlockMesh::MBlockMesh(int levelExponent, bool withIndices, bool createBuffers)
    : withIndices_(withIndices), levelExponent_(levelExponent), cells_(1 << levelExponent) {
    const int n = cells_;
    vertices_.reserve(static_cast<std::size_t>((n + 1) * (n + 1)) * (withIndices ? 4 : 2));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            vertices_.push_back(static_cast<int16_t>(x));
            vertices_.push_back(static_cast<int16_t>(y));
            if (withIndices) {
                int16_t cls;
                // The class follows the parity of x and y: (1, 2) gives 4, (1, 1) gives 2, (2, 0)
                // gives 3 and (2, 2) gives 1. Class 4 points, where x + y is odd, are used only by
                // refined roots.
                if ((x % 2) || (y % 2))
                    cls = ((x % 2) != (y % 2)) ? 4 : 2;
                else
                    cls = (((x >> 1) & 1) != ((y >> 1) & 1)) ? 3 : 1;
                vertices_.push_back(0);
                vertices_.push_back(cls);
            }
        }
    layout_.begin().add(gfx::Attrib::Position, 2, gfx::AttribType::Int16);
    if (withIndices)
        layout_.add(gfx::Attrib::Indices, 2, gfx::AttribType::Int16);
    layout_.end();
    if (createBuffers)
        vertexBuffer_ = gfx::createVertexBuffer(
            gfx::makeRef(vertices_.data(), static_cast<uint32_t>(vertices_.size() * sizeof(int16_t))),
            layout_);
    for (int k = 0; k < 3; ++k)
        indexData_.push_back(std::make_shared<IndexData>(k, levelExponent, createBuffers));
    // Opposite sides (top and bottom), three sides (all but the right), all four.
    indexData_.push_back(std::make_shared<IndexData>(5u, 2, levelExponent, createBuffers));
    indexData_.push_back(std::make_shared<IndexData>(7u, 3, levelExponent, createBuffers));
    indexData_.push_back(std::make_shared<IndexData>(15u, 4, levelExponent, createBuffers));

    // Rotation 0 merely scales the grid from 0..n to 0..1. The others turn around (0.5, 0.5) so
    // that the tile stays on the unit square: with r = 1 the corner (n, n) becomes (1, 1), then
    // (0, 1).
    const float s = 1.0f / static_cast<float>(n);
    Matrix scale = identity();
    scale[0] = s;
    scale[5] = s;
    modelMatrices_[0] = scale;
    for (int r = 1; r < 4; ++r)
        // T(0.5, 0.5) · Rz · T(-0.5, -0.5) · S; multiplyMatrices(a, b) is b · a.
        modelMatrices_[static_cast<std::size_t>(r)] = multiplyMatrices(
            scale, multiplyMatrices(translation(-0.5f, -0.5f),
                                    multiplyMatrices(rotationZ(r * std::numbers::pi / 2),
                                                     translation(0.5f, 0.5f))));
}

MBlockMesh::~MBlockMesh() {
    indexData_.clear();
    if (gfx::isValid(vertexBuffer_) && gfx::isInitialized())
        gfx::destroy(vertexBuffer_);
}

int MBlockMesh::finerNeighbourCount(const std::array<uint8_t, 4>& flags) {
    int count = 0;
    for (uint8_t f : flags)
        count += f ? 1 : 0;
    if (count > 2) {
        spdlog::debug("mblockmesh: more than 2 neighbors {}", count);
        return 0;
    }
    return count;
}

// Turns are counter-clockwise, so 1, 2 and 3 move the refined top to west, south and east. For two
// flags the refined pair is top and left. Opposite sides match no case and fall through to 0, so
// variantFor handles them before calling this.
int MBlockMesh::rotationFor(int count, const std::array<uint8_t, 4>& f) {
    if (count == 1) {
        if (f[0])
            return 0;
        if (f[3])
            return 1;
        if (f[2])
            return 2;
        return 3;
    }
    if (count == 2) {
        if (f[0] && f[3])
            return 0;
        if (f[3] && f[2])
            return 1;
        if (f[2] && f[1])
            return 2;
        if (f[1] && f[0])
            return 3;
    }
    return 0;
}

const std::array<float, 16>& MBlockMesh::modelMatrix(int rotation) const {
    return modelMatrices_.at(static_cast<std::size_t>(rotation));
}

// Counts the flags itself, because finerNeighbourCount folds 3 and 4 into 0. East and west finer
// give {3, 1}; north, east and south give {4, 2}, which turns the unrefined right side to the
// west.
std::pair<int, int> MBlockMesh::variantFor(const std::array<uint8_t, 4>& f) {
    const int count = (f[0] ? 1 : 0) + (f[1] ? 1 : 0) + (f[2] ? 1 : 0) + (f[3] ? 1 : 0);
    if (count == 4)
        return {5, 0};
    if (count == 3) {
        // The unrefined right root turns onto the side without a finer neighbour.
        if (!f[1])
            return {4, 0};
        if (!f[0])
            return {4, 1};
        if (!f[3])
            return {4, 2};
        return {4, 3};
    }
    if (count == 2 && ((f[0] && f[2]) || (f[1] && f[3])))
        return {3, f[0] ? 0 : 1};
    return {count, rotationFor(count, f)};
}

// Binds buffers without drawing. An index outside 0..5 throws from at, negative ones included,
// since the cast makes them huge.
uint32_t MBlockMesh::submitVariant(int variant) const {
    const IndexData& data = *indexData_.at(static_cast<std::size_t>(variant));
    gfx::setVertexBuffer(0, vertexBuffer_, 0, static_cast<uint32_t>((cells_ + 1) * (cells_ + 1)));
    gfx::setIndexBuffer(data.indexBuffer);
    return static_cast<uint32_t>(data.indices.size());
}

uint32_t MBlockMesh::submitVariantPoints(int variant) const {
    const IndexData& data = *indexData_.at(static_cast<std::size_t>(variant));
    gfx::setVertexBuffer(0, vertexBuffer_, 0, static_cast<uint32_t>((cells_ + 1) * (cells_ + 1)));
    gfx::setIndexBuffer(data.pointBuffer);
    return static_cast<uint32_t>(data.points.size());
}

const MBlockMesh::IndexData& MBlockMesh::indexData(int count) const {
    return *indexData_.at(static_cast<std::size_t>(count));
}

uint32_t MBlockMesh::submit(int count) const {
    if (count < 0 || count > 2)
        throw std::out_of_range("mblockmesh: finer neighbour count out of range");
    return submitVariant(count);
}
