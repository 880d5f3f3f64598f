// libs: render data core gfx PkgConfig::GFX_GLES
// The terrain renderer on Mesa (headless EGL, llvmpipe) at 1280x720:
// - a full frame (terrain pass of synthetic mountains into the G-buffer plus
//   the post-processing composite) and the terrain pass alone, seen from
//   1000 m above the ground with one texture per grid, and from the ground
//   (eye 2 m up) with the texture arrays the application uses, where the
//   inner ring and the crest-keeping far vertices are drawn; each against
//   the floor of drawing the same tiles with the same vertex and index
//   buffers through a pass-through shader (no texture reads, constant
//   output), the two alternating in every iteration so that a busy machine
//   slows both alike: counters floor_ms and ratio_to_floor, target <= 2, and
//   the same in CPU time of all threads (floor_cpu_ms, cpu_ratio_to_floor).
//   The renderer keeps what vertices take from the grids in its vertex
//   atlas (atlas_MiB) while the eye and the grids stay; kind 3 is the full
//   frame with the atlas forgotten in every frame, as in the first frame
//   after the eye moved, where every tile samples the grids, and kind 4 the
//   full frame of a renderer without the atlas;
// - memory of the DEM, shadow and map textures against their nominal sizes,
//   as all heap (mallinfo2: the driver's and every C library's allocations)
//   and resident size (/proc/self/statm), after the upload and at the peak
//   seen by a sampling thread while it runs: target <= 1.2.

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/DemTextureManager.h"
#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/FrameBuffer.h"
#include "render/LocalCoordsTile.h"
#include "render/LocalCoordsTileCache.h"
#include "render/MBlockMesh.h"
#include "render/MapTexture.h"
#include "render/PanoramaCamera.h"
#include "render/PostProcessing.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr gfx::ViewId kCompositeView = 11;
constexpr double kMiB = 1024.0 * 1024.0;

// The floor: each tile's grid laid flat onto its footprint with the same
// matrices, nothing sampled, a constant written to both G-buffer targets.
const char* const kPassThroughVertex = R"(#version 300 es
precision highp float;
in vec2 a_position;
uniform mat4 u_modelViewProj;
uniform mat4 u_modelPositionProj;
uniform vec4 u_localCoordsTop;
uniform vec4 u_localCoordsBottom;
void main() {
    vec2 t = (u_modelPositionProj * vec4(a_position, 1.0, 1.0)).xy;
    vec2 p = mix(mix(u_localCoordsBottom.xy, u_localCoordsBottom.zw, t.x),
                 mix(u_localCoordsTop.xy, u_localCoordsTop.zw, t.x), t.y);
    gl_Position = u_modelViewProj * vec4(p.x, -100.0, p.y, 1.0);
}
)";
const char* const kPassThroughFragment = R"(#version 300 es
precision highp float;
layout(location = 0) out vec4 fragColor0;
layout(location = 1) out vec4 fragColor1;
void main() {
    fragColor0 = vec4(0.5, 0.5, 0.5, 0.5);
    fragColor1 = vec4(1.0);
}
)";

/// Ridges and valleys of alpine size: 300..2700 m.
float syntheticElevation(float south, float east) {
    return 1500.0f + 800.0f * std::sin(east / 3100.0f) * std::cos(south / 4300.0f) +
           300.0f * std::sin((east + 0.6f * south) / 900.0f) +
           100.0f * std::cos((south - 0.3f * east) / 350.0f);
}

void fillTerrain(RectDataSet& grids) {
    for (auto& dem : grids.dems) {
        for (int row = -RectDemData::kHalf; row < RectDemData::kHalf; ++row)
            for (int col = -RectDemData::kHalf; col < RectDemData::kHalf; ++col)
                dem->samples[static_cast<std::size_t>(row + RectDemData::kHalf) *
                                 RectDemData::kSide +
                             static_cast<std::size_t>(col + RectDemData::kHalf)] =
                    static_cast<int16_t>(
                        std::lround(syntheticElevation(row * dem->cellSize, col * dem->cellSize)) +
                        RectDemData::kOffset);
        dem->loaded = true;
    }
    for (auto& shadow : grids.shadows)
        for (std::size_t i = 0; i < shadow->shade.size(); ++i)
            shadow->shade[i] = static_cast<uint8_t>(64 + (i * 7 % 128));
}

int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

int64_t residentBytes() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

/// Samples heap and resident size every half millisecond and keeps the maxima.
class PeakSampler {
public:
    PeakSampler() : heap_(heapInUse()), resident_(residentBytes()) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~PeakSampler() { finish(); }
    void finish() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        sample();
    }
    int64_t heap() const { return heap_.load(); }
    int64_t resident() const { return resident_.load(); }

private:
    void sample() {
        const int64_t h = heapInUse(), r = residentBytes();
        int64_t v = heap_.load();
        while (h > v && !heap_.compare_exchange_weak(v, h)) {
        }
        v = resident_.load();
        while (r > v && !resident_.compare_exchange_weak(v, r)) {
        }
    }
    std::atomic<int64_t> heap_, resident_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// Runs frames until everything submitted so far is drawn.
void finishFrame() {
    gfx::frame();
    glFinish();
}

/// The graphics layer, synthetic grids, their textures, the camera and the
/// visible tiles of a 1280x720 view looking south-east, from 1000 m above
/// the ground (2600 m) or from the ground.
struct Scene {
    std::shared_ptr<RectDataSet> grids;
    std::shared_ptr<DemTextureManager> dem;
    PanoramaCamera camera{true};
    LocalCoordsTileCache cache;
    std::vector<std::shared_ptr<LocalCoordsTile>> tiles;
    TerrainFrame frame;

    bool arrays = false;

    bool start(bool withTiles, bool ground = false) {
        gfx::Init init;
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
        if (!gfx::init(init))
            return false;
        grids = std::make_shared<RectDataSet>();
        grids->setLocation(LatLng(47.1394, 9.5219));
        fillTerrain(*grids);
        if (!withTiles)
            return true;
        arrays = ground;
        dem = std::make_shared<DemTextureManager>(*grids, arrays);
        dem->uploadAll();
        dem->uploadShadows({2.4, 0.6});
        camera.setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera.setFieldOfView(60.0f * std::numbers::pi_v<float> / 180.0f);
        camera.setAzimuth(135.0f * std::numbers::pi_v<float> / 180.0f);
        camera.setAltitude(-0.03f);
        camera.setTerrainElevation(syntheticElevation(0.0f, 0.0f));
        camera.setElevationOffset(ground ? 2.0f : 1000.0f);
        cache.setOrigin(LatLng(47.1394, 9.5219), 6);
        cache.findVisibleTiles(tiles, camera, false, camera.correctedAzimuth(),
                               camera.correctedAltitude(), camera.verticalFieldOfView(),
                               LocalCoordsTileCache::kExtent, 11.875f, 1.0f);
        frame.tiles = &tiles;
        frame.grids = grids.get();
        frame.displaySize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        frame.altitude = camera.correctedAltitude();
        frame.azimuth = camera.correctedAzimuth();
        frame.horizontalFieldOfView = camera.horizontalFieldOfView();
        frame.verticalFieldOfView = camera.verticalFieldOfView();
        finishFrame();
        return true;
    }

    void stop() {
        dem.reset();
        tiles.clear();
        grids.reset();
        if (gfx::isInitialized())
            gfx::shutdown();
    }

    /// Views 0..8 into the G-buffer, view 0 cleared, the composite on screen.
    void setupViews(const GFrameBuffer& target) const {
        for (gfx::ViewId id = 0; id <= 8; ++id) {
            gfx::setViewFrameBuffer(id, target.handle());
            gfx::setViewRect(id, 0, 0, kWidth, kHeight);
        }
        gfx::setViewClear(0, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0xffffffff, 1.0f, 0);
        gfx::setViewRect(kCompositeView, 0, 0, kWidth, kHeight);
        gfx::setViewClear(kCompositeView, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0xffffffff, 1.0f, 0);
    }
};

/// The pass-through program with the per-tile uniforms it reads.
struct PassThrough {
    gfx::ProgramHandle program;
    gfx::UniformHandle top, bottom, model;

    PassThrough() {
        const gfx::ShaderHandle vs = gfx::createShader(
            gfx::copy(kPassThroughVertex, static_cast<uint32_t>(std::strlen(kPassThroughVertex))));
        const gfx::ShaderHandle fs = gfx::createShader(gfx::copy(
            kPassThroughFragment, static_cast<uint32_t>(std::strlen(kPassThroughFragment))));
        program = gfx::createProgram(vs, fs, true);
        top = gfx::createUniform("u_localCoordsTop", gfx::UniformType::Vec4);
        bottom = gfx::createUniform("u_localCoordsBottom", gfx::UniformType::Vec4);
        model = gfx::createUniform("u_modelPositionProj", gfx::UniformType::Mat4);
    }
    ~PassThrough() {
        if (!gfx::isInitialized())
            return;
        gfx::destroy(program);
        gfx::destroy(top);
        gfx::destroy(bottom);
        gfx::destroy(model);
    }

    /// The same tiles, views, mesh variants and render state as the renderer.
    uint32_t draw(const Scene& scene, const MBlockMesh& mesh) const {
        const int projection = 0;
        const Matrix4 view = terrainViewMatrix(projection, scene.camera, scene.frame.altitude,
                                               scene.frame.azimuth,
                                               scene.frame.horizontalFieldOfView,
                                               scene.frame.verticalFieldOfView);
        const Matrix4 proj =
            terrainProjectionMatrix(projection, scene.camera, scene.frame.verticalFieldOfView);
        for (gfx::ViewId id = 0; id <= 8; ++id)
            gfx::setViewTransform(id, view.data(), proj.data());
        gfx::touch(0);
        uint32_t total = 0;
        for (const auto& tile : scene.tiles) {
            const auto& c = tile->corners();  // NW, NE, SW, SE as (south, east)
            const float t[4] = {c[0].second, c[0].first, c[1].second, c[1].first};
            const float b[4] = {c[2].second, c[2].first, c[3].second, c[3].first};
            const std::array<uint8_t, 4> finer{tile->edgeFlags[0], tile->edgeFlags[1],
                                               tile->edgeFlags[2], tile->edgeFlags[3]};
            const auto [variant, rotation] = MBlockMesh::variantFor(finer);
            gfx::setUniform(top, t);
            gfx::setUniform(bottom, b);
            gfx::setUniform(model, mesh.modelMatrix(rotation).data());
            total += mesh.submitVariant(variant);
            gfx::setState(DemTextureTerrainTilesRenderer::kRenderState);
            gfx::submit(DemTextureTerrainTilesRenderer::viewForZoom(tile->tile().z()), program, 0,
                        gfx::DISCARD_ALL);
        }
        return total;
    }
};

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// CPU seconds of the whole process, the driver's rasteriser threads included:
/// on a busy machine a steadier measure of the work than the wall clock.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// 1: terrain pass, 2: terrain pass and composite, 3: the same with the
/// vertex atlas forgotten in every frame, 4: without the atlas; from 1000 m
/// above the ground (scene 0) or from the ground (scene 1). Every iteration draws the
/// pass-through floor and then the renderer's frame, each timed alone, so a
/// busy machine slows both alike; the reported time is the renderer's.
void BM_Frame(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const bool ground = state.range(1) == 1;
    Scene scene;
    if (!scene.start(true, ground)) {
        state.SkipWithError("no EGL display / OpenGL ES 3 context");
        return;
    }
    {
        DemTextureTerrainTilesRenderer renderer(0, scene.arrays, 0, false);
        renderer.setDemTextureManager(scene.dem);
        renderer.setVertexAtlasEnabled(kind != 4);
        DemTexturePostProcessing post(0, 0, 0, false);
        PassThrough floor;
        GFrameBuffer target(kWidth, kHeight, 2);
        PostProcessingFrame composite;
        composite.frameBuffer = &target;
        composite.camera = &scene.camera;
        composite.displaySize = scene.frame.displaySize;
        composite.quadDepth = 0.8f;
        composite.farFade = 0.98f;
        const auto draw = [&](bool passThrough) {
            scene.setupViews(target);
            // The screen is cleared in every frame, floor and renderer alike,
            // as in the application's frames: on Mesa, frames that left it
            // untouched (the terrain pass alone and its floor) ran three to
            // four times slower, and by how much varied from run to run.
            gfx::touch(kCompositeView);
            uint32_t indices = 0;
            if (passThrough) {
                indices = floor.draw(scene, renderer.mesh());
            } else {
                if (kind == 3)
                    renderer.invalidateVertexAtlas();
                indices = renderer.draw(scene.camera, scene.frame);
                if (kind >= 2)
                    post.draw(kCompositeView, composite);
            }
            finishFrame();
            return indices;
        };
        draw(true);  // programs linked, textures resident
        draw(false);  // the vertex atlas: tiles seen, then filled
        uint32_t indices = draw(false), floorIndices = 0;
        double floorSeconds = 0.0, frameSeconds = 0.0, floorCpu = 0.0, frameCpu = 0.0;
        for (auto _ : state) {
            const double c0 = processCpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            floorIndices = draw(true);
            const auto t1 = std::chrono::steady_clock::now();
            const double c1 = processCpuSeconds();
            indices = draw(false);
            const auto t2 = std::chrono::steady_clock::now();
            const double c2 = processCpuSeconds();
            floorSeconds += seconds(t1 - t0);
            frameSeconds += seconds(t2 - t1);
            floorCpu += c1 - c0;
            frameCpu += c2 - c1;
            state.SetIterationTime(seconds(t2 - t1));
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["floor_ms"] = floorSeconds / n * 1e3;
        state.counters["ratio_to_floor"] = frameSeconds / floorSeconds;
        state.counters["floor_cpu_ms"] = floorCpu / n * 1e3;
        state.counters["cpu_ratio_to_floor"] = frameCpu / floorCpu;
        state.counters["tiles"] = static_cast<double>(scene.tiles.size());
        state.counters["triangles"] = static_cast<double>(indices / 3);
        state.counters["floor_triangles"] = static_cast<double>(floorIndices / 3);
        const TerrainVertexAtlas* atlas =
            renderer.usesVertexAtlas() ? renderer.vertexAtlas() : nullptr;
        state.counters["atlas_MiB"] = atlas ? static_cast<double>(atlas->bytes()) / kMiB : 0.0;
        static const char* const kKinds[] = {"", "terrain pass", "terrain pass + composite",
                                             "terrain pass + composite, atlas forgotten",
                                             "terrain pass + composite, no atlas"};
        state.SetLabel(std::string(kKinds[kind]) +
                       (ground ? ", from the ground" : ", from 1000 m"));
    }
    scene.stop();
}
BENCHMARK(BM_Frame)->ArgNames({"kind", "ground"})->ArgsProduct({{1, 2, 3, 4}, {0, 1}})->UseManualTime()
    ->Unit(benchmark::kMillisecond)->MinTime(3.0);

void reportMemory(benchmark::State& state, const char* name, double nominal, int64_t heapBase,
                  int64_t residentBase, const PeakSampler& peak) {
    const double heap = static_cast<double>(heapInUse() - heapBase);
    const double resident = static_cast<double>(residentBytes() - residentBase);
    const std::string n(name);
    state.counters[n + "_nominal_MiB"] = nominal / kMiB;
    state.counters[n + "_heap_MiB"] = heap / kMiB;
    state.counters[n + "_heap_ratio"] = heap / nominal;
    state.counters[n + "_heap_peak_ratio"] = static_cast<double>(peak.heap() - heapBase) / nominal;
    state.counters[n + "_rss_ratio"] = resident / nominal;
    state.counters[n + "_rss_peak_ratio"] =
        static_cast<double>(peak.resident() - residentBase) / nominal;
}

/// The DEM and shadow textures (0) or a full cache of map textures (1),
/// from before their creation to after the upload or first draw.
void BM_TextureMemory(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    Scene scene;
    if (!scene.start(false)) {
        state.SkipWithError("no EGL display / OpenGL ES 3 context");
        return;
    }
    for (auto _ : state) {
        finishFrame();
        malloc_trim(0);
        const int64_t heapBase = heapInUse(), residentBase = residentBytes();
        PeakSampler peak;
        if (kind == 0) {
            auto dem = std::make_shared<DemTextureManager>(*scene.grids, false);
            dem->uploadAll();
            dem->uploadShadows({2.4, 0.6});
            finishFrame();
            finishFrame();
            peak.finish();
            const double side = RectDemData::kSide;
            const double nominal = side * side * (2.0 * static_cast<double>(dem->demCount()) +
                                                  static_cast<double>(dem->shadowCount()));
            reportMemory(state, "dem_shadow", nominal, heapBase, residentBase, peak);
        } else {
            constexpr int kSize = 512;
            auto depth = std::make_shared<MapDepthTexture>(kSize, kSize);
            std::vector<std::shared_ptr<MapTexture>> maps;
            for (std::size_t i = 0; i < MapTextureManager::kCapacity; ++i) {
                maps.push_back(std::make_shared<MapTexture>(kSize, kSize, depth));
                // Drawn into once, as the map loader does: storage in use.
                const auto view = static_cast<gfx::ViewId>(100 + i);
                maps.back()->setupView(view);
                gfx::touch(view);
            }
            finishFrame();
            finishFrame();
            peak.finish();
            const double colour = static_cast<double>(kSize) * kSize * 4.0;
            const double depthBytes = static_cast<double>(kSize) * kSize * 4.0;
            const double nominal =
                colour * static_cast<double>(MapTextureManager::kCapacity) + depthBytes;
            reportMemory(state, "map", nominal, heapBase, residentBase, peak);
            maps.clear();
        }
        finishFrame();
        finishFrame();
    }
    scene.stop();
}
BENCHMARK(BM_TextureMemory)->ArgName("kind")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
