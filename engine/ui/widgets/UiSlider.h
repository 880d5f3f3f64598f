#pragma once

#include <memory>
#include <string>

#include "core/LruCache.h"
#include "ui/text/LabelGlyph.h"
#include "ui/widgets/DragTracker.h"
#include "ui/widgets/GlyphRuns.h"
#include "ui/widgets/UiSliderMC.h"
#include "ui/widgets/UiViewGroup.h"

class UiButton;

/// The ruler-style value picker: a pill track with a fixed centre marker
/// over which a scale of tick labels scrolls while the user drags it; the
/// value under the marker is the current value. Two arrow buttons step (and
/// repeat while held), a reset button restores the default, and a drag goes
/// on as a decaying fling. What the scale means comes from a `UiSliderMC`.
class UiSlider : public UiViewGroup {
public:
    UiSlider(PointF position, Anchor anchor, SizeF size, std::string name, int vertical);
    ~UiSlider() override;

    void hide(float seconds) override;
    void invalidateGlyphs() override;
    void layout() override;
    void onTouchDown(PointF point) override;
    void onTouchMove(PointF point) override;
    void onClick(PointF point, double holdSeconds) override;
    void onTouchUpOutside(PointF point, double holdSeconds) override;
    void update(double seconds) override;
    /// Drops the model, stops the fling and the hide timer, drops the runs.
    void reset() override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    /// Moves to `p` (clamped to 0..1 unless the model wraps), animated over
    /// `seconds` when positive; with `notify` the model and `valueChanged` hear of it.
    virtual void setPosition(bool notify, double p, float seconds);
    virtual std::string titleText() const;
    virtual std::string valueText() const;

    /// Takes a new model (the same one is ignored) and its position.
    void setModel(std::shared_ptr<UiSliderMC> newModel);
    const std::shared_ptr<UiSliderMC>& currentModel() const noexcept { return model; }
    void stepDown();
    void stepUp();
    void resetToDefault();

    int vertical;
    /// The slider's position on its scale, normally 0..1.
    double sliderPosition = 0.5;
    std::shared_ptr<UiButton> stepDownButton;
    std::shared_ptr<UiButton> stepUpButton;
    std::shared_ptr<UiButton> resetButton;
    ListenerList<double> valueChanged;
    ListenerList<bool> resetDone;
    DragTracker drag;
    std::shared_ptr<UiSliderMC> model;
    /// Inactivity timer (0 → 1 over 1.5 s); the owner starts it.
    UiAnimation hideTimer;
    UiAnimation valueAnimation;
    LruCache<std::string, std::shared_ptr<GlyphRun>> labelCache{64};
    GlyphRun bulletRun, openBracketRun, closeBracketRun;

private:
    float alongTrack(PointF point) const;
    const GlyphRun& tickRun(const LabelTexture& labels, const std::string& text);

    GlyphRunStamp runStamp_;
};
