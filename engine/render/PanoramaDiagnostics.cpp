/*
 * Formats renderer figures into short debug strings and log lines. The functions work only from
 * their arguments and keep nothing, and both tile summaries share one vertex count format.
 * CpuLoadText is the exception: it carries a call counter and the last sample between calls, so
 * its output depends on how often it is asked.
 */
#include "render/PanoramaDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/Display.h"
#include "core/EngineSettings.h"
#include "core/ProcessInfo.h"
#include "data/MercatorTile.h"
#include "render/LocalCoordsTile.h"
#include "render/Renderer.h"

float tileDetailFactor(const Display& screen) noexcept {
    // A width of 1080 at density 3 is 360 points, raised to 540, which gives about 8.02; 1440 at
    // density 2 stays at 720 and gives about 10.69.
    const float points = std::floor(static_cast<float>(screen.width) / screen.density);
    return std::clamp(points, 540.0f, 800.0f) * 3.8f / 256.0f;
}

std::string vertexCountText(int vertexCount) {
    if (vertexCount <= 9999) {
        return fmt::format("vc:{}", vertexCount);
    }
    // Integer division cuts rather than rounds: 12999 becomes 12k.
    return fmt::format("vc:{}k", vertexCount / 1000);
}

std::string panoramaDebugText(const std::string& rendererDebugText, int vertexCount) {
    return fmt::format("{}, vc:{}k", rendererDebugText, vertexCount / 1000);
}

std::string tileStatsText(const std::string& fpsText, int vertexCount, float tileDetail,
                          std::size_t visibleTiles, int mapTextureTiles, float qualityFactor) {
    std::ostringstream quality;
    quality << qualityFactor;
    return fmt::format("{0}, {1}, t:{2:.1f} {3}, m:{4}, {5}", fpsText, vertexCountText(vertexCount),
                       tileDetail, visibleTiles, mapTextureTiles, quality.str());
}

std::string tileStatsShortText(int vertexCount, float tileDetail, std::size_t visibleTiles) {
    return fmt::format("{0}, t:{1:.1f} m:{2}", vertexCountText(vertexCount), tileDetail,
                       visibleTiles);
}

CpuLoadText::CpuLoadText(std::function<float()> sampler) : sampler_(std::move(sampler)) {}

CpuLoadText::CpuLoadText() : CpuLoadText(processCpuUsage) {}

std::string CpuLoadText::text(Renderer& renderer) {
    // The counter is read before it grows, so the very first call takes a sample, then the 21st;
    // calls in between repeat the stored value.
    const int n = samples_++;
    if (n % 20 == 0) {
        // An empty function would throw when called, so it counts as an unknown load.
        lastValue_ = sampler_ ? sampler_() : -1.0f;
    }
    std::string text;
    // A load of 0 is left out just like an unknown one, while 0.5 passes and is shown as 0.
    if (lastValue_ > 0.0f) {
        renderer.markRedrawRequested();
        text = fmt::format("cpu:{}, ", static_cast<int>(lastValue_));
    }
    return text + renderer.frameStatistics().text(true);
}

void logVisibleTiles(const std::vector<std::shared_ptr<LocalCoordsTile>>& tiles) {
    std::vector<MercatorTile> sorted;
    sorted.reserve(tiles.size());
    for (const auto& tile : tiles) {
        if (tile) {
            sorted.push_back(tile->tile());
        }
    }
    // The comparison is strict, as std::sort requires. Sorting works on the collected tiles, so
    // the caller's list keeps its order.
    std::sort(sorted.begin(), sorted.end(),
              [](const MercatorTile& a, const MercatorTile& b) { return a > b; });
    for (const MercatorTile& tile : sorted) {
        spdlog::debug("{}", tile.toString(","));
    }
}

void logVertexCount(int vertexCount) {
    spdlog::info("vertices count:{}k", vertexCount / 1000);
}

const char* projectionName(int value) noexcept { return Projection::_to_string(value); }
