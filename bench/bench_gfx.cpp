// libs: gfx
// Cost of recording draws (set buffers, state, uniform, submit) and of replaying them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gfx/gfx.h"

namespace {

const char* const kVertex = R"(#version 300 es
in vec3 a_position;
uniform mat4 u_modelViewProj;
void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }
)";
const char* const kFragment = R"(#version 300 es
precision highp float;
uniform vec4 u_color;
out vec4 fragColor;
void main() { fragColor = u_color; }
)";

struct Scene {
    gfx::ProgramHandle program;
    gfx::VertexBufferHandle vb;
    gfx::UniformHandle colour;
};

Scene makeScene() {
    Scene s;
    gfx::ShaderHandle vs = gfx::createShader(gfx::copy(kVertex, uint32_t(std::strlen(kVertex))));
    gfx::ShaderHandle fs =
        gfx::createShader(gfx::copy(kFragment, uint32_t(std::strlen(kFragment))));
    s.program = gfx::createProgram(vs, fs, true);
    gfx::VertexLayout layout;
    // Three floats make a 12-byte vertex, so the nine floats of tri are the three corners of one
    // triangle.
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    const float tri[] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0, 0.1f, 0};
    s.vb = gfx::createVertexBuffer(gfx::copy(tri, sizeof(tri)), layout);
    s.colour = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    return s;
}

// One iteration is one draw, so the time reported is per draw, with the cost of gfx::frame()
// spread over perFrame of them. perFrame is a divisor below and must not be zero.
void submitDraws(benchmark::State& state, const Scene& s, int perFrame) {
    const float colour[4] = {1, 0, 0, 1};
    const float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int n = 0;
    for (auto _ : state) {
        gfx::setVertexBuffer(0, s.vb);
        gfx::setTransform(model);
        gfx::setUniform(s.colour, colour);
        gfx::setState(gfx::STATE_WRITE_RGB | gfx::STATE_WRITE_A | gfx::STATE_BLEND_ALPHA);
        // The view ids run from 0 to 23 and start over. n carries on across frames, so with 100
        // draws a frame the second frame begins at view 4 (100 % 24).
        gfx::submit(gfx::ViewId(n % 24), s.program);
        // Counting before the test ends a frame after exactly perFrame draws; testing the old n
        // would end one after the very first draw.
        if (++n % perFrame == 0) {
            gfx::frame();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SubmitRecording(benchmark::State& state) {
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    gfx::init(init);
    Scene s = makeScene();
    submitDraws(state, s, int(state.range(0)));
    gfx::shutdown();
}
BENCHMARK(BM_SubmitRecording)->Arg(100)->Arg(1000);

void BM_SubmitAndReplayGles(benchmark::State& state) {
    gfx::Init init;
    init.resolution.width = 256;
    init.resolution.height = 256;
    // This run needs a real context, so a failed start skips the benchmark before any resource is
    // created, and without a shutdown.
    if (!gfx::init(init)) {
        state.SkipWithError("no EGL display");
        return;
    }
    Scene s = makeScene();
    submitDraws(state, s, int(state.range(0)));
    gfx::shutdown();
}
BENCHMARK(BM_SubmitAndReplayGles)->Arg(1000);

}  // namespace
