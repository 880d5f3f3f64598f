#pragma once

#include <memory>
#include <string>

#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiViewGroup.h"

class AstroManager;

/// The rise and set texts of the sun and the moon for the viewpoint sheet.
struct AstroRiseSetTexts {
    std::string sun;
    std::string moon;

    /// The texts the astronomy manager formats from its current results.
    static AstroRiseSetTexts of(const AstroManager& astro);
};

/// One passive row of the sun-and-moon section: a small tinted "sun" or
/// "moon" icon, then the text. A row without text draws nothing.
class UiAstroLabel : public UiLabel {
public:
    enum Body { Sun = 0, Moon = 1 };

    UiAstroLabel(PointF position, Anchor anchor, SizeF size, std::string name, Body body);

    bool hitTest(PointF point) const override;
    /// Lays the text out in the room right of the icon slot; again whenever
    /// the icon's width changed.
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    Body body() const noexcept { return body_; }
    /// Icon width plus text width of the last drawn text (0 before any).
    float contentWidth() const noexcept { return contentWidth_; }
    float iconWidth() const noexcept { return iconWidth_; }

private:
    float textFontSize() const;

    Body body_;
    float iconWidth_ = 0;
    float contentWidth_ = 0;
    float laidOutIconWidth_ = 0;
    GlyphRunStamp runStamp_;
};

/// The sun row and the moon row, one above the other on narrow sheets or side
/// by side (the moon after the sun's text) on wide ones. Takes no touches.
class UiAstroLabels : public UiViewGroup {
public:
    UiAstroLabels(PointF position, Anchor anchor, SizeF size, std::string name);

    void layout() override;
    bool hitTest(PointF point) const override;
    /// Stacks the rows or puts them side by side; the group's height becomes
    /// one or two row heights.
    virtual void setTwoRows(bool twoRows);

    bool twoRows() const noexcept { return twoRows_; }
    std::shared_ptr<UiAstroLabel> sunRow() const { return sunRow_; }
    std::shared_ptr<UiAstroLabel> moonRow() const { return moonRow_; }

    /// The row height in pixels: 24, 28 or 32 points by the label-size setting.
    static float rowHeight();

private:
    bool twoRows_ = false;
    std::shared_ptr<UiAstroLabel> sunRow_;
    std::shared_ptr<UiAstroLabel> moonRow_;
};
