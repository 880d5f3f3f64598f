/*
 * Loads the embedded shaders and keeps the resulting programs together with the uniforms, vertex
 * layouts and tile quad that the draws use. The constructor fills in the vertex layouts; the
 * handles come later, from ensure(), backgroundQuad() and the three variant getters, which share
 * one cached lookup. backgroundQuad() has to return true before setBackgroundQuad() binds its
 * buffers. release() destroys the handles and empties the caches, after which the same calls build
 * them again.
 */
#include "map/render/LayerPrograms.h"

#include "s_mapBackgroundShaders.h"
#include "s_mapFillShaders.h"
#include "s_mapLineShaders.h"
#include "map/tile/GeometryTileFeature.h"
#include "ui/texture/BgfxUtils.h"

#include <spdlog/spdlog.h>

namespace map {
namespace {

// Resets the handle even when gfx has already shut down and there is nothing left to destroy, so a
// second release() finds an invalid handle and does nothing.
template <class H>
void destroyHandle(H& handle) {
    if (gfx::isValid(handle) && gfx::isInitialized())
        gfx::destroy(handle);
    handle = H{};
}

}  // namespace

LayerPrograms::LayerPrograms() {
    // Every vertex has room for both paint attributes, whichever variant reads them.
    fillLayout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Int16)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .add(gfx::Attrib::Color2, 4, gfx::AttribType::Uint8, true)
        .end();
    // Order and types have to match the bytes LineBucket writes per vertex. Indices stays
    // unnormalized because its bytes are packed numbers, not fractions.
    lineLayout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Int16)
        .add(gfx::Attrib::Indices, 4, gfx::AttribType::Uint8)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .add(gfx::Attrib::Color2, 4, gfx::AttribType::Uint8, true)
        .end();
    backgroundLayout.begin().add(gfx::Attrib::Position, 2, gfx::AttribType::Int16).end();
}

LayerPrograms::~LayerPrograms() { release(); }

bool LayerPrograms::ensure() {
    // The background program stands for the whole set: once it is valid, the uniforms below exist
    // too and are not created again.
    if (gfx::isValid(background))
        return true;
    spdlog::debug("Create shader map_background");
    background = loadProgram(s_mapBackgroundShaders, "map_background_vtx", "map_background_frg");
    color0 = gfx::createUniform("u_color0", gfx::UniformType::Vec4);
    color2 = gfx::createUniform("u_color2", gfx::UniformType::Vec4);
    displaySize = gfx::createUniform("u_display_size", gfx::UniformType::Vec4);
    unitsRatio = gfx::createUniform("u_units_ratio", gfx::UniformType::Vec4);
    backgroundColor = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    backgroundOpacity = gfx::createUniform("u_opacity", gfx::UniformType::Vec4);
    return gfx::isValid(background);
}

bool LayerPrograms::backgroundQuad() {
    // Static because makeRef() refers to this memory instead of copying it, so it must outlive the
    // call. Triangles 0-1-2 and 1-3-2 share the diagonal from the top right to the bottom left
    // corner and wind the same way.
    static const int16_t corners[] = {0, 0, tileExtent, 0, 0, tileExtent, tileExtent, tileExtent};
    static const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    if (!gfx::isValid(quadVertices_)) {
        quadVertices_ = gfx::createVertexBuffer(gfx::makeRef(corners, sizeof(corners)), backgroundLayout);
        quadIndices_ = gfx::createIndexBuffer(gfx::makeRef(indices, sizeof(indices)));
    }
    return gfx::isValid(quadVertices_) && gfx::isValid(quadIndices_);
}

void LayerPrograms::setBackgroundQuad() const {
    gfx::setVertexBuffer(0, quadVertices_);
    gfx::setIndexBuffer(quadIndices_);
}

gfx::ProgramHandle LayerPrograms::variant(Variants& variants, const gfx::EmbeddedShader* table,
                                          const char* family, const std::string& key) {
    const auto found = variants.find(key);
    if (found != variants.end())
        return found->second;
    // Key "02" of family "map_fill" asks for "map_fill_c02_vtx" and "map_fill_c02_frg"; the empty
    // key asks for "map_fill_vtx" and "map_fill_frg".
    const std::string base = key.empty() ? std::string(family) : std::string(family) + "_c" + key;
    const gfx::ProgramHandle program =
        loadProgram(table, (base + "_vtx").c_str(), (base + "_frg").c_str());
    spdlog::debug("Create shader {}", base);
    variants.emplace(key, program);
    return program;
}

gfx::ProgramHandle LayerPrograms::fillProgram(const std::string& key) {
    return variant(fill_, s_mapFillShaders, "map_fill", key);
}
gfx::ProgramHandle LayerPrograms::outlineProgram(const std::string& key) {
    return variant(outline_, s_mapFillShaders, "map_fill_outline", key);
}
gfx::ProgramHandle LayerPrograms::lineProgram(const std::string& key) {
    return variant(line_, s_mapLineShaders, "map_line", key);
}

gfx::UniformHandle LayerPrograms::colorUniformFor(gfx::Attrib::Enum attribute) const {
    if (attribute == gfx::Attrib::Color0)
        return color0;
    if (attribute == gfx::Attrib::Color2)
        return color2;
    return {};
}

void LayerPrograms::release() {
    for (Variants* variants : {&fill_, &outline_, &line_}) {
        for (auto& [key, program] : *variants)
            destroyHandle(program);
        // Without clearing, the next lookup would find the reset handle and return it instead of
        // loading the program again.
        variants->clear();
    }
    destroyHandle(background);
    destroyHandle(quadVertices_);
    destroyHandle(quadIndices_);
    for (gfx::UniformHandle* u :
         {&color0, &color2, &displaySize, &unitsRatio, &backgroundColor, &backgroundOpacity})
        destroyHandle(*u);
}

}  // namespace map
