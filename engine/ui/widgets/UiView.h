#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/PointF.h"
#include "core/RectF.h"
#include "ui/data/Color.h"
#include "ui/widgets/UiAnimation.h"

class ImageRenderer;
class LabelTexture;
class LineRenderer;
class PointRenderer;
class PrimitiveRenderer;
class TextRenderer;
class Texture2dHintsRenderer;
class Texture2dRenderer;

/// The base of every widget of the engine's retained-mode user interface. A
/// view knows where it sits (anchor, offset from the anchored edges, size →
/// `frame`), how opaque it is (alpha with a cosine fade), whether it changed
/// since the last frame, which bgfx views and depth it draws with, and how it
/// reacts to a touch (down, move, up inside or outside, leave, hover, long
/// press after 3 s). It draws nothing itself: the widget tree root calls the
/// eight drawing operations once per frame and subclasses fill the passes
/// they need.
///
/// Points are (vertical, horizontal) pixels of the drawable, sizes (width,
/// height). Views are made with std::make_shared as their concrete class and
/// used on the UI thread only.
class UiView : public std::enable_shared_from_this<UiView> {
public:
    /// Which screen edges the position is measured from. Any value above 8
    /// places the top-left corner at the position itself.
    enum Anchor : std::uint32_t {
        TopLeft = 0,
        TopCentre = 1,
        TopRight = 2,
        CentreLeft = 3,
        Centre = 4,
        CentreRight = 5,
        BottomLeft = 6,
        BottomCentre = 7,
        BottomRight = 8,
        Absolute = 9,
    };
    /// 0 normal, 1 highlighted (pressed, checked); other values pass through.
    using State = std::int32_t;

    /// What click listeners receive: where the touch ended and how long it was down.
    struct TouchEvent {
        PointF point;
        double holdSeconds = 0;
    };

    /// Seconds a touch must stay down before `onLongPress`.
    static constexpr double kLongPressSeconds = 3.0;

    UiView(PointF position, Anchor anchor, SizeF size, std::string name);
    virtual ~UiView();
    UiView(const UiView&) = delete;
    UiView& operator=(const UiView&) = delete;

    virtual void setState(State state);
    virtual void show(float seconds);
    virtual void hide(float seconds);
    virtual bool isVisible() const;
    virtual void setZIndex(float z);
    virtual void setViewIds(std::uint16_t foreground, std::uint16_t background);
    virtual void invalidateGlyphs();
    virtual void fadeTo(bool force, float alpha, float seconds);
    virtual bool isDirty() const;
    virtual void clearDirty();
    /// Whether the view changes at its next updates without input (a fade
    /// runs): a drawn, clean view may still need frames.
    virtual bool isChanging() const;
    virtual void layout();
    virtual bool touchDown(PointF point);
    virtual bool touchMove(PointF point);
    virtual bool touchUp(PointF point);
    virtual bool touchLeave(PointF point);
    virtual bool hover(PointF point);
    virtual bool queryFlag() const;
    virtual bool hitTest(PointF point) const;
    virtual std::shared_ptr<UiView> findChild(const std::string& name) const;
    virtual void onTouchDown(PointF point);
    virtual void onLongPress();
    virtual void onTouchMove(PointF point);
    virtual void onClick(PointF point, double holdSeconds);
    virtual void onTouchUpOutside(PointF point, double holdSeconds);
    virtual void onHover(PointF point);
    virtual void update(double seconds);
    virtual void reset();
    virtual void prepareText(LabelTexture& labels, void* pass);
    virtual void drawSprites(Texture2dRenderer& renderer, void* pass);
    virtual void drawHintSprites(Texture2dHintsRenderer& renderer, void* pass);
    virtual void drawText(TextRenderer& renderer, void* pass);
    virtual void drawLines(LineRenderer& renderer, void* pass);
    virtual void drawPoints(PointRenderer& renderer, void* pass);
    virtual void drawImages(ImageRenderer& renderer, void* pass);
    virtual void drawPrimitives(PrimitiveRenderer& renderer, void* pass);

    /// `accentColor` in state 1, else `color`, alpha times the view's alpha.
    Color currentColor() const;
    /// The top-left corner (vertical, horizontal) that the anchor, the
    /// position, the frame's size, the display size and its insets give.
    PointF anchoredOrigin() const;
    void setRemoveWhenHidden(bool remove) noexcept { removeWhenHidden_ = remove; }
    bool removeWhenHidden() const noexcept { return removeWhenHidden_; }
    /// Sets the frame's size, keeping its centre (subclasses lay out after).
    void setSize(SizeF size) noexcept { frame = RectF(frame.centre(), size); }
    /// Moves the frame's centre, keeping its size.
    void setCentre(PointF centre) noexcept { frame = RectF(centre, frame.size()); }
    void markDirty() noexcept { dirty = true; }

    /// "tl" 0 … "br" 8, exact and case-sensitive; anything else "cc" (4).
    static Anchor parseAnchor(const std::string& text);
    /// A pixel position given as (horizontal, vertical), note the order, in
    /// clip space of the current display: (2h/W − 1, 1 − 2v/H).
    static std::array<float, 2> toClipSpace(PointF horizontalVertical);

    PointF position;
    Anchor anchor;
    RectF frame;
    bool dirty = false;
    bool pressed = false;
    std::string name;
    float zIndex = 0.5f;
    std::uint16_t foregroundViewId = 17;
    std::uint16_t backgroundViewId = 16;
    float alpha = 1.0f;
    State state = 0;
    const Color* color;
    const Color* accentColor;
    double holdSeconds = 0;
    UiAnimation fade;
    ListenerList<State> stateListeners;

protected:
    /// One frame of a show-then-fade-out: while `waitingForShow`, waits for
    /// alpha 1; then steps `outFade` and takes its linear value as alpha.
    void stepDelayedFadeOut(UiAnimation& outFade, bool& waitingForShow, double seconds);

    /// Expires when this view is destroyed. Callbacks that a view registers
    /// on other objects (its children's listener lists) capture it and do
    /// nothing once it expired; it exists already in the constructor, unlike
    /// weak_from_this.
    std::weak_ptr<const void> lifetime() const noexcept { return lifetime_; }

private:
    std::shared_ptr<const char> lifetime_ = std::make_shared<const char>(0);
    bool removeWhenHidden_ = false;
};

/// A colour with its alpha multiplied by a factor.
inline Color withAlpha(const Color& color, float factor) noexcept {
    return {color.r, color.g, color.b, color.a * factor};
}
