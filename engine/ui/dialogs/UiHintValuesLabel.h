#pragma once

#include <string>

#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/UiAnimation.h"
#include "ui/widgets/UiView.h"

/// The pop-up pill with one or two centred lines (a caption and a value, or
/// one instruction) that fades in, stays for a given time and fades out by
/// itself. It takes no touches.
class UiHintValuesLabel : public UiView {
public:
    static constexpr float kFadeOutSeconds = 0.4f;

    UiHintValuesLabel(PointF position, Anchor anchor, SizeF size, std::string name);

    // The plain fade-in of every view stays beside the one with texts.
    using UiView::show;

    /// Fades in over `fadeInSeconds`, holds `holdSeconds` once fully shown,
    /// then fades out over 0.4 s with the cosine ease. A show while a text is
    /// on screen keeps it and starts the hold again.
    void show(const std::string& first, const std::string& second, float holdSeconds,
              float fadeInSeconds);
    void hide(float seconds) override;
    void invalidateGlyphs() override;
    void layout() override;
    bool hitTest(PointF point) const override;
    void update(double seconds) override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    /// Called with true when a fade-out completes. Subscribed by the hint
    /// timeline tests only: the pop-up controller replaces a hint at once
    /// and needs no word of its end.
    ObserverList<bool>& finished() noexcept { return fadeOut_.finished(); }
    bool waitingForFadeIn() const noexcept { return waitingForFadeIn_; }
    float maxTextWidth() const noexcept { return maxTextWidth_; }
    const std::string& firstText() const noexcept { return firstText_; }
    const std::string& secondText() const noexcept { return secondText_; }

private:
    UiAnimation fadeOut_{"hintvalues"};
    bool waitingForFadeIn_ = false;
    float maxTextWidth_ = 0;
    std::string firstText_, secondText_;
    GlyphRun firstGlyphs_, secondGlyphs_;
    /// The atlas upload the runs point into: a new upload frees its table.
    GlyphRunStamp runStamp_;
};
