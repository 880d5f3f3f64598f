#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Display;
class LocalCoordsTile;
class Renderer;

/// The panorama renderer's short texts for the developer dialog, the demo
/// overlay and the controllers' debug line, and its log lines, as functions
/// of the values they show.

/// Screen factor of the tile detail: clamp(⌊width ÷ density⌋, 540, 800) ×
/// 3.8 ÷ 256, from the screen's metrics.
float tileDetailFactor(const Display& screen) noexcept;

/// "vc:" and the count, or the count in thousands and "k" above 9999.
std::string vertexCountText(int vertexCount);
/// The renderer's debug text, then ", vc:" and the count in thousands, "k".
std::string panoramaDebugText(const std::string& rendererDebugText, int vertexCount);
/// "f:60, vc:123, t:8.0 42, m:17, 2": rate, vertices, tile detail, visible
/// tiles, map texture tiles, then the quality factor.
std::string tileStatsText(const std::string& fpsText, int vertexCount, float tileDetail,
                          std::size_t visibleTiles, int mapTextureTiles, float qualityFactor);
/// "vc:123, t:8.0 m:42": vertices, tile detail, visible tiles.
std::string tileStatsShortText(int vertexCount, float tileDetail, std::size_t visibleTiles);

/// The CPU line of the developer dialog: the process load, sampled every
/// 20th call, and the frame statistics without the rate.
class CpuLoadText {
public:
    /// `sampler` gives the process CPU usage in per cent, -1 when unknown.
    explicit CpuLoadText(std::function<float()> sampler);
    CpuLoadText();

    /// "cpu:37, cpu:1.20ms gpu:3.40ms"; a known load also marks the renderer
    /// for a redraw (so the value keeps updating), without more frames.
    std::string text(Renderer& renderer);

    int samples() const noexcept { return samples_; }
    float lastValue() const noexcept { return lastValue_; }

private:
    std::function<float()> sampler_;
    int samples_ = 0;
    float lastValue_ = 0.0f;
};

/// One debug line per visible tile ("z,x,y"), from the highest zoom down,
/// then by row and column, each descending.
void logVisibleTiles(const std::vector<std::shared_ptr<LocalCoordsTile>>& tiles);
/// The info line "vertices count:" with the count in thousands and "k".
void logVertexCount(int vertexCount);

/// "Perspective" for 0, "Cylindrical" for 1, null otherwise.
const char* projectionName(int value) noexcept;
