/*
 * Draws the terrain as silhouette polylines taken from the loader's lines model, sector by sector.
 * A frame sets up view 0, turns azimuth and field of view into a range of sectors, submits the
 * sectors' fills and then their lines, and returns the number of points drawn. Each polyline goes
 * through one shared shader program, which copies the points into the frame's transient vertex
 * memory and joins them with a fixed index buffer. With nothing to draw yet, the view is only
 * cleared.
 */
#include "render/SilhouetteTerrainRenderer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/AziSector.h"
#include "core/ScreenViews.h"
#include "ui/texture/BgfxUtils.h"
#include "render/PanoramaCamera.h"
#include "render/SilhouetteLoader.h"
#include "s_renderShaders.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kColumns = 16384;
// The circle's 16384 columns make 32 sectors of 512, and the modulo 32 in the drawing relies on
// that quotient.
constexpr int kSectorColumns = 512;
constexpr uint64_t kFillState =
    gfx::STATE_WRITE_RGB | gfx::STATE_WRITE_A | gfx::STATE_WRITE_Z | gfx::STATE_MSAA;
constexpr uint64_t kLineState = kFillState | gfx::STATE_BLEND_ALPHA;

}  // namespace

SilhouetteShaderProgram::SilhouetteShaderProgram()
    : program_(loadProgram(s_renderShaders, "silhouette_vtx", "silhouette_frg")),
      sizeWidth_(gfx::createUniform("u_display_size_linewidth", gfx::UniformType::Vec4)),
      colour_(gfx::createUniform("u_color", gfx::UniformType::Vec4)) {
    layout_.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Normal, 2, gfx::AttribType::Float)
        .end();
    indices_.reserve(kMaxIndices);
    // Each step of two points adds one quad of two triangles over i to i + 3. The 2048 steps give
    // exactly kMaxIndices, and the highest vertex used is 4097.
    for (uint16_t i = 0; i <= 4094; i += 2)
        for (uint16_t k : {uint16_t(i + 1), i, uint16_t(i + 3), uint16_t(i + 2), uint16_t(i + 3), i})
            indices_.push_back(k);
    // makeRef passes a pointer to the indices and not a copy, which is why they live in a member
    // that must stay unchanged.
    indexBuffer_ = gfx::createIndexBuffer(
        gfx::makeRef(indices_.data(), static_cast<uint32_t>(indices_.size() * sizeof(uint16_t))));
}

SilhouetteShaderProgram::~SilhouetteShaderProgram() {
    // Once gfx has shut down, its handles can no longer be destroyed.
    if (!gfx::isInitialized())
        return;
    if (gfx::isValid(program_))
        gfx::destroy(program_);
    gfx::destroy(sizeWidth_);
    gfx::destroy(colour_);
    gfx::destroy(indexBuffer_);
}

// n points in pairs form n / 2 - 1 quads of six indices, which is 3n - 6: 4 points give 6 and 10
// give 24. The cap is reached at 4098 points; a longer line is drawn only up to there.
uint32_t SilhouetteShaderProgram::indexCount(uint32_t points) {
    if (points < 4)
        return 0;
    return std::min(3 * points - 6, kMaxIndices);
}

uint32_t SilhouetteShaderProgram::draw(gfx::ViewId view, const std::array<float, 4>& colour,
                                       Vec2f displaySize, uint64_t state,
                                       const SilhouetteLinesModel::Line& line,
                                       float lineWidth) const {
    const auto n = static_cast<uint32_t>(line.size());
    const uint32_t indices = indexCount(n);
    if (indices == 0)
        return 0;
    // One vertex per point is all the strip reads.
    gfx::TransientVertexBuffer tvb;
    gfx::allocTransientVertexBuffer(&tvb, n, layout_);
    if (tvb.size == 0)
        return 0;
    // This is a raw copy, so SilhouettePoint must match the vertex layout: five floats, three for
    // position and two for normal.
    std::memcpy(tvb.data, line.data(), n * sizeof(SilhouetteLinesModel::SilhouettePoint));
    gfx::setUniform(colour_, colour.data());
    const float size[4] = {displaySize.x, displaySize.y, lineWidth, 1.0f};
    gfx::setUniform(sizeWidth_, size);
    gfx::setVertexBuffer(0, &tvb, 0, n);
    gfx::setIndexBuffer(indexBuffer_, 0, indices);
    gfx::setState(state);
    gfx::submit(view, program_, 0, gfx::DISCARD_ALL);
    return n;
}

SilhouetteTerrainRenderer::SilhouetteTerrainRenderer()
    : program_(std::make_shared<SilhouetteShaderProgram>()) {}

void SilhouetteTerrainRenderer::setSilhouetteLoader(std::shared_ptr<SilhouetteLoader> loader) {
    loader_ = std::move(loader);
}

// The left edge is snapped to a multiple of a step derived from the display width, then converted
// to columns. For azimuth 0, a field of view of 1 radian, width 1200 and scale 1, k is 200, the
// start column is about -1304 and wraps to 15080, and the width is 2607 columns, giving sectors 29
// to 34.
std::pair<int, int> SilhouetteTerrainRenderer::visibleSectors(float azimuth, float fov,
                                                              float displayWidth,
                                                              float displayScale) {
    int k = static_cast<int>(std::ceil(displayWidth / displayScale / 6.0f));
    if (k % 2 != 0)
        ++k;
    k = std::clamp(k, 32, 244);
    const double step = 2.0 * fov / k;
    double a = azimuth - fov / 2.0;
    a -= std::fmod(a, step);
    int start = static_cast<int>(std::floor(a * kColumns / kTwoPi)) % kColumns;
    // The remainder of a negative column is negative in C++, so views left of azimuth 0 are moved
    // into 0..16383.
    if (start < 0)
        start += kColumns;
    const int width = static_cast<int>(std::floor(fov * kColumns / kTwoPi));
    return {start / kSectorColumns, (start + width) / kSectorColumns};
}

float SilhouetteTerrainRenderer::widthFactor(float fov) {
    const double degrees = fov * 180.0 / std::numbers::pi;
    return static_cast<float>(std::min(5.0 / degrees + 0.8, 1.5));
}

uint32_t SilhouetteTerrainRenderer::draw(const PanoramaCamera& camera, const TerrainFrame& frame) {
    gfx::setViewClear(0, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0xff0000ff, 1.0f, 0);
    const Matrix4 proj = camera.projectionMatrix(frame.verticalFieldOfView, 10.0f, 317474.5625f);
    const Vec3f eye{0.0f, camera.eyePosition().y, 0.0f};
    const Matrix4 view = camera.viewMatrix(eye, frame.azimuth, frame.altitude);
    gfx::setViewTransform(0, view.data(), proj.data());
    SilhouetteLinesModel* lines = loader_ ? loader_->lines() : nullptr;
    // These checks take no step mutex, so the frame does not wait here for the worker. touch makes
    // the view run, and so clear, without a draw call.
    if (!loader_ || loader_->isDirty() || !loader_->hasAnyResult() || !lines) {
        gfx::touch(0);
        return 0;
    }
    const float fov = frame.horizontalFieldOfView;
    const float scale = currentDisplay().scale;
    const float azimuth = frame.azimuth + frame.imageAzimuthOffset;
    const auto [first, last] = visibleSectors(azimuth, fov, frame.displaySize.x, scale);
    if (first > last)
        return 0;
    const float h = 1.8f * scale;
    uint32_t points = 0;
    // s passes 31 when the view crosses azimuth 0, and the modulo brings it back: 32 to 34 become
    // 0 to 2. Fills have their own loop so that all of them are submitted before the first blended
    // line.
    for (int s = first; s <= last; ++s) {
        const int sector = s % 32;
        lines->linesForSector(sector);
        if (auto fill = lines->fillForSector(sector))
            points += program_->draw(0, {1, 1, 1, 1}, frame.displaySize, kFillState, *fill, h);
    }
    // Lines spanning less than 2 percent of the view are dropped, about 52 columns at 1 radian.
    const double minSpan = fov * 0.02 * kColumns / kTwoPi;
    const float f = widthFactor(fov);
    const AziSector visible = AziSector::fromCentreWidth(azimuth, fov);
    for (int s = first; s <= last; ++s) {
        const auto sectorLines = lines->linesForSector(s % 32);
        if (!sectorLines || sectorLines->empty())
            continue;
        const std::array<float, 4> colour{0.1f, 1.0f, 1.0f, 1.0f};
        for (std::size_t i = 0; i < sectorLines->size(); ++i) {
            const auto& line = *(*sectorLines)[i];
            // The first line of a sector skips the span and visibility tests and has a fixed width
            // factor.
            if (i == 0) {
                points += program_->draw(0, colour, frame.displaySize, kLineState, line, 1.4f * h);
                continue;
            }
            if (line.size() < 2)
                continue;
            const float firstColumn = line.front().column;
            // A line crossing azimuth 0 ends at a smaller column than it starts: 16300 to 100
            // gives -16200, corrected to 184.
            double span = line.back().column - firstColumn;
            if (span < 0)
                span += kColumns;
            if (span < minSpan)
                continue;
            const AziSector extent(static_cast<int32_t>(firstColumn), static_cast<int32_t>(span));
            // A sector may reach well beyond the view's edges, so each line is tested on its own.
            if (!AziSector::intersects(extent, visible))
                continue;
            points += program_->draw(0, colour, frame.displaySize, kLineState, line, f * h);
        }
    }
    // This only logs; every line has already been submitted.
    if (points > 62000)
        spdlog::debug("too many line segments");
    return points;
}
