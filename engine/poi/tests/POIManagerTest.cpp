/*
 * Drives the POI manager over a synthetic plane with one ridge and checks what it computes, logs
 * and reports. In most tests no worker thread exists: a request is queued by a setter or a load,
 * and the test calls step until none waits, so results can be read in a fixed order. Two tests use
 * POIManagerApp instead, where a worker serves the requests and the test has to wait for it.
 * Providers supply the peaks, and the log capture counts passes that leave no other trace. The POI
 * objects are shared between provider, manager and test, so state left on them can carry over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "PoiTestSupport.h"
#include "core/EngineSettings.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "poi/POIMark.h"
#include "testsupport/WaitUntil.h"

using poitest::FixedProvider;
using poitest::poiAt;

namespace {

/// The manager without a thread, stepped by the test.
class SteppedManager final : public POIManager {
public:
    using POIManager::fullPass;
    using POIManager::POIManager;
    using POIManager::sectorPass;

    /// Loads around a place, places the observer at the origin and hands
    /// the range over once the load has reset it, as the engine does when
    /// the elevation data arrive.
    void start(const std::shared_ptr<POIProvider>& provider, int32_t range = 312474) {
        poitest::settleAtOrigin(*this, provider, range);
    }

    /// Steps until no request waits (at most `rounds`).
    int settle(const std::shared_ptr<POIProvider>& provider, int rounds = 100) {
        // The bound turns a request that never clears into a failed expectation instead of a hang.
        // A result equal to `rounds` can mean that a request still waits.
        int n = 0;
        while (hasPendingRequest() && n < rounds) {
            step(provider);
            ++n;
        }
        return n;
    }
};

std::shared_ptr<POI> peakAtAzimuth(uint32_t id, int azimuth, float distance, int16_t elevation) {
    // A full turn is 16384 units, and north is the negative first coordinate. Azimuth 0 gives
    // (-distance, 0), and 4096, a quarter turn, gives (0, distance).
    const double angle = azimuth * 2.0 * M_PI / 16384.0;
    return poiAt(id, static_cast<float>(-std::cos(angle) * distance),
                 static_cast<float>(std::sin(angle) * distance), elevation);
}

/// A plane with a 300 m ridge 5 km north.
std::shared_ptr<RectDataSet> ridgeTerrain() {
    // Built on the first call and then shared by the tests. The static pointer keeps the set
    // alive, which is why a test may pass ridgeTerrain().get() to a manager without holding the
    // result. The ridge covers first coordinates between -5100 and -4900.
    static const auto set = poitest::terrain(
        [](float s, float) { return std::abs(-s - 5000.0f) < 100.0f ? 300.0f : 0.0f; });
    return set;
}

}  // namespace

TEST(POIManager, LoadSortPassesAndLabels) {
    const auto terrain = ridgeTerrain();
    auto provider = std::make_shared<FixedProvider>(std::vector<std::shared_ptr<POI>>{
        poiAt(1, -10000, 0, 500), poiAt(2, -10000, 300, 900), poiAt(3, 8000, 0, 400)});
    SteppedManager manager(terrain.get(), nullptr);
    // Starts at -1 so that a listener that never ran differs from a load of zero POIs.
    int loaded = -1;
    std::vector<int> stages;
    manager.poisLoadedListeners.add([&](int n) { loaded = n; });
    manager.calcStageListeners.add([&](int s) { stages.push_back(s); });
    poitest::LogCapture log;
    manager.start(provider);
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(stages, std::vector<int>{1});
    EXPECT_TRUE(log.contains("poimanager: finished calculation of 3 pois, level: Terrain"));
    EXPECT_TRUE(log.contains("poimanager: rearranged  3 pois to 0/0, 0m in "));
    EXPECT_TRUE(manager.isSettled());

    const auto find = [&](uint32_t id) { return manager.findPoi(id); };
    // The ridge's near edge rises 300 m at 4900 m, a slope of about 0.061. Peak 1 reaches only 500
    // / 10000 = 0.05 and stays behind it, peak 2 reaches about 0.09 and shows above it, and peak 3
    // lies to the south with no ridge between.
    EXPECT_EQ(find(1)->visibleLevel(), POI::kHidden);
    EXPECT_EQ(find(2)->visibleLevel(), 0);
    EXPECT_EQ(find(3)->visibleLevel(), 0);
    EXPECT_EQ(manager.nearestPoi()->id(), 3u);
    // The label list may be read only under this mutex. The lock is declared after the manager, so
    // it is released before the manager is destroyed.
    std::lock_guard lock(manager.labelsMutex());
    std::vector<uint32_t> labels;
    for (const auto& poi : manager.peakLabels())
        labels.push_back(poi->id());
    EXPECT_EQ(labels, (std::vector<uint32_t>{2, 3}));
}

TEST(POIManager, RaisedEyeComputesRequiredHeights) {
    const auto terrain = ridgeTerrain();
    auto provider = std::make_shared<FixedProvider>(
        std::vector<std::shared_ptr<POI>>{poiAt(1, -10000, 0, 500)});
    SteppedManager manager(terrain.get(), nullptr);
    manager.start(provider);
    EXPECT_EQ(manager.calcStage(), POI::CalcStage::Terrain);
    // An eye height of exactly 2 m still needs no required heights; 2.5 m does. The manager's
    // stage changes with the setter, but the POI's own stage follows only after the steps in
    // settle.
    manager.setEyeHeight(2.0f);
    EXPECT_EQ(manager.calcStage(), POI::CalcStage::Terrain);
    manager.setEyeHeight(2.5f);
    EXPECT_EQ(manager.calcStage(), POI::CalcStage::All);
    manager.settle(provider);
    const auto poi = manager.findPoi(1);
    EXPECT_EQ(poi->stage(), POI::CalcStage::All);
    // The summit stands on the plane (0 m, 7 m below the eye plane at
    // 10 km); over the ridge's near edge (298 m at 4900 m): about 591 m + 2.
    EXPECT_GT(poi->visibleLevel(), 570);
    EXPECT_LT(poi->visibleLevel(), 625);
    // Lowering the eye again does not take the stage back.
    manager.setEyeHeight(2.0f);
    EXPECT_EQ(manager.calcStage(), POI::CalcStage::All);
}

TEST(POIManager, RangeLimitIsStrict) {
    const auto terrain = ridgeTerrain();
    auto provider = std::make_shared<FixedProvider>(
        std::vector<std::shared_ptr<POI>>{poiAt(1, 0, 10000, 500), poiAt(2, 0, 9999, 500)});
    SteppedManager manager(terrain.get(), nullptr);
    manager.start(provider, 11000);
    // With a range of 11000 the limit falls at 10000 m: a peak exactly there is left out, one a
    // metre nearer is computed.
    EXPECT_EQ(manager.findPoi(1)->stage(), POI::CalcStage::None);
    EXPECT_EQ(manager.findPoi(2)->stage(), POI::CalcStage::All);
}

TEST(POIManager, SectorsCollectTheirAzimuths) {
    const auto terrain = ridgeTerrain();
    std::vector<std::shared_ptr<POI>> pois;
    // The id is the azimuth plus one, and the check below subtracts one to get the azimuth back.
    // The values sit on both sides of the sector edges and of the wrap at 16384.
    for (int azimuth : {15999, 16000, 16383, 0, 615, 616, 8000})
        pois.push_back(peakAtAzimuth(static_cast<uint32_t>(azimuth + 1), azimuth, 20000, 100));
    auto provider = std::make_shared<FixedProvider>(pois);
    struct Case {
        AziSector sector;
        std::vector<int> computed;
    };
    // A sector includes its start and excludes its end: 16000 + 1000 wraps to 616, so 615 is in
    // and 616 is out. Start 0 with width 0 and the default sector both stand for the full circle,
    // while width 0 at another start selects nothing. Expected azimuths follow the order of
    // `pois`, because the results are gathered in that order.
    for (const Case& c : {Case{AziSector(16000, 1000), {16000, 16383, 0, 615}},
                          Case{AziSector(0, 0), {15999, 16000, 16383, 0, 615, 616, 8000}},
                          Case{AziSector(), {15999, 16000, 16383, 0, 615, 616, 8000}},
                          Case{AziSector(500, 0), {}}}) {
        SteppedManager manager(terrain.get(), nullptr);
        manager.start(provider);
        // The same objects serve every case and the start has already computed them. This call
        // must bring their stage back to None, or the check below would count peaks that the
        // sector pass never touched.
        for (const auto& poi : pois)
            poi->updateObserver(PointF(0, 0));
        ASSERT_TRUE(manager.sectorPass(c.sector, POI::CalcStage::Terrain, PointF(0, 0)));
        std::vector<int> computed;
        for (const auto& poi : pois) {
            if (poi->stage() != POI::CalcStage::None)
                computed.push_back(static_cast<int>(poi->id()) - 1);
        }
        EXPECT_EQ(computed, c.computed) << c.sector.start << "+" << c.sector.width;
    }
}

TEST(POIManager, SamePositionOnlyRerunsThePasses) {
    const auto terrain = ridgeTerrain();
    auto provider = std::make_shared<FixedProvider>(
        std::vector<std::shared_ptr<POI>>{poiAt(1, -10000, 0, 500)});
    SteppedManager manager(terrain.get(), nullptr);
    poitest::LogCapture log;
    manager.start(provider);
    // Counts the log lines that begin with the sort message; rfind with position 0 matches only at
    // the start of a line.
    const auto sorts = [&] {
        int n = 0;
        for (const auto& line : log.messages())
            n += line.rfind("poimanager: rearranged", 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(sorts(), 1);
    // Range and elevation change but the position does not: a request is queued, yet the order of
    // the POIs is kept. Half a metre of movement further down is enough for a second sort.
    manager.updateObserver(PointF(0, 0), 200000, 3.0f);
    EXPECT_TRUE(manager.hasPendingRequest());
    manager.settle(provider);
    EXPECT_EQ(sorts(), 1);
    manager.updateObserver(PointF(0, 0.5f), 200000, 3.0f);
    manager.settle(provider);
    EXPECT_EQ(sorts(), 2);
    EXPECT_EQ(manager.observerElevation(), 3.0f);
}

/// Makes the POIs anew on every load, as the databases do.
class FreshProvider final : public POIProvider {
public:
    void loadPois(const WorldMeters&, float) override {
        pois = {poiAt(1, -10000, 300, 900), poiAt(2, 8000, 0, 400)};
    }
    void collectCharset(const LatLng&, const CharsetSink&) override {}
    std::string regionCodes() const override { return {}; }
};

TEST(POIManager, AHiddenPeakStaysHiddenWhenItsPlaceIsLoadedAgain) {
    auto provider = std::make_shared<FreshProvider>();
    SteppedManager manager(ridgeTerrain().get(), nullptr);
    manager.setHiddenIds({2});
    manager.start(provider);
    const auto first = manager.findPoi(2);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isHidden());
    // The user shows it on this load: the list does not hide it again.
    first->setHidden(false);
    manager.setLabelSpacing(10);
    manager.settle(provider);
    EXPECT_FALSE(first->isHidden());
    // The same place again, the list not sent again: the new objects are
    // hidden as the list was set, from their first arrangement on.
    manager.start(provider);
    const auto again = manager.findPoi(2);
    ASSERT_TRUE(again);
    // Hiding is a flag on the POI object, and it was cleared on the first one. Only with a
    // different object does the next check prove that the manager applied its stored list again.
    ASSERT_NE(again, first);
    EXPECT_TRUE(again->isHidden());
    EXPECT_FALSE(manager.findPoi(1)->isHidden());
    // Cleared, a load hides nothing.
    manager.clearHiddenIds();
    manager.start(provider);
    EXPECT_FALSE(manager.findPoi(2)->isHidden());
}

TEST(POIManager, NoProviderDropsRequests) {
    SteppedManager manager(ridgeTerrain().get(), nullptr);
    poitest::LogCapture log;
    manager.loadAround(LatLng(47.0, 9.5));
    // Without a provider the step must consume the request, or it would wait forever.
    manager.step(nullptr);
    EXPECT_FALSE(manager.hasPendingRequest());
    EXPECT_TRUE(log.contains("poimanager: poiprovider not attached"));
}

TEST(POIManager, ViewSectorWidensAndKeepsSmallTurns) {
    SteppedManager manager(ridgeTerrain().get(), nullptr);
    manager.setViewSector(AziSector(1000, 1000));
    // The sector grows by a quarter of its width on each side: 1000 to 2000 becomes 750 to 2250.
    EXPECT_EQ(manager.viewSector().width, 1500);
    EXPECT_EQ(manager.viewSector().start, 750);
    // Takes the request away so that the check after the small turn sees only a new one. That turn
    // asks for 1100 to 2100, which still lies inside 750 to 2250, so nothing is queued and the
    // stored sector stays.
    manager.step(std::make_shared<FixedProvider>(std::vector<std::shared_ptr<POI>>{}));
    manager.setViewSector(AziSector(1100, 1000));
    EXPECT_FALSE(manager.hasPendingRequest());
    EXPECT_EQ(manager.viewSector().start, 750);
}

TEST(POIManagerApp, WorkerServesAndStopsCleanly) {
    const auto terrain = ridgeTerrain();
    std::vector<std::shared_ptr<POI>> pois;
    // Spreads the peaks over almost the full turn (399 * 41 = 16359) and from 2 km to 281.3 km,
    // all within the range used below.
    for (int i = 0; i < 400; ++i)
        pois.push_back(peakAtAzimuth(static_cast<uint32_t>(i + 1), i * 41 % 16384,
                                     2000.0f + 700.0f * static_cast<float>(i), 800));
    auto provider = std::make_shared<FixedProvider>(pois);
    poitest::LogCapture log;
    {
        // The inner scope destroys the manager before the log is read, so the worker's last
        // message is already captured. The capture itself outlives the manager.
        POIManagerApp manager(terrain.get(), nullptr);
        manager.attachProvider(provider);
        manager.loadAround(LatLng(47.0, 9.5));
        manager.setObserver(PointF(0, 0), 312474, 0.0f);
        // The range arrives with the elevation data, after the load.
        EXPECT_TRUE(waitUntil([&] {
            // Sent again on each check because the load resets the range; a single call made
            // before the load is served would be lost.
            manager.updateObserver(PointF(0, 0), 312474, 0.0f);
            return manager.isSettled();
        }, std::chrono::seconds(20)));
        // A new position during the next pass; destruction follows at once.
        manager.updateObserver(PointF(50, 50), 312474, 0.0f);
    }
    const auto lines = log.messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "poimanager stopped");
}

TEST(POIManagerApp, ConcurrentRequestsStress) {
    const auto terrain = ridgeTerrain();
    std::vector<std::shared_ptr<POI>> pois;
    for (int i = 0; i < 300; ++i)
        pois.push_back(peakAtAzimuth(static_cast<uint32_t>(i + 1), i * 53 % 16384,
                                     1500.0f + 900.0f * static_cast<float>(i % 100), 700));
    auto provider = std::make_shared<FixedProvider>(pois);
    POIManagerApp manager(terrain.get(), nullptr);
    manager.attachProvider(provider);
    manager.loadAround(LatLng(47.0, 9.5));
    manager.setObserver(PointF(0, 0), 312474, 0.0f);
    std::atomic<bool> done{false};
    // The thread uses the manager and `done` by reference and must be joined before either goes
    // away. Keep ASSERT macros out of the code up to the join: their early return would destroy a
    // joinable thread and end the process.
    std::thread reader([&] {
        while (!done.load()) {
            {
                std::lock_guard lock(manager.labelsMutex());
                for (const auto& poi : manager.peakLabels())
                    (void)poi->displayName(true);
            }
            (void)manager.findPoi(7);
            (void)manager.markStats(2.0f);
        }
    });
    // Each round changes many inputs at once while the worker and the reader run. The eye height
    // alternates between 40 m and 1 m, crossing the 2 m limit, and the hidden list holds 3 twice
    // whenever round % 7 is 3.
    for (int round = 0; round < 60; ++round) {
        manager.updateObserver(PointF(static_cast<float>(round * 20), 0.0f), 312474 - round, 0.0f);
        manager.setViewSector(AziSector((round * 997) % 16384, 2000));
        manager.setHiddenIds({static_cast<uint32_t>(round % 7), 3});
        manager.setEyeHeight(round % 2 ? 1.0f : 40.0f);
        manager.setLabelSpacing(round % 5 * 20);
        // The load may not have been served yet, so the lookup can return null.
        if (auto poi = manager.findPoi(static_cast<uint32_t>(round + 1)))
            poi->setName("renamed " + std::to_string(round));
        manager.addPoi(poiAt(static_cast<uint32_t>(1000 + round), 3000.0f, 100.0f * round, 900));
        if (round % 10 == 0)
            EngineSettings::minimalElevation = round;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The setting is global to the process, so it is put back for the tests that follow.
    EngineSettings::minimalElevation = 0;
    done.store(true);
    reader.join();
    // 1059 is the id added in the last round (1000 + 59); finding it shows that additions still
    // come through after the load and all the changes.
    EXPECT_TRUE(waitUntil([&] { return manager.findPoi(1059) != nullptr; }, std::chrono::seconds(10)));
}

/// Asks the manager whether it is settled while it loads the POIs.
class WatchingProvider final : public POIProvider {
public:
    explicit WatchingProvider(std::vector<std::shared_ptr<POI>> list) : list_(std::move(list)) {}
    void loadPois(const WorldMeters&, float) override {
        pois = list_;
        // The pointer stays null during the first load, so only loads made after the test sets it
        // are recorded.
        if (manager)
            settledWhileLoading.push_back(manager->isSettled());
    }
    void collectCharset(const LatLng&, const CharsetSink&) override {}
    std::string regionCodes() const override { return {}; }
    POIManager* manager = nullptr;
    std::vector<bool> settledWhileLoading;

private:
    std::vector<std::shared_ptr<POI>> list_;
};

// A new viewpoint's load takes its request before the POIs are read: the
// manager must not call itself settled with the last viewpoint's results
// meanwhile (a caller waiting for the labels would take the old ones).
TEST(POIManager, IsNotSettledWhileAPassRuns) {
    const auto terrain = ridgeTerrain();
    auto provider = std::make_shared<WatchingProvider>(
        std::vector<std::shared_ptr<POI>>{poiAt(1, -10000, 0, 500), poiAt(3, 8000, 0, 400)});
    SteppedManager manager(terrain.get(), nullptr);
    manager.start(provider);
    ASSERT_TRUE(manager.isSettled());

    // The same place again: the load is the only request.
    provider->manager = &manager;
    manager.loadAround(LatLng(47.0, 9.5));
    manager.settle(provider);
    // Exactly one load must have asked; this also keeps front() below from reading an empty
    // vector.
    ASSERT_EQ(provider->settledWhileLoading.size(), 1u);
    EXPECT_FALSE(provider->settledWhileLoading.front());
}

/// The lens centre reads the grids as the visibility pass does: while the
/// elevation loader writes one (a refill, a new location) there is no centre
/// this frame, and the next frame finds it.
TEST(POIManager, BinocularsCentreIsNotSearchedWhileAGridIsWritten) {
    const auto terrain = poitest::terrain(
        [](float s, float) { return std::abs(-s - 5000.0f) < 100.0f ? 300.0f : 0.0f; });
    POIManager manager(terrain.get(), nullptr);
    manager.setObserver(PointF(0, 0), 312474, 0.0f);
    const auto centre = manager.binocularsCenter(0.0, -0.001);  // north, a little down
    ASSERT_TRUE(centre);
    EXPECT_GT(centre->distance, 0.0f);
    for (const auto& dem : terrain->dems) {
        // The guard needs a name to last to the end of the iteration. One grid is held at a time,
        // so each grid alone must be enough to suppress the centre.
        const GridWriteGuard writing = dem->writeGuard();
        EXPECT_FALSE(manager.binocularsCenter(0.0, -0.001)) << dem->zoom;
    }
    EXPECT_TRUE(manager.binocularsCenter(0.0, -0.001));
}
