#pragma once

#include <string>

#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/UiView.h"

/// A text: one line shortened to fit, or several lines wrapped to the
/// frame's width, at a font-size family that follows the label-size setting
/// and the display's text scale, optionally on a pill or rounded panel with a
/// shadow. Keeps its laid-out glyph run until the text, the layout or the
/// atlas changes. Labels never take touches.
class UiLabel : public UiView {
public:
    UiLabel(PointF position, Anchor anchor, SizeF size, std::string name, int fontStyle,
            int centred);
    ~UiLabel() override;

    void invalidateGlyphs() override;
    void layout() override;
    /// Always false: touches pass to the views below.
    bool hitTest(PointF point) const override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    /// Assigns a different text, drops the run and marks dirty; an equal text
    /// changes nothing.
    void setText(const std::string& newText);
    void setMultiline(bool on) noexcept { multiline = on; }
    void setShadowed(bool on) noexcept { shadowed = on; }
    void setBold(bool on) noexcept { bold = on; }
    void setFontStyle(int style) noexcept { fontStyle = style; }
    /// (textWidth, textHeight) of the last layout.
    SizeF textSize() const noexcept { return {textWidth, textHeight}; }
    /// The font size in points of `fontStyle` at the current label-size setting.
    float fontSize() const;
    /// f × 1.33 × density × scale pixels.
    float lineHeight() const;

    std::string text;
    float textWidth = 0;
    float textHeight = 0;
    int fontStyle;
    int centred;
    bool bold = false;
    bool multiline = false;
    bool shadowed = false;
    int lineCount = 0;
    const Color* backgroundColor;
    /// 0 none; 2 pill at the sprite's own thickness; other values a pill or
    /// panel fitted to the font size.
    std::uint32_t backgroundMode = 0;
    /// The background's length follows the text; else the frame's width.
    bool fitToText = true;
    GlyphRun glyphRun;

private:
    GlyphRunStamp runStamp_;
};

/// A label that shows a text for a while and then fades out by itself (the
/// panorama's hint toast).
class UiAnimatedLabel : public UiLabel {
public:
    using UiLabel::UiLabel;

    void hide(float seconds) override;
    void update(double seconds) override;

    /// Fades in over `fadeInSeconds`, stays `holdSeconds`, fades out
    /// linearly over 0.4 s.
    void showText(const std::string& text, float holdSeconds, float fadeInSeconds);

    UiAnimation outFade;
    bool waitingForShow = false;
};
