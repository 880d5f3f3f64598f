#pragma once

// Helpers shared by the gfx tests: quad geometry and the test shaders.

#include <cstdint>
#include <vector>

#include "gfx/gfx.h"
#include "s_gfxTestShaders.h"

namespace gfx::test {

struct PosColorVertex {
    float x, y, z;
    uint32_t abgr;  ///< bytes in memory: r, g, b, a

    static VertexLayout layout() {
        VertexLayout l;
        l.begin()
            .add(Attrib::Position, 3, AttribType::Float)
            .add(Attrib::Color0, 4, AttribType::Uint8, true)
            .end();
        return l;
    }
};

/// 0xRRGGBBAA to the vertex colour word.
constexpr uint32_t abgr(uint32_t rgba) {
    return ((rgba >> 24) & 0xff) | (((rgba >> 16) & 0xff) << 8) | (((rgba >> 8) & 0xff) << 16) |
           ((rgba & 0xff) << 24);
}

/// An axis-aligned quad in clip space as two counter-clockwise triangles (6 vertices).
inline std::vector<PosColorVertex> quad(float x0, float y0, float x1, float y1, float z,
                                        uint32_t rgba) {
    uint32_t c = abgr(rgba);
    return {{x0, y0, z, c}, {x1, y0, z, c}, {x1, y1, z, c},
            {x0, y0, z, c}, {x1, y1, z, c}, {x0, y1, z, c}};
}

inline ProgramHandle loadProgram(const char* vs, const char* fs) {
    ShaderHandle v = createEmbeddedShader(s_gfxTestShaders, getRendererType(), vs);
    ShaderHandle f = createEmbeddedShader(s_gfxTestShaders, getRendererType(), fs);
    return createProgram(v, f, true);
}

}  // namespace gfx::test
