// libs: overlays ui poi render core gfx
// The peak label pipeline per frame with 200 visible labels: the manager's
// update (band, selection, layout of the lists) and the capture-time
// reproject, and the peak label view's draw submission on the recording
// back end.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/ScreenViews.h"
#include "gfx/RecordingBackend.h"
#include "gfx/gfx.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "render/PositionCalc.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/text/LabelTexture.h"

namespace {

constexpr float kW = 1170.0f, kH = 2532.0f;

/// Device x from the east coordinate, y from the south one, in kilometres.
class PlaneProjection final : public PositionCalc {
public:
    // Depth is constant and the result is always true, so no point is rejected here. An east
    // coordinate of -990 m with no shift gives x = -0.99.
    bool project(const Vec4f& p, Vec3f& out) const override {
        out = Vec3f(p.x / 1000.0f - shift, p.z / 1000.0f, 0.5f);
        return true;
    }
    bool projectDirection(Vec2f, Vec3f&, float) const override { return false; }
    // Moves every projected point left by this much in device x; Scene::frame() sets it to imitate
    // a small turn of the view.
    float shift = 0.0f;
};

class ListedPOIs final : public POIManager {
public:
    ListedPOIs() : POIManager(nullptr, nullptr) {}
    // No update is told of a display change, so the lists given in Scene stay the ones in use.
    bool takeDisplayChanged() override { return false; }
};

/// 200 peaks spread over the screen below the band, their lists handed in.
struct Scene {
    ListedPOIs pois;
    std::shared_ptr<UiPOIManager> manager = std::make_shared<UiPOIManager>();
    std::vector<std::shared_ptr<POI>> peaks;

    Scene() {
        screenDisplay().setDimensions(static_cast<int>(kW), static_cast<int>(kH));
        setScreenDensity(3.0f);
        for (uint32_t i = 0; i < 200; ++i) {
            // Runs from -0.99 in steps of 0.0099 to 0.9801, inside the screen's -1 to 1. Peak 100,
            // the one selected below, lands at 0, the middle.
            const float x = -0.99f + 1.98f * static_cast<float>(i) / 200.0f;
            // The second coordinate is x in metres, which PlaneProjection divides by 1000 again.
            // The first takes seven values, -200 to -320, so neighbours differ in height on the
            // screen.
            const PointF position(-0.2f * 1000.0f - static_cast<float>(i % 7) * 20.0f, x * 1000.0f);
            auto poi = std::make_shared<POI>(i + 1, WorldMeters{}, position,
                                             "Peak " + std::to_string(i), std::string(), 3000,
                                             3000, uint64_t{1} << 32, 0);
            poi->updateObserver(PointF(0, 0));
            poi->setVisibilityResult(0, 3000, position, 0);
            peaks.push_back(poi);
        }
        {
            // The lock covers only the assignment; the block releases it before frame() passes
            // pois to the manager.
            std::lock_guard lock(pois.labelsMutex());
            pois.peakLabels() = peaks;
        }
        manager->setProjection(std::make_shared<PlaneProjection>());
        manager->select(peaks[100], true);  // fetches the lists on the first update
        frame(0.0f);
        // One second of animation in 60 steps, so that measuring does not begin at the first
        // moment of the labels' appearance.
        for (int i = 0; i < 60; ++i)
            manager->animate(1.0 / 60.0);
    }
    // Each call makes a new projection object, so BM_LabelUpdate's time includes that allocation.
    void frame(float shift) {
        auto projection = std::make_shared<PlaneProjection>();
        projection->shift = shift;
        manager->setProjection(projection);
        manager->update(pois, kW, kH, {0, 0, 0}, 1e9f);
    }
};

void BM_LabelUpdate(benchmark::State& state) {
    Scene scene;
    float shift = 0.0f;
    for (auto _ : state) {
        // The shift grows by 0.0001 until it passes 0.001, then returns to 0, so no two successive
        // frames share a projection. One step is about 0.06 pixels at this width, too little to
        // move a label visibly.
        shift = shift > 0.001f ? 0.0f : shift + 0.0001f;
        scene.frame(shift);
        scene.manager->animate(1.0 / 60.0);
    }
    state.counters["labels"] = double(scene.manager->peakLabels().activeMap().size());
}
BENCHMARK(BM_LabelUpdate)->Unit(benchmark::kMicrosecond);

void BM_LabelReproject(benchmark::State& state) {
    Scene scene;
    // Only the reprojection is timed: the lists and the projection stay as the Scene constructor
    // left them.
    for (auto _ : state)
        scene.manager->reproject();
    state.counters["labels"] = double(scene.manager->peakLabels().currentList().size());
}
BENCHMARK(BM_LabelReproject)->Unit(benchmark::kMicrosecond);

void BM_PeakLabelDraw(benchmark::State& state) {
    gfx::recording::setOptions({});
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    gfx::init(init);
    {
        // The enclosing block destroys the scene, atlas, renderers and view before
        // gfx::shutdown(), while the graphics layer they were used with is still up.
        Scene scene;
        LabelGlyphTable table;
        // Covers 0x20 to 0x7e, which includes all the characters of "Peak 0" to "Peak 199". Every
        // glyph has the same metrics.
        for (std::uint32_t cp = 0x20; cp < 0x7f; ++cp)
            table.add(cp, LabelGlyph{0, 0, 10, 10, 0, 10, 10, 0, 10, 0});
        auto atlas = std::make_shared<LabelTexture>();
        atlas->upload(std::vector<std::uint8_t>(64 * 64), 64, 64, table, 20);
        TextRenderer text(nullptr, atlas);
        LineRenderer lines(nullptr);
        auto view = std::make_shared<UiPeakLabels>(scene.manager, "PeakLabels");
        for (auto _ : state) {
            view->prepareText(*atlas, nullptr);
            view->drawLines(lines, nullptr);
            view->drawText(text, nullptr);
            gfx::frame();
        }
    }
    gfx::shutdown();
}
BENCHMARK(BM_PeakLabelDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
