#pragma once

// What the elevation loader tests on real SRTM data share: the source posts
// read independently of the tile tools, the places they load, and a recorder
// of the loader's events.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/BuildTree.h"
#include "core/LatLng.h"
#include "core/LocalPlaneTables.h"
#include "core/WorldMeters.h"
#include "data/RectDataSet.h"
#include "render/DemLoaderApp.h"
#include "testsupport/WaitUntil.h"

namespace demtest {

/// The shared data folder, or empty when it is missing.
inline std::string sharedData() {
    const std::filesystem::path dir = std::filesystem::path(buildtree::sharedDir()) / "data";
    return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

/// Posts of an .hgt file, read here independently of the tile tools.
struct Hgt {
    Hgt(const std::string& path, int southLat, int westLng) : south(southLat), west(westLng) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    int post(int row, int column) const {
        row = std::clamp(row, 0, 1200);
        column = std::clamp(column, 0, 1200);
        const std::size_t i = (static_cast<std::size_t>(row) * 1201 + column) * 2;
        return static_cast<int16_t>((bytes[i] << 8) | bytes[i + 1]);
    }
    double bilinear(const LatLng& p) const {
        const double r = (south + 1 - p.latitude) * 1200;
        const double c = (p.longitude - west) * 1200;
        const int r0 = static_cast<int>(std::floor(r));
        const int c0 = static_cast<int>(std::floor(c));
        const double fr = r - r0;
        const double fc = c - c0;
        const double a = post(r0, c0) + fc * (post(r0, c0 + 1) - post(r0, c0));
        const double b = post(r0 + 1, c0) + fc * (post(r0 + 1, c0 + 1) - post(r0 + 1, c0));
        return a + fr * (b - a);
    }
    std::vector<uint8_t> bytes;
    int south;
    int west;
};

struct Place {
    const char* name;
    LatLng viewpoint;
    const char* file;
    int south;
    int west;
    LatLng summit;
    int summitPost;  // highest post near the summit
};

inline const Place kPlaces[] = {
    {"Brandnertal", LatLng(47.1000, 9.7400), "N47E009.hgt", 47, 9, LatLng(47.0533, 9.7075), 2937},
    {"Gorak Shep", LatLng(27.9806, 86.8289), "N27E086.hgt", 27, 86, LatLng(27.98806, 86.92528),
     8840},
};

/// Local (south, east) offset of a position from the grid centre.
inline PointF localOffset(const RectDataSet& set, const LatLng& p) {
    const WorldMeters a = latLngToMeters(p);
    const WorldMeters o = latLngToMeters(set.location);
    return tableProjectedToLocal(set.tables(), WorldMeters(a.y - o.y, a.x - o.x));
}

/// Records the loader's events in order. Its limits grow with the test time
/// scale, as a loaded machine needs.
struct Events {
    static std::chrono::milliseconds scaled(std::chrono::milliseconds timeout) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(timeout * testTimeScale());
    }
    void attach(DemLoader& loader) {
        loader.demChangedHandlers().add([this](int zoom) { push(zoom); });
        loader.shadowsChangedHandlers().add([this](AziAlt) { push(1000); });
        loader.errorHandlers().add([this](std::exception_ptr) { push(-99); });
    }
    void push(int value) {
        {
            std::lock_guard lock(mutex);
            list.push_back(value);
        }
        changed.notify_all();
    }
    /// Waits until the list ends with the value (or times out).
    bool waitFor(int value, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, scaled(timeout),
                                [&] { return !list.empty() && list.back() == value; });
    }
    /// Waits until the load started last (its -1) has reported its shadows
    /// (1000). A cancelled load that still finished may report 1000 before
    /// the next load starts; that one does not count.
    bool waitForLastPass(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, scaled(timeout), [&] {
            const auto start = std::find(list.rbegin(), list.rend(), -1);
            return start != list.rend() && start != list.rbegin() && list.back() == 1000;
        });
    }
    /// Waits until some load has started (a -1 since the last take): its
    /// pass then builds the loading strategy, whatever comes after.
    bool waitForStart(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(
            lock, scaled(timeout), [&] { return std::find(list.begin(), list.end(), -1) != list.end(); });
    }
    std::vector<int> take() {
        std::lock_guard lock(mutex);
        return std::exchange(list, {});
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> list;
};

}  // namespace demtest
