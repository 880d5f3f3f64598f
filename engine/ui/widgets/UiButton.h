#pragma once

#include <string>

#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/UiView.h"

/// The push button and the base of most interactive widgets: an optional
/// background (a disc or a horizontal pill with a shadow), an optional atlas
/// icon and an optional one-line text. It animates a highlight while pressed
/// and reports a click one frame after a release inside, or a long press
/// after 3 s. Owners set the public fields directly; after changing `text`
/// they call `invalidateGlyphs` (or clear `glyphRun`) and mark it dirty.
class UiButton : public UiView {
public:
    UiButton(PointF position, Anchor anchor, SizeF size, std::string name, bool iconOnly,
             float iconRotation);
    ~UiButton() override;

    void setState(State state) override;
    void invalidateGlyphs() override;
    void layout() override;
    void onTouchDown(PointF point) override;
    void onLongPress() override;
    void onTouchMove(PointF point) override;
    void onClick(PointF point, double holdSeconds) override;
    void onTouchUpOutside(PointF point, double holdSeconds) override;
    void update(double seconds) override;
    /// A running highlight and a click waiting for the next update count too.
    bool isChanging() const override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    /// `blendColor` of the view's colour and accent colour (alphas × view alpha).
    virtual Color foregroundColor() const;
    /// The highlighted colour blended in by the running highlight, else the
    /// colour of the current state; alpha × the view's alpha.
    virtual Color blendColor(const Color& normal, const Color& highlighted) const;
    virtual Color backgroundColor(const Color& normal, const Color& highlighted) const;

    /// Sets `text`, drops the laid-out run and marks dirty when it changed.
    void setText(const std::string& newText);
    /// The highlight's cosine-eased value (0 normal look … 1 highlighted).
    float highlightValue() const { return highlight.isActive() ? highlight.value() : highlight.to(); }

    UiAnimation highlight;
    ListenerList<TouchEvent> clickListeners;
    bool clickPending = false;
    int clickCountdown = 0;
    TouchEvent pendingClick;
    ListenerList<bool> longPressListeners;
    const Color* selectedColor;
    /// 0 icon, 1 text centred, 2 icon then text, 3 text then icon, 4 text
    /// from the left edge; other values draw neither.
    std::uint32_t textPlacement = 0;
    /// 0 disc, 1 horizontal pill.
    std::uint32_t shape = 0;
    /// The disc background and its shadow (small round buttons use "circle40").
    std::string discSprite = "circle80";
    std::string discShadowSprite = "circle80shadow";
    std::string text;
    std::string iconName;
    float textWidth = 0;
    float textHeight = 0;
    float iconWidth = 0;
    int fontStyle = 0;
    bool bold = false;
    GlyphRun glyphRun;
    float iconRotation;
    bool iconOnly;
    bool alternateColors = false;
    bool checked = false;
    bool enabled = true;
    ListenerList<bool> toggleListeners;

protected:
    /// Starts the highlight towards `target` over `seconds` from its value.
    void animateHighlight(float target, float seconds);
    /// True when `glyphRun` was built against the atlas's current upload.
    bool runIsCurrent(const LabelTexture& labels) const;
    void noteRunBuilt(const LabelTexture& labels);

private:
    GlyphRunStamp runStamp_;
};

/// A button whose `checked` flag flips on every click.
class UiToggleButton : public UiButton {
public:
    UiToggleButton(PointF position, Anchor anchor, SizeF size, std::string name, bool iconOnly);

    void setState(State state) override;
    void onTouchDown(PointF point) override;
    void onClick(PointF point, double holdSeconds) override;
    void onTouchUpOutside(PointF point, double holdSeconds) override;
    Color blendColor(const Color& normal, const Color& highlighted) const override;
    Color backgroundColor(const Color& normal, const Color& highlighted) const override;

    /// Only the icon changes colour when highlighted; the background keeps its own.
    bool highlightIconOnly = false;
};

/// A toggle drawn as a box sprite with a text beside it; it never reports
/// clicks, only toggles.
class UiCheckBox : public UiButton {
public:
    UiCheckBox(PointF position, Anchor anchor, SizeF size, std::string name);

    void onClick(PointF point, double holdSeconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;
};
