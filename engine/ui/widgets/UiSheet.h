#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/UiViewGroup.h"

class UiButton;
class UiLabel;

/// One line of muted text in a sheet; never takes touches.
class UiSheetSection : public UiView {
public:
    UiSheetSection(PointF position, Anchor anchor, SizeF size, std::string name, std::string text);

    void invalidateGlyphs() override;
    void layout() override;
    bool hitTest(PointF point) const override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    void setText(const std::string& newText);

    std::string text;
    GlyphRun glyphRun;

private:
    GlyphRunStamp runStamp_;
};

/// A panel that slides up from the bottom edge: a title, up to two round
/// buttons in its top-right corner and a column of one-line sections. It
/// rests half open (peek), fully open or hidden; the user drags it between
/// these states or taps it to toggle. Sheets slide, they never fade.
class UiSheet : public UiViewGroup {
public:
    using Clock = std::function<double()>;

    UiSheet(PointF position, Anchor anchor, SizeF size, std::string name);
    ~UiSheet() override;

    /// Slides to the peek state (or fully open when last left expanded).
    void show(float seconds) override;
    void hide(float seconds) override;
    /// The visible fraction is above 0.
    bool isVisible() const override;
    /// Every request becomes full opacity at once.
    void fadeTo(bool force, float alpha, float seconds) override;
    void layout() override;
    void onTouchDown(PointF point) override;
    void onTouchMove(PointF point) override;
    void onClick(PointF point, double holdSeconds) override;
    void onTouchUpOutside(PointF point, double holdSeconds) override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// Places the panel (from the slide when `fromSlide`) and its content.
    virtual void layoutContent(bool fromSlide);
    /// After a drag: slides to fully open, peek or closed by the visible fraction.
    virtual void settle();
    virtual float peekFraction() const;
    virtual float sheetWidth() const;
    virtual float titleWidth() const;
    virtual float collapsedHeight() const;
    virtual float fullHeight() const;

    std::shared_ptr<UiLabel> titleLabel() const { return title_; }
    std::shared_ptr<UiButton> button1() const { return button1_; }
    std::shared_ptr<UiButton> button2() const { return button2_; }
    /// A text row at the bottom of the column.
    std::shared_ptr<UiSheetSection> addTextSection(const std::string& text);
    void addSection(std::shared_ptr<UiView> section);
    ListenerList<bool>& listeners() { return closeListeners; }
    void animateOpen();
    void animateToPeek();
    /// The visible fraction v (0 hidden … 1 fully open).
    float visibleFraction() const { return slide.value(); }
    bool isExpanded() const noexcept { return expanded; }
    /// Replaces the clock of the tap test (tests and replays).
    void setClock(Clock clock) { clock_ = std::move(clock); }

    /// (row height in pixels, density) by the label-size setting.
    static std::pair<float, float> sheetRowHeight();
    static bool isNarrowScreen();

    UiAnimation slide;
    std::vector<std::shared_ptr<UiView>> sections;
    /// Called with true when a drag settles the sheet closed.
    ListenerList<bool> closeListeners;

protected:
    void slideTo(float target);

    std::shared_ptr<UiLabel> title_;
    std::shared_ptr<UiButton> button1_;
    std::shared_ptr<UiButton> button2_;
    bool narrow = false;
    bool expanded = false;
    PointF lastTouch;
    PointF touchStart_;
    double touchTime_ = 0;
    Clock clock_;
};
