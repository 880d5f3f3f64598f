// libs: desktop
// The desktop window at 1280x720 on llvmpipe (SDL's off-screen video driver,
// no display server): the CPU an idle window takes per second of wall time,
// against the same window while a pan gesture moves the view, and the frames
// per second of that pan. Needs the Vaduz stores that scripts/run builds
// (build/default/panorama-stores); skipped without them.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "DesktopApp.h"
#include "base/BuildTree.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct Window {
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<DesktopApp> app;
    std::string error;
    bool ready = false;
};

/// One window for the whole program: the engine and the graphics layer are
/// process-wide.
Window& window() {
    static Window w = [] {
        Window made;
        const fs::path build = fs::path(buildtree::sourceDir()) / "build" / "default";
        const fs::path stores = build / "panorama-stores";
        if (!fs::exists(stores / "ovtiles" / "dem.tiles")) {
            made.error = "no stores: run scripts/run --headless once";
            return made;
        }
        const fs::path work = fs::temp_directory_path() / "orvanta-bench-desktop";
        fs::remove_all(work);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        DesktopApp::Options options;
        options.paths = {stores.string(), (work / "documents").string(), (work / "caches").string(),
                         (build / "resources").string(),
                         (fs::path(buildtree::sourceDir()) / "data" / "locales").string()};
        options.hidden = true;
        made.defaults = std::make_unique<UserDefaults>((work / "settings.json").string());
        made.app = std::make_unique<DesktopApp>(options);
        if (!made.app->start(*made.defaults)) {
            made.error = made.app->error();
            return made;
        }
        made.app->screen().onReady = [&ready = made.ready] { ready = true; };
        made.app->openLink("orvanta://?lat=27.96155&lng=86.68295&name=Gokyo%20Ri&off=2");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!made.ready && std::chrono::steady_clock::now() < limit)
            made.app->step(0);
        if (!made.ready)
            made.error = "the view did not become ready";
        return made;
    }();
    return w;
}

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.x = x;
        event.button.y = y;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&event);
}

/// Runs the loop for `seconds` of wall time, panning when asked; answers
/// the process CPU seconds and the frames drawn.
std::pair<double, long long> runFor(DesktopApp& app, double seconds, bool pan) {
    const double cpu = processCpuSeconds();
    const long long frames = app.framesDrawn();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int x = 640;
    if (pan)
        pushMouse(SDL_MOUSEBUTTONDOWN, x, 360);
    while (std::chrono::steady_clock::now() < end) {
        if (pan) {
            x = x > 900 ? 400 : x + 6;
            pushMouse(SDL_MOUSEMOTION, x, 360);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        app.step(pan ? 0 : static_cast<int>(std::max<long long>(left.count(), 0)));
    }
    if (pan)
        pushMouse(SDL_MOUSEBUTTONUP, x, 360);
    return {processCpuSeconds() - cpu, app.framesDrawn() - frames};
}

void BM_PanGesture(benchmark::State& state) {
    Window& w = window();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    double cpu = 0, seconds = 0;
    long long frames = 0;
    for (auto _ : state) {
        const auto [used, drawn] = runFor(*w.app, 2.0, true);
        cpu += used;
        frames += drawn;
        seconds += 2.0;
    }
    state.counters["fps"] = frames / seconds;
    state.counters["cpu_per_s"] = cpu / seconds;
}
BENCHMARK(BM_PanGesture)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_IdleWindow(benchmark::State& state) {
    Window& w = window();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    // The reference: the same window while a pan moves the view.
    const auto [busyCpu, busyFrames] = runFor(*w.app, 2.0, true);
    // Let the view settle after the gesture.
    runFor(*w.app, 3.0, false);
    double cpu = 0, seconds = 0;
    long long frames = 0;
    for (auto _ : state) {
        const auto [used, drawn] = runFor(*w.app, 3.0, false);
        cpu += used;
        frames += drawn;
        seconds += 3.0;
    }
    state.counters["cpu_per_s"] = cpu / seconds;
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["busy_cpu_per_s"] = busyCpu / 2.0;
    state.counters["idle_to_busy"] = busyCpu > 0 ? (cpu / seconds) / (busyCpu / 2.0) : 0.0;
    (void)busyFrames;
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
