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

    gfx::ProgramHandle background;
    gfx::UniformHandle tile, size, color0, color2;
    gfx::VertexLayout fillLayout, lineLayout, backgroundLayout;

    /// Premultiplied blending, no depth.
    static constexpr uint64_t kState = gfx::STATE_WRITE_RGB | gfx::STATE_WRITE_A |
                                       gfx::stateBlendFunc(gfx::STATE_BLEND_ONE,
                                                           gfx::STATE_BLEND_INV_SRC_ALPHA);

private:
    using Variants = std::map<std::string, gfx::ProgramHandle, std::less<>>;
    gfx::ProgramHandle variant(Variants& variants, const gfx::EmbeddedShader* table,
                               const char* family, const std::string& key);

    Variants fill_, outline_, line_;
};

}  // namespace map
