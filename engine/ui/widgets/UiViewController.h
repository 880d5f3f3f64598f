#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/PointF.h"
#include "ui/widgets/UiView.h"
#include "ui/widgets/WidgetGraphics.h"

class BackgroundTexture;
class UiDialog;

/// The root of one screen's widget tree: it owns the top-level views, keeps
/// the stack of presented dialogs, routes the touches the bridge forwards
/// (began, moved, ended, left, hover, scroll, and whether a widget lies under
/// a point), turns short touches no widget took into taps, updates every view
/// once per frame, drops views that asked to disappear once faded out, and
/// runs the draw passes in a fixed order. The screens' panorama views derive
/// from it. UI thread only.
///
/// Every call into a view runs on a shared pointer copy, so a listener may
/// remove any view, its own included, from inside its callback.
class UiViewController {
public:
    /// Seconds since an arbitrary start; the tap test measures with it.
    using Clock = std::function<double()>;

    /// A touch no longer than this (seconds) and shorter than `kTapPoints`
    /// (points) is a tap.
    static constexpr double kTapSeconds = 0.2;
    static constexpr float kTapPoints = 10.0f;

    explicit UiViewController(WidgetGraphics* graphics);
    virtual ~UiViewController();
    UiViewController(const UiViewController&) = delete;
    UiViewController& operator=(const UiViewController&) = delete;

    virtual void init();
    /// The screen places its own widgets.
    virtual void layout() = 0;
    virtual void update(double seconds);
    /// State 1 closes every dialog whose close mode is `OutsideTapOrState`.
    virtual void setState(int state);
    virtual void draw(void* pass, std::shared_ptr<BackgroundTexture> background);
    /// True as soon as one top-level view reports dirty, or one that faded
    /// out was let go since the last draw.
    virtual bool isAnimating() const;

    void addView(std::shared_ptr<UiView> view);
    /// Removes the view from the top-level and draw lists (not from the dialogs).
    void removeView(const std::shared_ptr<UiView>& view);
    void addDialog(std::shared_ptr<UiView> dialog);
    /// Lays the dialog out, stacks it (depths 0.9, 0.8, … oldest first) and
    /// fades it in from alpha 0.01.
    void presentDialog(std::shared_ptr<UiDialog> dialog, float fadeSeconds);
    void hideDialogs(float seconds);
    /// The last presented dialog still shown (not fading out): the one the
    /// keyboard answers; empty when none.
    std::shared_ptr<UiDialog> frontDialog() const;
    /// The screen's own `layout`, then `layout` on every top-level view.
    void layoutViews();
    void invalidateGlyphs();
    void resetViews();
    /// The top-level view of that name, else the first top-level view's child
    /// of that name; empty when none.
    std::shared_ptr<UiView> findView(const std::string& name) const;

    // Touch entry points; true when a widget consumed the event. A press
    // and its release that both carry their event's own time (seconds, one
    // time base) are told a tap by those times: the clock reads when each
    // is handled, and a slow frame between them would make a click a hold.
    bool touchBegan(PointF point, std::optional<double> eventSeconds = std::nullopt);
    bool touchMoved(PointF point);
    bool touchEnded(PointF point, std::optional<double> eventSeconds = std::nullopt);
    bool touchLeave(PointF point);
    bool mouseMoved(PointF point);
    /// Always false: the wheel goes to the listeners only.
    bool scrollWheel(PointF position, float delta);
    bool pointInView(PointF point) const;

    /// Replaces the clock of the tap test (tests and replays).
    void setClock(Clock clock) { clock_ = std::move(clock); }
    bool isInitialised() const noexcept { return initialised; }

    const std::vector<std::shared_ptr<UiView>>& allViews() const noexcept { return views; }
    const std::vector<std::shared_ptr<UiView>>& drawnViews() const noexcept { return drawList; }
    const std::vector<std::shared_ptr<UiView>>& dialogStack() const noexcept { return dialogs; }
    const std::shared_ptr<UiView>& touchCapture() const noexcept { return capturedView; }

    ListenerList<PointF> touchBeganListeners;
    ListenerList<PointF> touchMovedListeners;
    ListenerList<PointF> touchEndedListeners;
    ListenerList<PointF> touchLeaveListeners;
    /// Screen controllers register on it; the root raises nothing on it.
    ListenerList<std::pair<PointF, PointF>> pointPairListeners;
    /// (delta, position) of each wheel step.
    ListenerList<std::pair<float, PointF>> scrollWheelListeners;
    ListenerList<PointF> tapListeners;

protected:
    /// Runs the passes over one list of views (see `draw`).
    void drawPasses(void* pass, const std::shared_ptr<BackgroundTexture>& background,
                    const std::vector<std::shared_ptr<UiView>>& list);

    std::shared_ptr<UiView> capturedView;
    WidgetGraphics* graphicsContext;
    PointF touchDownPoint;
    bool initialised = false;
    std::vector<std::shared_ptr<UiView>> views;
    std::vector<std::shared_ptr<UiView>> drawList;
    std::vector<std::shared_ptr<UiView>> dialogs;

private:
    Clock clock_;
    double touchDownTime_ = 0;
    std::optional<double> touchDownEventTime_;
    /// The views one pass list holds, kept between frames for their capacity.
    std::vector<std::shared_ptr<UiView>> passList_;
    /// A view left since the last draw: the picture still shows it.
    bool removedSinceDraw_ = false;
};
