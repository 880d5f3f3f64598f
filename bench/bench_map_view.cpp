// libs: desktop gfx
// The desktop's 2-D map at 1280x720 on llvmpipe (EGL without a display):
// the time of one frame while the map is dragged, (a) over tiles already
// drawn (the ImGui draw lists and their GL drawing), and (b) into new
// ground, where every frame also draws up to two new tiles with the
// engine's map renderer, reads them back and hill-shades them. Needs the
// stores that scripts/run builds (build/default/panorama-stores with the
// map tiles and the style); skipped without them.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <memory>

#include "ImGuiGlesRenderer.h"
#include "MapViewWidget.h"
#include "base/BuildTree.h"
#include "gfx/gfx.h"
#include "screens/WebMercatorMap.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct Scene {
    std::string error;
    std::unique_ptr<MapViewWidget> widget;
    std::unique_ptr<ImGuiGlesRenderer> renderer;
    WebMercatorMap map;
    GLuint framebuffer = 0, colour = 0;
};

Scene& scene() {
    static Scene s = [] {
        Scene made;
        const fs::path stores =
            fs::path(buildtree::sourceDir()) / "build" / "default" / "panorama-stores";
        const fs::path style = stores / "mapstyle" / "positron.json";
        if (!fs::exists(stores / "ovtiles" / "ovt.tiles") || !fs::exists(style)) {
            made.error = "no map stores: run scripts/run --headless once";
            return made;
        }
        gfx::Init init;
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
        if (!gfx::init(init)) {
            made.error = "no EGL / OpenGL ES 3 context";
            return made;
        }
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        io.Fonts->AddFontDefault();
        made.renderer = std::make_unique<ImGuiGlesRenderer>();
        // A window-sized target: without a display there is no default one.
        glGenRenderbuffers(1, &made.colour);
        glBindRenderbuffer(GL_RENDERBUFFER, made.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glGenFramebuffers(1, &made.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, made.framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, made.colour);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        made.widget = std::make_unique<MapViewWidget>(stores.string(), style.string());
        made.map.setViewSize(kWidth, kHeight);
        made.map.moveCamera({47.14, 9.55, 12});
        return made;
    }();
    return s;
}

/// One frame of the map screen: tiles asked for and drawn, the map's draw
/// list built and drawn, the graphics layer's frame, arrived tiles uploaded
/// and hill-shaded.
void frame(Scene& s) {
    s.widget->beforeFrame(s.map);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("map", nullptr, ImGuiWindowFlags_NoDecoration);
    s.widget->draw(s.map, kWidth, kHeight);
    ImGui::End();
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glClear(GL_COLOR_BUFFER_BIT);
    s.renderer->draw(ImGui::GetDrawData(), kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gfx::frame();
    s.widget->afterFrame();
    // The frame counts until the pixels are there, not until the calls are queued.
    glFinish();
}

void settle(Scene& s) {
    for (int i = 0; i < 400 && (s.widget->pending() > 0 || i < 3); ++i)
        frame(s);
}

void BM_MapPanOverDrawnTiles(benchmark::State& state) {
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.map.moveCamera({47.14, 9.55, 12});
    settle(s);
    int step = 0;
    for (auto _ : state) {
        // Back and forth by 8 points: the same tiles stay in view.
        s.map.pan((step++ / 20) % 2 ? -8 : 8, 0);
        frame(s);
    }
    state.counters["textures"] = double(s.widget->textureCount());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapPanOverDrawnTiles)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

void BM_MapPanIntoNewGround(benchmark::State& state) {
    Scene& s = scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.map.moveCamera({47.05, 9.45, 14});
    settle(s);
    for (auto _ : state) {
        // 24 points a frame to the north-east: a new tile column every ~10 frames.
        s.map.pan(-24, 12);
        frame(s);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapPanIntoNewGround)->Unit(benchmark::kMillisecond)->Iterations(120)->UseRealTime();

}  // namespace
