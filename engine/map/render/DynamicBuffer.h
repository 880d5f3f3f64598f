#pragma once

#include <gfx/gfx.h>

#include <cstdint>
#include <vector>

namespace map {

/// The GPU geometry a fill or line render layer keeps for the tile it draws:
/// a vertex buffer, a triangle index buffer and, for fills, an outline index
/// buffer. Made on the layer's first draw, refilled at every draw and
/// released with the layer; a buffer only grows, in steps of kCapacityStep.
/// Updates reach the buffers at once while draws run when the frame ends, so
/// a layer draws at most one tile per frame (the map texture view draws one).
class DynamicBuffer {
public:
    static constexpr uint32_t kCapacityStep = 65535;

    DynamicBuffer(const gfx::VertexLayout& layout, bool hasOutline);
    ~DynamicBuffer();
    DynamicBuffer(const DynamicBuffer&) = delete;
    DynamicBuffer& operator=(const DynamicBuffer&) = delete;

    /// Writes the vertex bytes and the index lists from the start of their
    /// buffers (empty lists leave theirs alone), first re-creating any buffer
    /// whose capacity does not exceed the byte size of its data. Capacities
    /// count vertices and indices, so a buffer re-created by this rule holds
    /// more than its data needs.
    void upload(const gfx::Memory* vertices, const std::vector<uint32_t>& triangles,
                const std::vector<uint32_t>& outline = {});

    gfx::DynamicVertexBufferHandle vertexBuffer() const { return vertices_; }
    gfx::DynamicIndexBufferHandle indexBuffer() const { return triangles_; }
    gfx::DynamicIndexBufferHandle outlineIndexBuffer() const { return outline_; }
    uint32_t vertexCapacity() const { return vertexCapacity_; }
    uint32_t indexCapacity() const { return indexCapacity_; }
    uint32_t outlineIndexCapacity() const { return outlineCapacity_; }

private:
    void uploadIndices(gfx::DynamicIndexBufferHandle& handle, uint32_t& capacity,
                       const std::vector<uint32_t>& indices);

    gfx::VertexLayout layout_;
    gfx::DynamicVertexBufferHandle vertices_;
    gfx::DynamicIndexBufferHandle triangles_, outline_;
    uint32_t vertexCapacity_ = kCapacityStep, indexCapacity_ = kCapacityStep,
             outlineCapacity_ = kCapacityStep;
    bool hasOutline_;
};

}  // namespace map
