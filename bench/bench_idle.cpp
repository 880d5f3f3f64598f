// libs: appfactory controllers os_linux render ui core gfx
// The frame of the whole application with nothing moving: the application's
// components (live screen with its labels, overlays and map, pop-ups, hints)
// on Mesa's EGL (surfaceless, llvmpipe) as a desktop shell runs them (the
// device initialised), with the Vaduz panorama loaded where the stores of
// scripts/run exist (build/default/panorama-stores, or ORVANTA_BENCH_STORES).
// Reports per idle frame the frames drawn, the allocations and the mutex
// locks of the engine thread: all should be 0, as in the bare engine's idle
// frame (bench_engine BM_IdleUpdateAndDraw). The reference is the same frame
// with a redraw asked for (a full terrain pass and its composition).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <new>
#include <thread>

#include "app/Common/factory/AppComponentFactory.h"
#include "base/BuildTree.h"
#include "controllers/LiveController.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "gfx/gfx.h"
#include "os/linux/GlyphDrawer.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaRenderer.h"
#include "ui/text/LabelTexture.h"

namespace {

// Counted on the thread that runs the frames only, while it measures.
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
thread_local long t_locks = 0;

using LockFunction = int (*)(pthread_mutex_t*);
LockFunction realLock() {
    static const auto real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}
const LockFunction s_warmLock = realLock();

}  // namespace

// Every std::mutex lock of the engine (and the libraries it calls through
// the dynamic linker) comes here first.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    if (t_counting)
        ++t_locks;
    return realLock()(mutex);
}

void* operator new(std::size_t size) {
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Not inlined: gcc would then see a pointer from operator new reach free()
// and take the pair for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1280, kHeight = 720;
constexpr double kStep = 1.0 / 60.0;
constexpr double kRadians = 3.14159265358979323846 / 180.0;

fs::path storesFolder() {
    if (const char* given = std::getenv("ORVANTA_BENCH_STORES"))
        return given;
    return fs::path(buildtree::sourceDir()) / "build" / "default" / "panorama-stores";
}

/// The shell's part of a frame: the label atlas drawn when the engine asks.
void drainCommands(MainApp& app) {
    static GlyphDrawer drawer;
    CommandQueue& queue = app.commandQueue();
    while (!queue.isEmpty()) {
        const std::string command = queue.dequeue();
        if (command.rfind("labeltexture redraw", 0) != 0)
            continue;
        auto* graphics = dynamic_cast<GraphicsContext*>(app.graphicsContext());
        if (graphics && graphics->labelTexture())
            drawer.drawLabelTexture(*graphics->labelTexture(), graphics->labelGlyphs(), [] {}, "",
                                    std::stof(command.substr(19)));
    }
}

void frame(MainApp& app) {
    drainCommands(app);
    app.updateAndDraw(kWidth, kHeight, kStep);
}

/// Starts the application and, with the stores present, loads Vaduz until its
/// data and labels are complete; then lets every fade run out.
bool startAndSettle(MainApp& app, const fs::path& base, bool& withPanorama) {
    const fs::path stores = storesFolder();
    withPanorama = fs::exists(stores / "ovtiles" / "dem.tiles");
    fs::create_directories(base / "documents");
    fs::create_directories(base / "caches");
    AppPaths::set(withPanorama ? stores.string() : (base / "documents").string(),
                  (base / "documents").string(), (base / "caches").string());
    for (const std::string& directory : app.requiredDirectories())
        fs::create_directories(directory);
    app.setupBgfx(nullptr, kWidth, kHeight, 1.0f);
    if (!gfx::isInitialized())
        return false;
    std::shared_ptr<ViewPoint> viewpoint;
    if (withPanorama) {
        viewpoint = std::make_shared<ViewPoint>(LatLng(47.13935, 9.52447), "Vaduz",
                                                EngineSettings::coordinateFormat.get());
        viewpoint->setElevationOffset(2.0f);
    }
    bool requested = false;
    for (int i = 0; i < 20000; ++i) {
        if (app.graphicsContext() && !app.isInfrastructureInitialized()) {
            app.initGraphicsContext((fs::path(buildtree::sourceDir()) / "share").string());
            app.initInfrastructure();
        }
        auto* live = dynamic_cast<LiveController*>(app.liveController().get());
        if (!requested && live && app.isInfrastructureInitialized()) {
            if (!viewpoint)
                break;
            app.loadViewpoint(viewpoint);
            live->panorama().setFieldOfView(static_cast<float>(70.0 * kRadians), 0.0f, 0.0f);
            live->panorama().setDirection(static_cast<float>(175.0 * kRadians),
                                          static_cast<float>(-5.0 * kRadians), 0.0f, 0.0f);
            requested = true;
        }
        if (requested && live->elevationComplete() && live->shadowsComplete() &&
            live->labelsComplete() && live->renderState() != ScreenController::Flying)
            break;
        frame(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Start-up hints, label fades and the reveal run out within seconds.
    for (int i = 0; i < 900; ++i)
        frame(app);
    return app.isInfrastructureInitialized();
}

/// The application started on the real graphics layer and settled; null
/// (with the reason) when it cannot start here. One for the whole program:
/// the engine and the graphics layer are process-wide.
struct Settled {
    std::unique_ptr<MainApp> app;
    bool withPanorama = false;
    std::string error;
    ~Settled() {
        if (app)
            app->release(true);
        app.reset();
        resetScreen();
        if (gfx::isInitialized())
            gfx::shutdown();
        fs::remove_all(fs::temp_directory_path() / "orvanta-bench-idle");
    }
};

Settled& settled() {
    static Settled made;
    static bool started = false;
    if (!started) {
        started = true;
        // As the desktop shell reports its device.
        DeviceInfo::instance().deviceInitialized = true;
        const fs::path base = fs::temp_directory_path() / "orvanta-bench-idle";
        fs::remove_all(base);
        made.app = std::make_unique<MainApp>(std::make_shared<AppComponentFactory>());
        if (!startAndSettle(*made.app, base, made.withPanorama))
            made.error = gfx::isInitialized() ? "the application did not start"
                                              : "no EGL display or OpenGL ES 3 context";
    }
    return made;
}

/// Runs the benchmark's frames, asking for a redraw before each when
/// `redraw`; counts frames drawn, allocations and locks per frame.
void measureFrames(benchmark::State& state, bool redraw) {
    Settled& s = settled();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    MainApp& app = *s.app;
    auto* live = dynamic_cast<LiveController*>(app.liveController().get());
    const std::uint32_t before = app.lastFrameNumber();
    long allocations = 0, locks = 0;
    for (auto _ : state) {
        if (redraw && live)
            live->panorama().requestRedraw();
        t_allocations = t_locks = 0;
        t_counting = true;
        frame(app);
        t_counting = false;
        allocations += t_allocations;
        locks += t_locks;
    }
    // The redraw asked for runs out over the next frames.
    for (int i = 0; i < 10; ++i)
        frame(app);
    const double frames = static_cast<double>(state.iterations());
    state.counters["drawn"] = (app.lastFrameNumber() - before) / frames;
    state.counters["allocs"] = allocations / frames;
    state.counters["locks"] = locks / frames;
    state.SetLabel(s.withPanorama ? "Vaduz panorama" : "no stores: empty panorama");
}

void BM_ApplicationIdleFrame(benchmark::State& state) { measureFrames(state, false); }
BENCHMARK(BM_ApplicationIdleFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0)
    ->MeasureProcessCPUTime();

void BM_ApplicationRedrawnFrame(benchmark::State& state) { measureFrames(state, true); }
BENCHMARK(BM_ApplicationRedrawnFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)
    ->MeasureProcessCPUTime();

}  // namespace
