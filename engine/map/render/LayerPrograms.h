#pragma once

#include <gfx/gfx.h>

namespace map {

/// The fill, line and background programs with their uniforms and vertex
/// layouts, created on first use on the engine thread.
class LayerPrograms {
public:
    LayerPrograms();
    ~LayerPrograms();
    LayerPrograms(const LayerPrograms&) = delete;
    LayerPrograms& operator=(const LayerPrograms&) = delete;

    /// Creates what is missing; false when the programs cannot be built.
    bool ensure();
    void release();

    gfx::ProgramHandle fill, line, background;
    gfx::UniformHandle tile, size, color0, color1, color2, useUniform;
    gfx::VertexLayout fillLayout, lineLayout, backgroundLayout;

    /// Premultiplied blending, no depth.
    static constexpr uint64_t kState = gfx::STATE_WRITE_RGB | gfx::STATE_WRITE_A |
                                       gfx::stateBlendFunc(gfx::STATE_BLEND_ONE,
                                                           gfx::STATE_BLEND_INV_SRC_ALPHA);
};

}  // namespace map
