#pragma once

// Helpers of the tests that run on the real elevation data of ../shared/data:
// where it is, a plain bilinear grid read written for the tests, and a local
// elevation container built from the SRTM files with the project's tile kit.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/LatLng.h"
#include "data/RectDataSet.h"
#include "data/RectDemData.h"
#include "data/TileInfo.h"
#include "render/DemLoaderApp.h"
#include "tilekit/ContentTree.h"
#include "tilekit/Hgt.h"

namespace realterrain {

/// ../shared/data, or empty when it is absent.
inline std::string sharedData() {
    const std::filesystem::path dir = std::filesystem::path(buildtree::sharedDir()) / "data";
    return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

/// Plain bilinear read of a grid at (south, east) metres; NaN (no terrain:
/// every comparison with it fails) where one of the four samples is void,
/// outside the elevation data. A void sample is the stored value 0.
inline double gridElevation(const RectDemData& g, double south, double east) {
    const double u = south / g.cellSize, v = east / g.cellSize;
    const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
    auto stored = [&](int r, int c) {
        return g.samples[static_cast<std::size_t>(std::clamp(r, -1024, 1023) + 1024) * 2048 +
                         static_cast<std::size_t>(std::clamp(c, -1024, 1023) + 1024)];
    };
    if (stored(i, j) == 0 || stored(i, j + 1) == 0 || stored(i + 1, j) == 0 ||
        stored(i + 1, j + 1) == 0)
        return std::nan("");
    auto at = [&](int r, int c) {
        return g.elevationAt(std::clamp(r, -1024, 1023), std::clamp(c, -1024, 1023));
    };
    const double fu = u - i, fv = v - j;
    const double a = at(i, j) + fv * (at(i, j + 1) - at(i, j));
    const double b = at(i + 1, j) + fv * (at(i + 1, j + 1) - at(i + 1, j));
    return a + fu * (b - a);
}

/// Points the application directories at a fresh folder below the build
/// tree and writes its elevation container: zooms 8-11 of the Rätikon's and
/// the Khumbu's SRTM files, 0.7° around each, read from the posts as asked.
inline void writeDemContainer(
    const std::string& shared, const std::string& name,
    tilekit::DemInterpolation interpolation = tilekit::DemInterpolation::Bilinear) {
    const std::string app = buildtree::binaryDir() + "/test-scratch/render/" + name;
    std::filesystem::remove_all(app);
    std::filesystem::create_directories(app + "/ovtiles");
    AppPaths::set(app, app + "/docs", app + "/cache");
    tilekit::DemSource source;
    source.add(shared + "/dem/N47E009.hgt");
    source.add(shared + "/dem/N27E086.hgt");
    tilekit::TileBlobs tiles;
    for (const LatLngBounds& box :
         {LatLngBounds(8.8, 46.8, 10.2, 48.2), LatLngBounds(85.8, 26.8, 87.2, 28.2)}) {
        auto some = tilekit::buildDemTiles(source, 8, 11, box, 1, interpolation);
        tiles.insert(some.begin(), some.end());
    }
    tilekit::writeContainer(TileInfo::Dem, tiles, TileInfo::containerPath(TileInfo::Dem));
}

/// The four grids around a viewpoint from the current elevation container,
/// or null when they do not load within two minutes.
inline std::shared_ptr<RectDataSet> loadGrids(const LatLng& viewpoint) {
    auto data = std::make_shared<RectDataSet>();
    DemLoaderApp::Sources sources;
    sources.data = data;
    sources.dataFormat = [] { return 1; };
    std::mutex m;
    std::condition_variable cv;
    int loaded = 0;
    DemLoaderApp loader(sources);
    loader.demChangedHandlers().add([&](int zoom) {
        std::lock_guard lock(m);
        loaded += zoom >= 8 ? 1 : 0;
        cv.notify_all();
    });
    loader.loadData(viewpoint);
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return loaded >= 4; }))
        return nullptr;
    return data;
}

/// Median of a set of signed errors and the shares below and above zero.
struct Spread {
    int count = 0;
    double median = 0, below = 0, above = 0;
};

inline Spread spread(std::vector<double> v) {
    Spread s;
    s.count = static_cast<int>(v.size());
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const auto n = static_cast<double>(v.size());
    s.median = v[v.size() / 2];
    s.below =
        static_cast<double>(std::count_if(v.begin(), v.end(), [](double e) { return e < 0; })) / n;
    s.above =
        static_cast<double>(std::count_if(v.begin(), v.end(), [](double e) { return e > 0; })) / n;
    return s;
}

}  // namespace realterrain
