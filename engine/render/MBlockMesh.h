#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gfx.h"

/// The grid mesh every terrain tile is drawn with: (n + 1)^2 grid points and
/// three triangulations (for 0, 1 or 2 finer neighbours) that refine the
/// edges facing finer tiles so no crack opens, each usable in four quarter
/// turns through a model matrix.
class MBlockMesh {
public:
    /// One triangulation and its index buffer.
    class IndexData {
    public:
        IndexData(int finerNeighbours, int levelExponent, bool createBuffer);
        /// A triangulation refined along the roots whose bits are set
        /// (1 top/north, 2 left/west, 4 bottom/south, 8 right/east).
        IndexData(unsigned refinedRoots, int finerNeighbours, int levelExponent, bool createBuffer);
        virtual ~IndexData();
        IndexData(const IndexData&) = delete;
        IndexData& operator=(const IndexData&) = delete;

        int32_t finerNeighbours;
        int32_t levelExponent;
        int32_t cells;
        std::vector<uint16_t> indices;
        gfx::IndexBufferHandle indexBuffer;
        /// Every vertex the triangulation uses, once, ascending.
        std::vector<uint16_t> points;
        gfx::IndexBufferHandle pointBuffer;
    };

    /// Builds the vertices and triangulations; GPU buffers only when
    /// `createBuffers` (tests of the geometry run without a graphics layer).
    MBlockMesh(int levelExponent, bool withIndices, bool createBuffers = true);
    virtual ~MBlockMesh();
    MBlockMesh(const MBlockMesh&) = delete;
    MBlockMesh& operator=(const MBlockMesh&) = delete;

    /// Set flags among the four (north, east, south, west); 3 or 4 give 0.
    static int finerNeighbourCount(const std::array<uint8_t, 4>& flags);
    /// The quarter turn that puts the refined edges towards the finer sides.
    static int rotationFor(int count, const std::array<uint8_t, 4>& flags);
    const std::array<float, 16>& modelMatrix(int rotation) const;

    /// The triangulation (index into `indexData`) and rotation that refine
    /// exactly the edges whose neighbours are finer, for every combination of
    /// the four flags: 0..2 as `finerNeighbourCount`/`rotationFor` choose, 3
    /// for two opposite sides, 4 for three sides and 5 for all four (which
    /// the three basic triangulations would leave cracked).
    static std::pair<int, int> variantFor(const std::array<uint8_t, 4>& flags);
    static constexpr int kVariants = 6;

    /// Binds the vertex buffer and the index buffer of `count` finer
    /// neighbours for the next draw; returns the number of indices.
    uint32_t submit(int count) const;
    /// The same for any triangulation of `variantFor`.
    uint32_t submitVariant(int variant) const;
    /// Binds the vertex buffer and the vertices that triangulation uses, each
    /// once, to be drawn as points; returns their number.
    uint32_t submitVariantPoints(int variant) const;

    const IndexData& indexData(int count) const;
    const std::vector<int16_t>& vertices() const { return vertices_; }
    int cells() const { return cells_; }
    bool withIndices() const { return withIndices_; }
    const gfx::VertexLayout& layout() const { return layout_; }

private:
    bool withIndices_;
    int32_t levelExponent_;
    int32_t cells_;
    std::array<std::array<float, 16>, 4> modelMatrices_{};
    std::vector<std::shared_ptr<IndexData>> indexData_;
    std::vector<int16_t> vertices_;
    gfx::VertexLayout layout_;
    gfx::VertexBufferHandle vertexBuffer_;
};
