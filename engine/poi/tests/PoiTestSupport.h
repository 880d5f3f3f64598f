#pragma once

// Shared pieces of the POI tests: synthetic terrain grids, POI factories, a
// provider with a fixed list and a log capture.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "base/BuildTree.h"
#include "core/LatLng.h"
#include "data/RectDataSet.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "poi/POIProvider.h"

#include "testsupport/LogCapture.h"

namespace poitest {

/// The shared data folder, or empty when it is missing.
inline std::string sharedData() {
    const std::filesystem::path dir = std::filesystem::path(buildtree::sharedDir()) / "data";
    return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

/// A scratch folder of this test program, emptied.
inline std::string scratch(const std::string& name) {
    const std::string dir = buildtree::binaryDir() + "/test-scratch/poi/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

/// Fills every grid from a terrain function of the local (south, east)
/// position in metres and marks it loaded.
inline std::shared_ptr<RectDataSet> terrain(const std::function<float(float, float)>& height,
                                            const LatLng& location = LatLng(47.0, 9.5)) {
    auto set = std::make_shared<RectDataSet>();
    set->setLocation(location);
    for (const auto& grid : set->dems) {
        for (int r = -RectDemData::kHalf; r < RectDemData::kHalf; ++r) {
            const float south = static_cast<float>(r) * grid->cellSize;
            for (int c = -RectDemData::kHalf; c < RectDemData::kHalf; ++c) {
                const float z = height(south, static_cast<float>(c) * grid->cellSize);
                grid->samples[static_cast<std::size_t>(r + RectDemData::kHalf) *
                                  RectDemData::kSide +
                              (c + RectDemData::kHalf)] =
                    static_cast<int16_t>(std::lround(z) + RectDemData::kOffset);
            }
        }
        grid->loaded = true;
    }
    return set;
}

/// A POI at a local position (south, east) metres from the observer, which
/// stands near 45 N 0 E, so that the world position converts to a real place
/// (the exports refuse positions off the globe).
inline std::shared_ptr<POI> poiAt(uint32_t id, float south, float east, int16_t elevation,
                                  uint32_t type = 1, int16_t importance = 10,
                                  std::string name = "peak") {
    return std::make_shared<POI>(id, WorldMeters(1.5e7 + south, 2.0e7 + east), PointF(south, east),
                                 std::move(name), std::string(), elevation, elevation,
                                 (static_cast<uint64_t>(type) << 32) |
                                     static_cast<uint32_t>(static_cast<int32_t>(importance)),
                                 0);
}

/// A provider whose load hands out a fixed list.
class FixedProvider final : public POIProvider {
public:
    explicit FixedProvider(std::vector<std::shared_ptr<POI>> list) : list_(std::move(list)) {}
    void loadPois(const WorldMeters&, float) override {
        pois = list_;
        ++loads;
    }
    void collectCharset(const LatLng&, const CharsetSink&) override {}
    std::string regionCodes() const override { return {}; }
    int loads = 0;

private:
    std::vector<std::shared_ptr<POI>> list_;
};

/// Loads the provider's POIs around a place with the observer at the origin,
/// hands over the range once the load reset it (as the elevation data do),
/// and steps the manager until it has nothing left to do.
inline void settleAtOrigin(POIManager& manager, const std::shared_ptr<POIProvider>& provider,
                           int32_t range = 312474) {
    manager.loadAround(LatLng(47.0, 9.5));
    manager.setObserver(PointF(0, 0), range, 0.0f);
    for (int pass = 0; pass < 2; ++pass) {
        for (int round = 0; round < 100 && manager.hasPendingRequest(); ++round)
            manager.step(provider);
        manager.updateObserver(PointF(0, 0), range, 0.0f);
    }
    for (int round = 0; round < 100 && manager.hasPendingRequest(); ++round)
        manager.step(provider);
}

/// The one log capture of the tests.
using LogCapture = ::LogCapture;

}  // namespace poitest
