/*
 * Supplies the index data and the shader table that the 2-D renderers share.
 */
#include "ui/renderer/BgfxRenderer.h"

#include "s_uiShaders.h"

std::vector<std::uint16_t> BgfxRenderer::quadIndices(int quads, const int (&pattern)[6]) {
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(quads) * 6);
    for (int q = 0; q < quads; ++q)
        for (int offset : pattern)
            indices.push_back(static_cast<std::uint16_t>(4 * q + offset));
    return indices;
}

gfx::IndexBufferHandle BgfxRenderer::indexBuffer(const std::vector<std::uint16_t>& indices) {
    // The renderer keeps the indices alive for the buffer's life.
    return gfx::createIndexBuffer(gfx::makeRef(
        indices.data(), static_cast<std::uint32_t>(indices.size() * sizeof(std::uint16_t))));
}

const gfx::EmbeddedShader* uiShaders() {
    return s_uiShaders;
}
