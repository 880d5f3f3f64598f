#pragma once

#include <gfx/gfx.h>

#include <map>
#include <string>

namespace map {

/// The fill, fill outline, line and background programs with their uniforms
/// and vertex layouts, created on first use on the engine thread. Fill,
/// outline and line programs come in variants named by the paint binders'
/// key: "" (all paint from uniforms), "0" (colour per vertex), "2"
/// (parameters per vertex) or "02".
class LayerPrograms {
public:
    LayerPrograms();
    ~LayerPrograms();
    LayerPrograms(const LayerPrograms&) = delete;
    LayerPrograms& operator=(const LayerPrograms&) = delete;

    /// Creates the uniforms and the background program; false when they
    /// cannot be built.
    bool ensure();
    void release();

    /// The variant program of a key, loaded on first use and cached under
    /// its key (an invalid handle too, so a missing shader is asked for once).
    gfx::ProgramHandle fillProgram(const std::string& key);
    gfx::ProgramHandle outlineProgram(const std::string& key);
    gfx::ProgramHandle lineProgram(const std::string& key);
    /// u_color0 for the colour attribute (Color0), u_color2 for the
    /// parameters attribute (Color2), else the invalid handle.
    gfx::UniformHandle colorUniformFor(gfx::Attrib::Enum attribute) const;

    /// The quad of the whole tile (tile units) the background is drawn
    /// with, created on first use; false when it cannot be.
    bool backgroundQuad();
    /// Sets the quad as vertex stream 0 and index buffer of the next draw.
    void setBackgroundQuad() const;

    gfx::ProgramHandle background;
    /// u_color0 and u_color2: paint colour and parameters that are the same
    /// for every feature; u_display_size: the target's size for the fill
    /// outline; u_units_ratio: pixels to clip, tile units per pixel and pixel
    /// ratio for lines; u_color and u_opacity: the background's paint.
    gfx::UniformHandle color0, color2, displaySize, unitsRatio, backgroundColor, backgroundOpacity;
    gfx::VertexLayout fillLayout, lineLayout, backgroundLayout;

    // Draw states. Every state writes colour and depth with multisampling;
    // blending states take premultiplied colour (one, one minus source alpha).
    static constexpr uint64_t kWrite =
        gfx::STATE_WRITE_RGB | gfx::STATE_WRITE_A | gfx::STATE_WRITE_Z | gfx::STATE_MSAA;
    static constexpr uint64_t kBlend =
        gfx::stateBlendFunc(gfx::STATE_BLEND_ONE, gfx::STATE_BLEND_INV_SRC_ALPHA);
    static constexpr uint64_t kFillOpaqueState = kWrite | gfx::STATE_DEPTH_TEST_LESS | gfx::STATE_CULL_CCW;
    static constexpr uint64_t kFillTranslucentState =
        kWrite | gfx::STATE_DEPTH_TEST_LEQUAL | gfx::STATE_CULL_CCW | kBlend;
    static constexpr uint64_t kFillOutlineState = kFillTranslucentState | gfx::STATE_PT_LINES;
    static constexpr uint64_t kLineState = kWrite | gfx::STATE_DEPTH_TEST_LEQUAL | kBlend;
    static constexpr uint64_t kBackgroundOpaqueState = kWrite | gfx::STATE_DEPTH_TEST_LESS;
    static constexpr uint64_t kBackgroundTranslucentState = kLineState;

private:
    using Variants = std::map<std::string, gfx::ProgramHandle, std::less<>>;
    gfx::ProgramHandle variant(Variants& variants, const gfx::EmbeddedShader* table,
                               const char* family, const std::string& key);

    Variants fill_, outline_, line_;
    gfx::VertexBufferHandle quadVertices_;
    gfx::IndexBufferHandle quadIndices_;
};

}  // namespace map
