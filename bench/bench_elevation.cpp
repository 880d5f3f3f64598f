// libs: render data core tilekit
// The terrain data side around a real viewpoint, on elevation tiles built
// from the SRTM files in ../shared/data/dem: the four-grid load (time to each
// level), the shadow computation per sun change, the silhouette march (whole
// and per sector step) and the line build, and the memory the grids and the
// silhouette tables take against their nominal sizes (44 MiB of grids,
// 9.7 MB of silhouette tables). The grid memory is counted three ways: by a
// global operator new hook, as all heap in use (mallinfo2, which also sees
// the C libraries' allocations such as SQLite's page cache and the zstd and
// LERC buffers), and as resident size (/proc/self/status).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/SilhouetteModel.h"
#include "data/RectDataSet.h"
#include "render/DemLoaderApp.h"
#include "render/SilhouetteCalculator.h"
#include "render/SilhouetteLinesModel.h"
#include "render/SilhouetteLoader.h"
#include "tilekit/ContentTree.h"

// --- Heap accounting: every operator new/delete, by usable block size. ---

namespace {
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};

void* track(void* p) {
    if (!p) {
        throw std::bad_alloc();
    }
    const auto n = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t now = gHeapNow.fetch_add(n, std::memory_order_relaxed) + n;
    int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}
void untrack(void* p) noexcept {
    if (p) {
        gHeapNow.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
        std::free(p);
    }
}
void* alignedAlloc(std::size_t n, std::align_val_t a) {
    const auto align = static_cast<std::size_t>(a);
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}
}  // namespace

void* operator new(std::size_t n) {
    return track(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n) {
    return track(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return track(std::malloc(n ? n : 1));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return track(alignedAlloc(n ? n : 1, a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    untrack(p);
}
void operator delete[](void* p) noexcept {
    untrack(p);
}
void operator delete(void* p, std::size_t) noexcept {
    untrack(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    untrack(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    untrack(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    untrack(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    untrack(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    untrack(p);
}

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kNominalGridBytes = 44.0 * kMiB;  // 4 x 2048² int16 + 3 x 2048² bytes
constexpr double kNominalSilhouetteBytes = 9.7e6;

struct Place {
    const char* name;
    LatLng viewpoint;
};
const Place kPlaces[] = {{"Brandnertal", LatLng(47.1000, 9.7400)},
                         {"Gorak Shep", LatLng(27.9806, 86.8289)}};

/// Builds the elevation container once per run; false without the data.
bool prepareTiles() {
    static const bool ready = [] {
        const std::filesystem::path shared = std::filesystem::path(buildtree::sharedDir()) / "data";
        if (!std::filesystem::is_directory(shared / "dem")) {
            return false;
        }
        const std::string app =
            (std::filesystem::temp_directory_path() / "orvanta-bench-elevation").string();
        std::filesystem::remove_all(app);
        std::filesystem::create_directories(app + "/ovtiles");
        AppPaths::set(app, app + "/docs", app + "/cache");
        tilekit::DemSource source;
        source.add((shared / "dem/N47E009.hgt").string());
        source.add((shared / "dem/N27E086.hgt").string());
        tilekit::TileBlobs tiles;
        for (const LatLngBounds& box :
             {LatLngBounds(8.8, 46.8, 10.2, 48.2), LatLngBounds(85.8, 26.8, 87.2, 28.2)}) {
            auto some = tilekit::buildDemTiles(source, 8, 11, box, 1);
            tiles.insert(some.begin(), some.end());
        }
        tilekit::writeContainer(TileInfo::Dem, tiles, TileInfo::containerPath(TileInfo::Dem));
        return true;
    }();
    return ready;
}

using Clock = std::chrono::steady_clock;

/// All heap in use, C libraries included: the small-block arenas and the
/// large blocks glibc maps on their own.
int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

/// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
int64_t statusBytes(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream fields(line.substr(key.size() + 1));
            int64_t kb = 0;
            fields >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

/// Samples the heap in use on its own thread until stopped and keeps the
/// peak: mallinfo2 only tells the present.
class HeapPeak {
public:
    HeapPeak() : peak_(heapInUse()), thread_([this] { run(); }) {}
    ~HeapPeak() { stop(); }
    int64_t stop() {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
        }
        return std::max(peak_.load(), heapInUse());
    }

private:
    void run() {
        while (!done_) {
            const int64_t now = heapInUse();
            if (now > peak_) {
                peak_ = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    std::atomic<int64_t> peak_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

/// The loader's events with their times.
struct Events {
    void attach(DemLoaderApp& loader) {
        loader.demChangedHandlers().add([this](int zoom) { push(zoom); });
        loader.shadowsChangedHandlers().add([this](AziAlt) { push(1000); });
    }
    void push(int value) {
        {
            std::lock_guard lock(mutex);
            list.emplace_back(value, Clock::now());
        }
        changed.notify_all();
    }
    /// Waits for the value; the time it came.
    Clock::time_point waitFor(int value) {
        std::unique_lock lock(mutex);
        for (;;) {
            for (const auto& [v, t] : list) {
                if (v == value) {
                    return t;
                }
            }
            changed.wait(lock);
        }
    }
    void clear() {
        std::lock_guard lock(mutex);
        list.clear();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, Clock::time_point>> list;
};

/// Loads the four grids around a place with a fresh loader; returns when the
/// shadows of the load are done too.
void load(const std::shared_ptr<RectDataSet>& data, const LatLng& at) {
    DemLoaderApp::Sources sources;
    sources.data = data;
    sources.dataFormat = [] { return 1; };
    Events events;
    DemLoaderApp loader(sources);
    events.attach(loader);
    loader.loadData(at);
    events.waitFor(1000);
}

void waitComplete(SilhouetteLoader& loader) {
    while (!loader.isComplete()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Time from the request to each grid announcement and to the shadows.
void BM_FourGridLoad(benchmark::State& state) {
    if (!prepareTiles()) {
        state.SkipWithError("shared data absent");
        return;
    }
    const Place& place = kPlaces[state.range(0)];
    state.SetLabel(place.name);
    auto data = std::make_shared<RectDataSet>();
    DemLoaderApp::Sources sources;
    sources.data = data;
    sources.dataFormat = [] { return 1; };
    Events events;
    DemLoaderApp loader(sources);
    events.attach(loader);
    double level[4] = {0, 0, 0, 0};
    double shadows = 0;
    for (auto _ : state) {
        events.clear();
        const auto start = Clock::now();
        loader.loadData(place.viewpoint);
        for (int zoom = 11; zoom >= 8; --zoom) {
            level[11 - zoom] += seconds(start, events.waitFor(zoom));
        }
        const auto last = events.waitFor(8);
        state.SetIterationTime(seconds(start, last));
        state.PauseTiming();
        shadows += seconds(last, events.waitFor(1000));
        loader.invalidateShadows();
        state.ResumeTiming();
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["z11_s"] = benchmark::Counter(level[0], avg);
    state.counters["z10_s"] = benchmark::Counter(level[1], avg);
    state.counters["z9_s"] = benchmark::Counter(level[2], avg);
    state.counters["z8_s"] = benchmark::Counter(level[3], avg);
    state.counters["shadows_after_s"] = benchmark::Counter(shadows, avg);
}
BENCHMARK(BM_FourGridLoad)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One sun change: the three shadow grids recomputed, coarsest first, through
// the loader thread.
void BM_ShadowsPerSunChange(benchmark::State& state) {
    if (!prepareTiles()) {
        state.SkipWithError("shared data absent");
        return;
    }
    const Place& place = kPlaces[state.range(0)];
    state.SetLabel(place.name);
    auto data = std::make_shared<RectDataSet>();
    DemLoaderApp::Sources sources;
    sources.data = data;
    sources.dataFormat = [] { return 1; };
    Events events;
    DemLoaderApp loader(sources);
    events.attach(loader);
    loader.loadData(place.viewpoint);
    events.waitFor(1000);
    loader.invalidateShadows();
    double azimuth = 0.0;
    for (auto _ : state) {
        events.clear();
        azimuth += 0.3;  // far beyond the recompute threshold
        loader.updateShadows(AziAltJd{std::fmod(azimuth, 6.28), 0.3, 0});
        events.waitFor(1000);
        state.PauseTiming();
        loader.invalidateShadows();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShadowsPerSunChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Grids loaded once per place for the silhouette benchmarks.
const std::shared_ptr<RectDataSet>& loadedGrids(int place) {
    static std::shared_ptr<RectDataSet> grids[2];
    static int loadedPlace = -1;
    if (loadedPlace != place) {
        grids[0].reset();
        grids[1].reset();
        grids[place] = std::make_shared<RectDataSet>();
        load(grids[place], kPlaces[place].viewpoint);
        loadedPlace = place;
    }
    return grids[place];
}

int eyeOf(const RectDataSet& data) {
    return data.dems[0]->elevationAt(0, 0) + 2;
}

// The whole march through the four grids on the silhouette worker, lines
// included.
void BM_SilhouetteComputation(benchmark::State& state) {
    if (!prepareTiles()) {
        state.SkipWithError("shared data absent");
        return;
    }
    const int place = static_cast<int>(state.range(0));
    state.SetLabel(kPlaces[place].name);
    const auto& data = loadedGrids(place);
    auto model = SilhouetteLinesModel::makeModel();
    SilhouetteLoader loader(data, model);
    for (auto _ : state) {
        loader.restart(PointF(0.0f, 0.0f), eyeOf(*data));
        waitComplete(loader);
    }
}
BENCHMARK(BM_SilhouetteComputation)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// One sector step through grid `level` (0 = zoom 11), on the calling thread.
void BM_SilhouetteSectorStep(benchmark::State& state) {
    if (!prepareTiles()) {
        state.SkipWithError("shared data absent");
        return;
    }
    const auto& data = loadedGrids(0);
    const int level = static_cast<int>(state.range(0));
    auto model = std::make_shared<SilhouetteModel>();
    SilhouetteCalculator calculator(*data, *model);
    int sector = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (sector == 0) {
            model->reset(eyeOf(*data));
            calculator.reset();
            for (int s = 0; s < 32; ++s) {
                for (int l = 0; l < level; ++l) {
                    calculator.processSector(s, PointF(0.0f, 0.0f));
                }
            }
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(calculator.processSector(sector, PointF(0.0f, 0.0f)));
        sector = (sector + 1) % 32;
    }
}
BENCHMARK(BM_SilhouetteSectorStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// All 32 sectors' lines from the finished tables.
void BM_SilhouetteLines(benchmark::State& state) {
    if (!prepareTiles()) {
        state.SkipWithError("shared data absent");
        return;
    }
    const int place = static_cast<int>(state.range(0));
    state.SetLabel(kPlaces[place].name);
    const auto& data = loadedGrids(place);
    auto model = SilhouetteLinesModel::makeModel();
    {
        SilhouetteLoader loader(data, model);
        loader.restart(PointF(0.0f, 0.0f), eyeOf(*data));
        waitComplete(loader);
    }
    SilhouetteLinesModel& lines = *SilhouetteLinesModel::of(*model);
    std::size_t count = 0, points = 0;
    for (auto _ : state) {
        lines.clear();
        lines.buildAll();
        state.PauseTiming();
        count = points = 0;
        for (int s = 0; s < 32; ++s) {
            for (const auto& line : *lines.linesForSector(s)) {
                ++count;
                points += line->size();
            }
        }
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(count);
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_SilhouetteLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Heap held by the grids and the silhouette tables (and their peaks while
// loading and marching) against the nominal sizes; ratios should stay at or
// below 1.2.
void BM_Memory(benchmark::State& state) {
    if (!prepareTiles()) {
        state.SkipWithError("shared data absent");
        return;
    }
    const int place = static_cast<int>(state.range(0));
    state.SetLabel(kPlaces[place].name);
    for (auto _ : state) {
        // Grids: as allocated, then the peak over a full load with its
        // decoding pools and shadow pass; by operator new, as all heap and
        // as resident size (free memory handed back first, the resident
        // peak reset).
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t rssBase = statusBytes("VmRSS");
        const int64_t heapBase = heapInUse();
        const int64_t base = gHeapNow.load();
        gHeapPeak = base;
        HeapPeak heapPeak;
        auto data = std::make_shared<RectDataSet>();
        const double grids = static_cast<double>(gHeapNow.load() - base);
        load(data, kPlaces[place].viewpoint);
        const double gridsPeak = static_cast<double>(gHeapPeak.load() - base);
        const double gridsAfter = static_cast<double>(gHeapNow.load() - base);
        const double heapPeakBytes = static_cast<double>(heapPeak.stop() - heapBase);
        const double heapAfter = static_cast<double>(heapInUse() - heapBase);
        const double rssPeak = static_cast<double>(statusBytes("VmHWM") - rssBase);
        const double rssAfter = static_cast<double>(statusBytes("VmRSS") - rssBase);

        // Silhouette tables with their lines: as allocated, after the march
        // with every sector's lines built, and the peak on the way.
        const int64_t base2 = gHeapNow.load();
        gHeapPeak = base2;
        auto model = SilhouetteLinesModel::makeModel();
        const double tables = static_cast<double>(gHeapNow.load() - base2);
        double withLines = 0, silhouettePeak = 0;
        {
            SilhouetteLoader loader(data, model);
            const int64_t loaderBytes = gHeapNow.load() - base2 - static_cast<int64_t>(tables);
            loader.restart(PointF(0.0f, 0.0f), eyeOf(*data));
            waitComplete(loader);
            SilhouetteLinesModel::of(*model)->buildAll();
            withLines = static_cast<double>(gHeapNow.load() - base2 - loaderBytes);
            silhouettePeak = static_cast<double>(gHeapPeak.load() - base2 - loaderBytes);
        }
        const struct mallinfo2 info = mallinfo2();
        state.counters["grids_MiB"] = grids / kMiB;
        state.counters["grids_after_load_MiB"] = gridsAfter / kMiB;
        state.counters["grids_load_peak_MiB"] = gridsPeak / kMiB;
        state.counters["grids_peak_ratio"] = gridsPeak / kNominalGridBytes;
        state.counters["grids_heap_after_load_MiB"] = heapAfter / kMiB;
        state.counters["grids_heap_peak_ratio"] = heapPeakBytes / kNominalGridBytes;
        state.counters["grids_rss_after_load_MiB"] = rssAfter / kMiB;
        state.counters["grids_rss_peak_ratio"] = rssPeak / kNominalGridBytes;
        state.counters["silhouette_tables_MB"] = tables / 1e6;
        state.counters["silhouette_with_lines_MB"] = withLines / 1e6;
        state.counters["silhouette_peak_MB"] = silhouettePeak / 1e6;
        state.counters["silhouette_peak_ratio"] = silhouettePeak / kNominalSilhouetteBytes;
        state.counters["mallinfo_in_use_MiB"] =
            static_cast<double>(info.uordblks + info.hblkhd) / kMiB;
    }
}
BENCHMARK(BM_Memory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
