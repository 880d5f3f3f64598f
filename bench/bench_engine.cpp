// libs: core gfx
// The engine root's frame cycle and its main-thread task queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/BaseController.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/TaskQueue.h"
#include "gfx/gfx.h"

namespace {

// Times the engine's own overhead: a frame in which nothing happens, and the task queue under load
// and empty. For the frame, a stub factory gives MainApp a controller whose methods do nothing and
// whose renderer returns false from draw, so mostly the frame cycle itself is left to measure. The
// queue benchmarks use TaskQueue directly, without an app or graphics.
class IdleRenderer : public FrameRenderer {
public:
    void resetFrame() override {}
    void requestRedraw() override {}
    bool draw() override { return false; }
};

class IdleController : public BaseController {
public:
    void start() override {}
    void release() override {}
    void update(bool, double) override {}
    void pause() override {}
    void resume() override {}
    void startFadeIn(int, bool) override {}
    void deactivate() override {}
    void setViewState(int) override {}
    void loadViewpoint(std::shared_ptr<ViewPoint>, bool, int) override {}
    void loadSnapshot(std::shared_ptr<SnapshotData>) override {}
    void onElevationDataLoaded(int) override {}
    void onPoisLoaded(int) override {}
    void onMarksChanged(int) override {}
    void onShadowsChanged(const AziAlt&) override {}
    void onClosestPoi(float) override {}
    void updatePoiObserver() override {}
    void requestRedraw() override {}
    void onMarkCreatedOrUpdated(std::shared_ptr<POIMark>) override {}
    void onMarkPoiCreated(std::shared_ptr<POI>) override {}
    FrameRenderer* renderer() override { return &renderer_; }
    std::string journeyDescription() override { return {}; }
    std::shared_ptr<ViewPoint> journeyTarget() const override { return {}; }

private:
    // Handed out by renderer() as a bare pointer, so that pointer is valid only while the
    // controller lives.
    IdleRenderer renderer_;
};

class IdleFactory : public ComponentFactory {
public:
    std::shared_ptr<BaseController> createLiveController(Main&) override {
        return std::make_shared<IdleController>();
    }
};

/// A frame in which nothing changed: no task, no draw, no submission.
void BM_IdleUpdateAndDraw(benchmark::State& state) {
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    gfx::init(init);
    {
        // Scoped so that the app is destroyed before gfx::shutdown, while the graphics layer it
        // was set up on still exists.
        MainApp app(std::make_shared<IdleFactory>());
        app.setupBgfx(nullptr, 1170, 2532, 3.0f);
        // One frame runs untimed, which keeps first-frame work out of the measurement.
        app.updateAndDraw(1170, 2532, 0.016);
        for (auto _ : state)
            app.updateAndDraw(1170, 2532, 0.016);
    }
    resetScreen();
    gfx::shutdown();
}
BENCHMARK(BM_IdleUpdateAndDraw);

/// Four threads post while the engine thread drains, as workers do.
void BM_TaskQueuePostDrainFourThreads(benchmark::State& state) {
    const int perThread = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Queue and threads are new in each iteration, so the time includes starting and joining
        // the four posters.
        TaskQueue queue;
        std::atomic<long> sum{0};
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t) {
            posters.emplace_back([&queue, &sum, perThread] {
                for (int i = 0; i < perThread; ++i)
                    queue.post([&sum, i] { sum += i; });
            });
        }
        std::size_t ran = 0;
        // Spins until every task has run, since a drain may come before the posters have queued
        // anything. With 10000 per thread it ends at 40000; a lost task would make it loop
        // forever.
        while (ran < static_cast<std::size_t>(4 * perThread))
            ran += queue.drain();
        // The posters use the queue and sum by reference, so they must be joined before either
        // goes out of scope.
        for (auto& p : posters)
            p.join();
        benchmark::DoNotOptimize(sum.load());
    }
    state.SetItemsProcessed(state.iterations() * 4 * perThread);
}
// Wall time is used because the posting happens on other threads, which the main thread's CPU time
// would miss.
BENCHMARK(BM_TaskQueuePostDrainFourThreads)->Arg(10000)->UseRealTime();

/// The quiet drain: the atomic count says nothing waits.
void BM_TaskQueueEmptyDrain(benchmark::State& state) {
    TaskQueue queue;
    for (auto _ : state)
        benchmark::DoNotOptimize(queue.drain());
}
BENCHMARK(BM_TaskQueueEmptyDrain);

}  // namespace
