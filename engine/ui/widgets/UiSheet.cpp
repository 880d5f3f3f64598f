/*
 * Implements a panel that slides up from the bottom edge of the screen, rests partly or fully open
 * and can be dragged, tapped or pulled shut. Its position comes from slide, the visible fraction
 * of its height: update() steps it, and layoutContent() turns it into a centre and places title,
 * buttons and sections. During a drag the finger sets the centre directly, and settle() converts
 * it back to a fraction at the end. layout() recomputes the size, so it must run after sections or
 * screen change. UiSheetSection is a one-line text with its own cached glyph run.
 */
#include "ui/widgets/UiSheet.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/data/LayoutMetrics.h"
#include "ui/data/ThemePalette.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr float kSlideSeconds = 0.3f;
constexpr std::uint16_t kButtonViewId = 21;

float buttonSize() { return layoutMetrics().layoutScale; }
float buttonPadding() { return layoutMetrics().buttonPadding; }

// A steady clock, so a change of the system time cannot distort the tap timing.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

float sectionFontSize() { return widgets::fontSizeSetting() == 2 ? 14.0f : 12.0f; }

}  // namespace

// ---- section -------------------------------------------------------------------------------

UiSheetSection::UiSheetSection(PointF position, Anchor anchor, SizeF size, std::string name,
                               std::string text)
    : UiView(position, anchor, size, std::move(name)), text(std::move(text)) {
    color = &themePalette().foregroundMuted;
}

void UiSheetSection::invalidateGlyphs() {
    if (glyphRun.empty())
        return;
    glyphRun.clear();
    dirty = true;
}

void UiSheetSection::layout() {
    UiView::layout();
    glyphRun.clear();
}

bool UiSheetSection::hitTest(PointF) const { return false; }

void UiSheetSection::setText(const std::string& newText) {
    if (newText == text)
        return;
    text = newText;
    glyphRun.clear();
    dirty = true;
}

void UiSheetSection::prepareText(LabelTexture& labels, void*) {
    if (text.empty() || (!glyphRun.empty() && runStamp_ == GlyphRunStamp::of(labels)))
        return;
    const float s = widgets::textScale();
    labels.glyphsForTextElided(text, frame.size().width * s, glyphRun, sectionFontSize() * s);
    runStamp_ = GlyphRunStamp::of(labels);
}

void UiSheetSection::drawText(TextRenderer& renderer, void*) {
    if (glyphRun.empty())
        return;
    const PointF c = frame.centre();
    // The text sits a quarter of the height below the section's centre, left-aligned: 6.5 units
    // down in a section 26 high.
    renderer.drawText(foregroundViewId,
                      {c.first + frame.size().height / 4, c.second - frame.size().width / 2},
                      glyphRun, 0, withAlpha(*color, alpha), Color(1, 1, 1, 0), false,
                      sectionFontSize() * widgets::textScale(), zIndex);
}

// ---- sheet ---------------------------------------------------------------------------------

UiSheet::UiSheet(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiViewGroup(position, anchor, size, std::move(name)), clock_(steadySeconds) {
    const float s = widgets::density(), b = buttonSize();
    title_ = std::make_shared<UiLabel>(PointF{0, 0}, Centre, SizeF{0, widgets::bodyFontSize() * s},
                                       "sheettitle", 3, 0);
    const auto makeButton = [b](const char* buttonName) {
        auto button = std::make_shared<UiButton>(PointF{0, 0}, Centre, SizeF{b, b}, buttonName,
                                                 false, 0.0f);
        button->setViewIds(kButtonViewId, kButtonViewId);
        button->setZIndex(0.4f);
        return button;
    };
    button1_ = makeButton("sheet_button1");
    button2_ = makeButton("sheet_button2");
    addChild(title_);
    addChild(button1_);
    addChild(button2_);
    // Starts closed, so the first show() slides up from below the screen edge.
    slide.setEndPoints(0, 0);
}

UiSheet::~UiSheet() = default;

std::pair<float, float> UiSheet::sheetRowHeight() {
    static constexpr float kRows[] = {24, 26, 28};
    const float s = widgets::density();
    return {s * kRows[std::clamp(widgets::fontSizeSetting(), 0, 2)], s};
}

bool UiSheet::isNarrowScreen() { return widgets::screenWidth() < 560 * widgets::density(); }

float UiSheet::sheetWidth() const {
    const float w = widgets::screenWidth();
    if (isNarrowScreen())
        return w;
    // Leaves room on both sides for a button with padding: at density 1, with a button of 48 and a
    // padding of 8, a screen 700 wide gives 700 - 128 = 572, and one 800 wide reaches the cap of
    // 600.
    return std::min(600 * widgets::density(), w - 2 * (buttonSize() + 2 * buttonPadding()));
}

float UiSheet::titleWidth() const {
    const float b = buttonSize(), p = buttonPadding();
    if (isNarrowScreen())
        return sheetWidth() - b - 5 * p;
    const int visible = int(button1_->isVisible()) + int(button2_->isVisible());
    return sheetWidth() - float(visible) * b - 6 * p;
}

float UiSheet::collapsedHeight() const {
    const float b = buttonSize(), p = buttonPadding();
    // Just tall enough for the button rows: two stacked rows with three paddings on a narrow
    // screen, one row with two otherwise.
    return widgets::display().insetBottom + (isNarrowScreen() ? 2 * b + 3 * p : b + 2 * p);
}

float UiSheet::fullHeight() const {
    float sum = 0;
    for (const auto& section : sections)
        sum += section->frame.size().height;
    const float full = 2 * buttonPadding() + sheetRowHeight().first + sum +
                       widgets::display().insetBottom;
    // The lower bound keeps peekFraction() at 1 or below, even with no sections.
    return std::max(full, collapsedHeight());
}

float UiSheet::peekFraction() const { return collapsedHeight() / fullHeight(); }

std::shared_ptr<UiSheetSection> UiSheet::addTextSection(const std::string& text) {
    auto section = std::make_shared<UiSheetSection>(
        PointF{0, 0}, BottomCentre, SizeF{sheetWidth(), 26 * widgets::density()}, "", text);
    addSection(section);
    return section;
}

void UiSheet::addSection(std::shared_ptr<UiView> section) {
    addChild(section);
    sections.push_back(std::move(section));
}

void UiSheet::slideTo(float target) { slide.start(slide.value(), target, kSlideSeconds, 0.0f); }

void UiSheet::animateOpen() { slideTo(1.0f); }

void UiSheet::animateToPeek() { slideTo(peekFraction()); }

void UiSheet::show(float seconds) {
    // Set before layout(), which could otherwise see a change of arrangement and start a slide to
    // peek.
    narrow = isNarrowScreen();
    layout();
    UiViewGroup::show(seconds);
    slideTo(expanded ? 1.0f : peekFraction());
}

void UiSheet::hide(float seconds) {
    layout();
    UiViewGroup::hide(seconds);
    // The sheet still counts as visible until this slide brings the fraction to 0.
    slideTo(0.0f);
}

bool UiSheet::isVisible() const { return visibleFraction() > 0.0f; }

// Passes on fixed values whatever the caller asks, so showing and hiding are done by the slide and
// not by a fade.
void UiSheet::fadeTo(bool, float, float) { UiViewGroup::fadeTo(false, 1.0f, 0.0f); }

void UiSheet::layout() {
    UiViewGroup::layout();
    title_->setBold(widgets::fontSizeSetting() == 2);
    setSize({sheetWidth(), fullHeight()});
    const bool nowNarrow = isNarrowScreen();
    if (nowNarrow != narrow) {
        narrow = nowNarrow;
        // A sheet that is closed or closing stays so; an open one goes to peek, since the peek
        // height depends on how the buttons are arranged.
        if (slide.to() > 0.0f)
            animateToPeek();
    }
    layoutContent(true);
}

void UiSheet::layoutContent(bool fromSlide) {
    const float b = buttonSize(), p = buttonPadding();
    const float height = frame.size().height, width = frame.size().width;
    // Skipped during a drag, where the centre already follows the finger and slide still holds an
    // older value. On a screen 1000 high, a sheet of 400 has its centre at 1200 for fraction 0,
    // just out of view, and at 800 for fraction 1.
    if (fromSlide)
        setCentre({widgets::screenHeight() + (0.5f - visibleFraction()) * height,
                   widgets::screenWidth() / 2});
    const PointF c = frame.centre();
    const float top = c.first - height / 2;
    const float left = c.second - width / 2, right = c.second + width / 2;
    button1_->setCentre({top + b / 2 + p, right - b / 2 - p});
    if (narrow)
        button2_->setCentre({top + 1.5f * b + 2 * p, right - b / 2 - p});
    else
        button2_->setCentre({top + b / 2 + p, right - 1.5f * b - 2 * p});
    const float tw = titleWidth();
    const float titleHeight = title_->frame.size().height;
    title_->setSize({tw, titleHeight});
    title_->setCentre({top + p + b / 2 - 0.6f * titleHeight, left + 2 * p + tw / 2});
    float running = title_->frame.centre().first + sheetRowHeight().first / 2;
    for (const auto& section : sections) {
        // The running value is the top edge of the next section: from 100, heights 26 and 40 give
        // centres 113 and 146.
        const float h = section->frame.size().height;
        section->frame = RectF({running + h / 2, title_->frame.centre().second}, {tw, h});
        running += h;
    }
}

void UiSheet::onTouchDown(PointF point) {
    lastTouch = point;
    touchStart_ = point;
    touchTime_ = clock_();
}

void UiSheet::onTouchMove(PointF point) {
    const float h = widgets::screenHeight(), height = frame.size().height;
    const float moved = frame.centre().first + (point.first - lastTouch.first);
    // Pulling past the fully open position counts as asking for the open state, though the clamp
    // below stops the sheet there.
    if (moved < h - height / 2)
        expanded = true;
    // At least 8 density units stay on screen; the sheet must be no shorter than that, as
    // std::clamp needs a lower bound not above the upper.
    const float clamped =
        std::clamp(moved, h - height / 2, h + height / 2 - 8 * widgets::density());
    setCentre({clamped, frame.centre().second});
    lastTouch = point;
    layoutContent(false);
    dirty = true;
}

void UiSheet::onClick(PointF point, double) {
    const float dv = point.first - touchStart_.first, dh = point.second - touchStart_.second;
    // A tap ends within 10 density units and 0.2 seconds of where and when it began; other touches
    // count as drags.
    const bool tap = std::sqrt(dv * dv + dh * dh) < 10 * widgets::density() &&
                     clock_() - touchTime_ < 0.2;
    if (!tap) {
        settle();
        return;
    }
    if (visibleFraction() > peekFraction())
        animateToPeek();
    else
        animateOpen();
}

void UiSheet::onTouchUpOutside(PointF, double) { settle(); }

void UiSheet::settle() {
    const float h = widgets::screenHeight(), height = frame.size().height;
    const float c = frame.centre().first;
    // Fully open or fully out of view, the sheet has nowhere to settle and keeps its state.
    if (!(c > h - height / 2 && c < h + height / 2))
        return;
    // Inverse of the centre formula in layoutContent(): screen 1000, sheet 400 and centre 1000
    // give 200 / 400 = 0.5.
    const float f = (h + height / 2 - c) / height;
    expanded = false;
    float target = 0;
    bool closes = false;
    const float full = fullHeight(), collapsed = collapsedHeight();
    if (full != collapsed) {
        // With screen 1000, sheet and full height 400 and collapsed height 100, this limit lies at
        // 950. A centre of 900 (f = 0.75) opens, 1000 (0.5) goes to peek and 1060 (0.35) closes.
        const float peekCentre = h - (height - (full - collapsed)) / 2;
        if (c < peekCentre) {
            expanded = f > 0.65f;
            target = expanded ? 1.0f : peekFraction();
        } else if (f > 0.4f) {
            target = peekFraction();
        } else {
            closes = true;
        }
    } else if (f > 0.65f) {
        target = 1.0f;
    } else {
        closes = true;
    }
    // The slide continues from where the finger left the sheet.
    slide.start(f, target, kSlideSeconds, 0.0f);
    if (closes) {
        // A listener may release the sheet; this reference keeps it until fire() returns.
        // Listeners are told as the closing slide starts, not when it ends.
        const auto keep = weak_from_this().lock();
        closeListeners.fire(true);
    }
}

void UiSheet::update(double seconds) {
    if (slide.step(float(seconds))) {
        layoutContent(true);
        dirty = true;
    }
    UiViewGroup::update(seconds);
}

void UiSheet::drawSprites(Texture2dRenderer& renderer, void* pass) {
    const SpritesTexture& atlas = *renderer.sprites();
    const auto& palette = themePalette();
    const PointF c = frame.centre();
    const SizeF size = frame.size();
    const float z = zIndex, s = widgets::density();
    renderer.setColor(withAlpha(palette.controlBackground, 0.98f * alpha));
    shapes::drawTopRoundedRect(renderer, backgroundViewId, atlas.find("circle40"), c, size, 1.0f,
                               z + 0.03f);
    const Sprite& gauss = atlas.find("circle40gauss");
    renderer.setColor(withAlpha(palette.shadow, alpha));
    // The shadow is drawn larger than the panel by half the blurred sprite's width, so that it
    // shows beyond the edges, and slightly lower.
    shapes::drawTopRoundedShadow(renderer, backgroundViewId, gauss,
                                 {c.first + 0.04f * gauss.height, c.second},
                                 {size.width + gauss.width / 2, size.height + gauss.width / 2},
                                 1.0f, z + 0.04f);
    renderer.setColor(Color(0.75f, 0.75f, 0.75f, 0.95f * alpha));
    shapes::drawPillH(renderer, backgroundViewId, atlas.find("circle8"),
                      {c.first - size.height / 2 + 6 * s, c.second}, false, 26 * s, 1.0f, z + 0.01f);
    UiViewGroup::drawSprites(renderer, pass);
}
