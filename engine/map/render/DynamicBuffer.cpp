/*
 * Creates, refills and replaces the GPU buffers behind one layer's geometry. An upload checks each
 * capacity first, swaps in a larger buffer where needed and then writes from offset 0, so old
 * contents never have to be carried over. The outline buffer exists only if the constructor was
 * asked for it, and creation, upload and destruction test the same flag.
 */
#include "map/render/DynamicBuffer.h"

namespace map {
namespace {

/// Grows `capacity` in steps until it exceeds `bytes`; true when it grew.
bool grow(uint32_t& capacity, uint64_t bytes) {
    // Equality also grows: 65535 bytes against a capacity of 65535 yield 131070.
    if (bytes < capacity)
        return false;
    while (capacity <= bytes)
        capacity += DynamicBuffer::kCapacityStep;
    return true;
}

}  // namespace

DynamicBuffer::DynamicBuffer(const gfx::VertexLayout& layout, bool hasOutline)
    : layout_(layout), hasOutline_(hasOutline) {
    vertices_ = gfx::createDynamicVertexBuffer(vertexCapacity_, layout_);
    triangles_ = gfx::createDynamicIndexBuffer(indexCapacity_, gfx::BUFFER_INDEX32);
    if (hasOutline_)
        outline_ = gfx::createDynamicIndexBuffer(outlineCapacity_, gfx::BUFFER_INDEX32);
}

DynamicBuffer::~DynamicBuffer() {
    gfx::destroy(vertices_);
    gfx::destroy(triangles_);
    if (hasOutline_)
        gfx::destroy(outline_);
}

void DynamicBuffer::upload(const gfx::Memory* vertices, const std::vector<uint32_t>& triangles,
                           const std::vector<uint32_t>& outline) {
    if (vertices && grow(vertexCapacity_, vertices->size)) {
        gfx::destroy(vertices_);
        vertices_ = gfx::createDynamicVertexBuffer(vertexCapacity_, layout_);
    }
    gfx::update(vertices_, 0, vertices);
    uploadIndices(triangles_, indexCapacity_, triangles);
    if (hasOutline_)
        uploadIndices(outline_, outlineCapacity_, outline);
}

void DynamicBuffer::uploadIndices(gfx::DynamicIndexBufferHandle& handle, uint32_t& capacity,
                                  const std::vector<uint32_t>& indices) {
    // The indices of an earlier upload stay in the buffer, so an empty list does not clear it.
    if (indices.empty())
        return;
    const uint64_t bytes = indices.size() * sizeof(uint32_t);
    if (grow(capacity, bytes)) {
        gfx::destroy(handle);
        // The handle is a reference to the member, so the getters return the new buffer from here
        // on.
        handle = gfx::createDynamicIndexBuffer(capacity, gfx::BUFFER_INDEX32);
    }
    // The layer consumes update memory at once, so a reference is enough.
    gfx::update(handle, 0, gfx::makeRef(indices.data(), uint32_t(bytes)));
}

}  // namespace map
