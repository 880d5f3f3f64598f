#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/VectorTypes.h"
#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/UiView.h"

class LocalCoordsTile;
class PanoramaCamera;

/// A developer overlay: a small top-down line map, north up, of what the
/// panorama renderer works with (the extents of the elevation grids around
/// the observer, the ground footprint of the view and the outlines of the
/// terrain tiles in use) and one line of text with the tile count and the
/// camera state. It takes no touches.
class UiCameraView : public UiView {
public:
    using TileList = std::vector<std::shared_ptr<LocalCoordsTile>>;

    /// Local-plane metres that map to 120 points.
    static constexpr float kMetresPer120Points = 312474.56f;
    /// The bgfx view of the lines.
    static constexpr std::uint16_t kLineView = 20;

    UiCameraView(PointF position, Anchor anchor, SizeF size, std::string name);

    void invalidateGlyphs() override;
    bool hitTest(PointF point) const override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;
    void drawLines(LineRenderer& renderer, void* pass) override;

    /// One frame of the renderer: the view's footprint and the tiles in use,
    /// both (east, south) metres on the local plane.
    void update(const PanoramaCamera& camera, const std::vector<Vec2f>& footprint,
                const TileList& tiles);
    using UiView::update;

    const std::string& text() const noexcept { return text_; }
    const GlyphRun& glyphRun() const noexcept { return run_; }
    /// The pixel (vertical, horizontal) of a local-plane point.
    PointF toScreen(Vec2f eastSouth) const;
    /// Half the side of a zoom's elevation grid (2048 cells), metres.
    static double gridHalfSide(int zoom);
    /// The segments drawn by the line pass, in clip space, in pairs: four
    /// squares, then the footprint, then the tiles.
    std::vector<std::array<float, 3>> gridAndFootprintSegments() const;
    std::vector<std::array<float, 3>> tileSegments() const;

private:
    void addPolygon(std::vector<std::array<float, 3>>& out, const std::vector<Vec2f>& points) const;
    float fontSize() const;

    std::vector<Vec2f> footprint_;
    TileList tiles_;
    std::string text_;
    GlyphRun run_;
    /// The atlas upload `run_` points into: a new upload frees its table.
    GlyphRunStamp runStamp_;
};
