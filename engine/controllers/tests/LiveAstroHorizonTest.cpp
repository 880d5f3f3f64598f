// The sun's rise and set are searched again once every elevation grid of the
// live screen is in: a search that ran before saw a flat horizon.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "astro/AstroManager.h"
#include "controllers/tests/ControllerFixture.h"

namespace {

using namespace std::chrono_literals;
using controllertest::ControllerTest;

/// Flat until the terrain "loads", then a ridge of 0.1 rad all around.
class LoadingHorizon final : public HorizonTest {
public:
    std::atomic<bool> loaded{false};
    bool isHidden(double, double altitude, const PointF&, float) override {
        return altitude < (loaded ? 0.1 : 0.0);
    }
};

class FixedOffset final : public TimeZoneProvider {
public:
    void setPosition(const LatLng&) override {}
    void requestUtcOffset(const JulianDate&, Callback& callback) override {
        callback.onUtcOffset(1);
    }
};

/// Waits until the worker has served every request (the one just made
/// included) and has results; with `after`, it must also have run a pass
/// since that count.
bool settle(AstroManager& manager, std::uint64_t after = 0) {
    return manager.waitUntilIdle(std::chrono::seconds(60)) && manager.passes() > after &&
           manager.resultsReady() && manager.sunPath().count() > 0;
}

TEST_F(ControllerTest, RiseAndSetAreSearchedAgainOnceTheGridsAreIn) {
    FixedOffset zone;
    auto horizon = std::make_shared<LoadingHorizon>();
    AstroManager astro([&zone] { return &zone; }, horizon);
    auto components = std::make_shared<AppComponents>(*this->components());
    components->astro = &astro;
    LiveController live(*app_, components);
    JulianDate noon;
    noon.set(2024, 3, 20, 12, 0, 0, true);
    astro.setDate(noon);
    astro.setViewpoint(northOf(0.0), 1000);
    ASSERT_TRUE(settle(astro));
    const auto flatRise = astro.sunPath().rise();
    const auto flatSet = astro.sunPath().set();
    ASSERT_TRUE(flatRise.valid && flatSet.valid);

    // The grids arrive one by one; only the last one completes the horizon.
    horizon->loaded = true;
    live.onElevationDataLoaded(-1);
    for (int zoom : {8, 9, 10}) {
        live.onElevationDataLoaded(zoom);
        ASSERT_TRUE(settle(astro));
        EXPECT_EQ(astro.sunPath().rise().point.julianDay, flatRise.point.julianDay)
            << "not yet complete at zoom " << zoom;
    }
    const std::uint64_t incomplete = astro.passes();
    live.onElevationDataLoaded(11);
    ASSERT_TRUE(settle(astro, incomplete));
    // Near the equinox at 46.5° the sun climbs 0.1 rad in roughly half an hour.
    const double later =
        (astro.sunPath().rise().point.julianDay - flatRise.point.julianDay) * 24 * 60;
    const double earlier =
        (flatSet.point.julianDay - astro.sunPath().set().point.julianDay) * 24 * 60;
    EXPECT_GT(later, 20);
    EXPECT_LT(later, 60);
    EXPECT_GT(earlier, 20);
    EXPECT_LT(earlier, 60);
}

}  // namespace
