#include "map/render/LayerPrograms.h"

#include "s_mapShaders.h"
#include "ui/texture/BgfxUtils.h"

#include <spdlog/spdlog.h>

namespace map {
namespace {

template <class H>
void destroyHandle(H& handle) {
    if (gfx::isValid(handle) && gfx::isInitialized())
        gfx::destroy(handle);
    handle = H{};
}

}  // namespace

LayerPrograms::LayerPrograms() {
    fillLayout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Int16)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .add(gfx::Attrib::Color1, 4, gfx::AttribType::Uint8, true)
        .add(gfx::Attrib::Color2, 4, gfx::AttribType::Uint8, true)
        .end();
    lineLayout.begin()
        .add(gfx::Attrib::Position, 4, gfx::AttribType::Int16)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Int16)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .add(gfx::Attrib::Color2, 4, gfx::AttribType::Uint8, true)
        .end();
    backgroundLayout.begin().add(gfx::Attrib::Position, 2, gfx::AttribType::Float).end();
}

LayerPrograms::~LayerPrograms() { release(); }

bool LayerPrograms::ensure() {
    if (gfx::isValid(fill))
        return true;
    spdlog::debug("Create shader map programs");
    fill = loadProgram(s_mapShaders, "map_fill_vtx", "map_fill_frg");
    line = loadProgram(s_mapShaders, "map_line_vtx", "map_line_frg");
    background = loadProgram(s_mapShaders, "map_background_vtx", "map_background_frg");
    tile = gfx::createUniform("u_tile", gfx::UniformType::Vec4);
    size = gfx::createUniform("u_size", gfx::UniformType::Vec4);
    color0 = gfx::createUniform("u_color0", gfx::UniformType::Vec4);
    color1 = gfx::createUniform("u_color1", gfx::UniformType::Vec4);
    color2 = gfx::createUniform("u_color2", gfx::UniformType::Vec4);
    useUniform = gfx::createUniform("u_useUniform", gfx::UniformType::Vec4);
    return gfx::isValid(fill) && gfx::isValid(line) && gfx::isValid(background);
}

void LayerPrograms::release() {
    for (gfx::ProgramHandle* p : {&fill, &line, &background})
        destroyHandle(*p);
    for (gfx::UniformHandle* u : {&tile, &size, &color0, &color1, &color2, &useUniform})
        destroyHandle(*u);
}

}  // namespace map
