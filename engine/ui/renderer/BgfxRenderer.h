#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfx.h"

class GraphicsContext;

/// The base of every 2-D renderer: it knows the graphics context that made
/// it. Each renderer owns its programs, uniforms and static buffers and
/// returns them in its destructor.
class BgfxRenderer {
public:
    explicit BgfxRenderer(GraphicsContext* context) : context_(context) {}
    virtual ~BgfxRenderer() = default;
    BgfxRenderer(const BgfxRenderer&) = delete;
    BgfxRenderer& operator=(const BgfxRenderer&) = delete;

    GraphicsContext* graphicsContext() const noexcept { return context_; }

    /// Write RGB, alpha and depth; depth less-or-equal; alpha blending; cull
    /// clockwise; MSAA; triangle lists.
    static constexpr std::uint64_t kState = 0x010000500656502full;
    /// The same without the depth test.
    static constexpr std::uint64_t kStateNoDepthTest = 0x010000500656500full;

protected:
    /// Indices of `quads` quads, quad i using the six offsets of `pattern`
    /// added to 4i.
    static std::vector<std::uint16_t> quadIndices(int quads, const int (&pattern)[6]);
    static gfx::IndexBufferHandle indexBuffer(const std::vector<std::uint16_t>& indices);

    template <typename H>
    static void destroyIfValid(H& handle) {
        if (gfx::isValid(handle) && gfx::isInitialized())
            gfx::destroy(handle);
        handle = H{};
    }

private:
    GraphicsContext* context_;
};

/// The shader table of the 2-D renderers.
const gfx::EmbeddedShader* uiShaders();
