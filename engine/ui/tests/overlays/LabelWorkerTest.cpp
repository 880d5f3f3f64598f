// The label manager on the engine thread while the POI manager's worker
// recomputes visibility and label lists: the frame reads the lists and the
// POIs' results the worker writes. Run under ThreadSanitizer (scripts/test
// --tsan) it shows any access that is not guarded.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../../poi/tests/PoiTestSupport.h"
#include "LabelTestSupport.h"
#include "poi/POIManagerApp.h"
#include "ui/labels/UiPOIManager.h"
#include "testsupport/WaitUntil.h"

namespace {

constexpr float kW = 1170.0f, kH = 2532.0f;

TEST(LabelWorker, FramesReadWhatTheWorkerWrites) {
    labeltest::useDisplay(static_cast<int>(kW), static_cast<int>(kH), 3.0f);
    // Peaks on a plane with a ridge 5 km north, around the observer.
    const auto terrain = poitest::terrain(
        [](float s, float) { return std::abs(-s - 5000.0f) < 100.0f ? 300.0f : 0.0f; });
    std::vector<std::shared_ptr<POI>> peaks;
    for (int i = 0; i < 300; ++i) {
        const double angle = (i * 53 % 360) * M_PI / 180.0;
        const float distance = 1500.0f + 300.0f * static_cast<float>(i % 100);
        peaks.push_back(poitest::poiAt(static_cast<uint32_t>(i + 1),
                                       static_cast<float>(-std::cos(angle) * distance),
                                       static_cast<float>(std::sin(angle) * distance), 900));
    }
    POIManagerApp pois(terrain.get(), nullptr);
    pois.attachProvider(std::make_shared<poitest::FixedProvider>(peaks));
    pois.loadAround(LatLng(47.0, 9.5));
    pois.setObserver(PointF(0, 0), 312474, 0.0f);

    UiPOIManager labels;
    // 100 km to the screen's edge.
    const auto projection = std::make_shared<labeltest::PlaneProjection>(1.0e5f);
    std::size_t seen = 0;
    int frame = 0;
    // Frames go on until the worker has finished its last full pass.
    waitUntil([&] {
        // The observer drifts and the view turns: the worker keeps busy.
        if (frame < 400 && frame % 20 == 0) {
            pois.updateObserver(PointF(static_cast<float>(frame), 0.0f), 312474, 0.0f);
            pois.setViewSector(AziSector((frame * 997) % 16384, 6000));
            pois.setEyeHeight(frame % 40 ? 2.0f : 30.0f);
        }
        labels.setProjection(projection);
        labels.update(pois, kW, kH, {0, 0, 0}, 1e9f);
        labels.reproject();
        labels.animate(1.0 / 60.0);
        if (frame % 50 == 25 && !labels.selected())
            if (auto poi = pois.findPoi(7))
                labels.select(poi, false);
        // What the label views read while drawing.
        for (const auto& [poi, entry] : labels.peakLabels().activeMap()) {
            seen = std::max(seen, labels.peakLabels().activeMap().size());
            (void)poi->displayName(true);
            (void)poi->elevation();
            (void)(entry->x + entry->y + entry->alpha);
        }
        ++frame;
        return frame >= 400 && pois.isSettled();
    }, std::chrono::seconds(20));
    EXPECT_TRUE(pois.isSettled());
    EXPECT_GT(seen, 0u) << "the worker's labels reached the frames";
}

}  // namespace
