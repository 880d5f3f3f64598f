#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/PointF.h"
#include "core/LruCache.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/text/LabelGlyph.h"
#include "ui/widgets/UiView.h"

class LabelTexture;
class LineRenderer;
class POI;
class TextRenderer;
class Texture2dRenderer;
class UiPOIManager;

/// Common base of the two label views: holds the shared POI label manager,
/// redraws when its layout or selection changes, and finds the amenity icon
/// under a touch.
class UiPOIs : public UiView {
public:
    UiPOIs(std::shared_ptr<UiPOIManager> manager, std::string name);

    void invalidateGlyphs() override {}
    bool isDirty() const override { return dirty; }
    void clearDirty() override { dirty = false; }
    /// The POI under the screen point (vertical, horizontal, pixels): here
    /// the nearest amenity icon within 15 points; empty when none.
    virtual std::shared_ptr<POI> labelAt(PointF point, float maxDistance, float width,
                                         float height) const;

    const std::shared_ptr<UiPOIManager>& manager() const noexcept { return manager_; }

protected:
    std::shared_ptr<UiPOIManager> manager_;
};

/// The peak labels: each name written at 45 degrees rising to the right from
/// the band's bottom edge on a pill, the elevation after it in a smaller
/// size, the mark's icon before it, and a leader line down to the summit.
/// Glyph runs and widths are laid out once per POI and atlas generation.
class UiPeakLabels : public UiPOIs {
public:
    static constexpr std::size_t kCacheCapacity = 256;
    using GlyphCache = LruCache<std::shared_ptr<POI>, std::shared_ptr<GlyphRun>>;
    using WidthCache = LruCache<std::shared_ptr<POI>, float>;

    UiPeakLabels(std::shared_ptr<UiPOIManager> manager, std::string name);

    /// The leader lines' view.
    static constexpr uint16_t kLineViewId = 13;

    /// Drops the laid-out texts (the atlas was redrawn).
    void invalidateGlyphs() override;
    bool isDirty() const override;
    void clearDirty() override;
    /// Measures the active labels and hands the widths to their entries.
    void prepareText(LabelTexture& labels, void* pass) override;
    /// The pills (background view) and the marks' icons (foreground view).
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    /// The leader lines from the band down to the summits.
    void drawLines(LineRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;
    /// The label whose diagonal through the touch meets the band nearest
    /// its anchor column, within maxDistance pixels; empty below the band.
    std::shared_ptr<POI> labelAt(PointF point, float maxDistance, float width,
                                 float height) const override;

    /// Where the name's first glyph starts for an entry at device x: the
    /// screen point (vertical, horizontal).
    PointF nameOrigin(float x, bool activeMark, const LabelMetrics& m) const;
    /// The band line's screen row and the entry's anchor column.
    float bandRow(const LabelMetrics& m) const;
    static float anchorColumn(float x, const LabelMetrics& m) noexcept {
        return (x + 1.0f) * m.width / 2.0f;
    }

    /// The label's name and elevation texts.
    static std::string nameText(const POI& poi);
    static std::string elevationText(const POI& poi);
    static bool showsElevation(const POI& poi);

    const GlyphCache& nameGlyphs() const noexcept { return nameGlyphs_; }

private:
    const GlyphRun& glyphs(GlyphCache& cache, const std::shared_ptr<POI>& poi,
                           const std::string& text, const LabelTexture& atlas);
    float measured(WidthCache& cache, const std::shared_ptr<POI>& poi, const GlyphRun& run,
                   float fontSize, const LabelTexture& atlas);

    GlyphCache nameGlyphs_{kCacheCapacity};
    WidthCache nameWidths_{kCacheCapacity};
    GlyphCache elevationGlyphs_{kCacheCapacity};
    WidthCache elevationWidths_{kCacheCapacity};
    uint64_t atlasGeneration_ = 0;
};
