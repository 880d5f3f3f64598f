/*
 * Runs a screen's top-level views through touch routing, update and drawing. Ordinary views stand
 * in views and drawList, dialogs in views and dialogs, so updates and touches reach both kinds
 * while draw() gives the dialogs passes of their own after the rest. Touches try the newest view
 * first; a press that is taken captures its view for later moves, and one that is not goes to the
 * listeners and may end as a tap. update() drops faded-out views that asked for it, and
 * isAnimating() tells whether another frame is owed.
 */
#include "ui/widgets/UiViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/widgets/UiDialog.h"
#include "ui/widgets/ViewListSnapshot.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

/// The view id the root touches at every pass, so that it is processed even
/// when nothing is submitted to it.
constexpr gfx::ViewId kTouchedView = 14;

template <typename Predicate>
bool eraseWhere(std::vector<std::shared_ptr<UiView>>& list, Predicate predicate) {
    const auto before = list.size();
    std::erase_if(list, predicate);
    return list.size() != before;
}

}  // namespace

UiViewController::UiViewController(WidgetGraphics* graphics)
    : graphicsContext(graphics), clock_(monotonicSeconds) {}

UiViewController::~UiViewController() = default;

void UiViewController::init() { initialised = true; }

void UiViewController::update(double seconds) {
    // The size is read again after every call: a view added during an
    // update is updated in the same frame.
    for (std::size_t i = 0; i < views.size(); ++i) {
        // The copy keeps the view alive if its update removes it, and stays valid when an added
        // view reallocates the vector.
        const auto view = views[i];
        view->update(seconds);
    }
    const auto gone = [](const std::shared_ptr<UiView>& view) {
        return view->removeWhenHidden() && !view->isVisible();
    };
    // A view that faded out in this update is gone before the frame is
    // drawn: that frame, without it, is still owed (removedSinceDraw_).
    if (eraseWhere(views, gone)) {
        eraseWhere(drawList, gone);
        eraseWhere(dialogs, gone);
        removedSinceDraw_ = true;
    }
}

void UiViewController::setState(int state) {
    if (state != 1)
        return;
    const auto stack = dialogs;
    for (const auto& view : stack)
        // A presented view may or may not be a dialog.
        if (auto dialog = std::dynamic_pointer_cast<UiDialog>(view);
            dialog && dialog->closeMode == UiDialog::OutsideTapOrState)
            dialog->close();
}

void UiViewController::draw(void* pass, std::shared_ptr<BackgroundTexture> background) {
    removedSinceDraw_ = false;
    if (!graphicsContext || !graphicsContext->isInitialized())
        return;
    // Ordinary views go through the passes together; then each visible dialog runs the full set
    // alone, so its images are submitted after the text of what lies below it.
    passList_.clear();
    for (const auto& view : drawList)
        if (view->isVisible())
            passList_.push_back(view);
    drawPasses(pass, background, passList_);
    const ViewListSnapshot stack(dialogs);
    for (const auto& dialog : stack) {
        if (!dialog->isVisible())
            continue;
        passList_.assign(1, dialog);
        drawPasses(pass, background, passList_);
    }
    // Emptied but not freed: the capacity stays, while no removed view is kept alive between
    // frames.
    passList_.clear();
}

void UiViewController::drawPasses(void* pass, const std::shared_ptr<BackgroundTexture>& background,
                                  const std::vector<std::shared_ptr<UiView>>& list) {
    const WidgetRenderers r = graphicsContext->widgetRenderers();
    // Leaving here skips clearDirty(), so dirty views stay due for a later frame.
    if (!r.complete())
        return;
    gfx::touch(kTouchedView);
    if (const auto& labels = r.text->labelTexture())
        for (const auto& view : list)
            view->prepareText(*labels, pass);
    for (const auto& view : list)
        view->drawPoints(*r.points, pass);
    for (const auto& view : list)
        view->drawImages(*r.images, pass);
    r.sprites->setBackground(background);
    for (const auto& view : list)
        view->drawSprites(*r.sprites, pass);
    for (const auto& view : list)
        view->drawHintSprites(*r.hintSprites, pass);
    r.lines->setBackground(background, r.depthFrameBuffer);
    for (const auto& view : list)
        view->drawLines(*r.lines, pass);
    for (const auto& view : list)
        view->drawPrimitives(*r.primitives, pass);
    for (const auto& view : list)
        view->drawText(*r.text, pass);
    // Clears the top-level views, not just the list drawn: a hidden view that became dirty would
    // otherwise keep isAnimating() true.
    const ViewListSnapshot all(views);
    for (const auto& view : all)
        view->clearDirty();
}

bool UiViewController::isAnimating() const {
    // A fade is drawn through to its end: a dialog closed by its button
    // would otherwise stay half faded, taking the next click, until the
    // next input drew frames again.
    return removedSinceDraw_ || std::any_of(views.begin(), views.end(), [](const auto& v) {
               return v->isDirty() || v->isChanging();
           });
}

void UiViewController::addView(std::shared_ptr<UiView> view) {
    views.push_back(view);
    drawList.push_back(std::move(view));
}

void UiViewController::removeView(const std::shared_ptr<UiView>& view) {
    // Taken before erasing, because the argument may refer to an element of these very lists.
    const UiView* target = view.get();
    const auto same = [target](const std::shared_ptr<UiView>& v) { return v.get() == target; };
    eraseWhere(views, same);
    eraseWhere(drawList, same);
}

void UiViewController::addDialog(std::shared_ptr<UiView> dialog) {
    views.push_back(dialog);
    // Not added to drawList, or it would be drawn twice.
    dialogs.push_back(std::move(dialog));
}

void UiViewController::presentDialog(std::shared_ptr<UiDialog> dialog, float fadeSeconds) {
    if (!dialog)
        return;
    dialog->layout();
    // Presented again (say while it still fades out): it moves to the top
    // instead of standing in the stack twice.
    const UiView* target = dialog.get();
    const auto same = [target](const std::shared_ptr<UiView>& v) { return v.get() == target; };
    // Leaving views as well lets addDialog() append it last, where touches look first.
    if (eraseWhere(dialogs, same))
        eraseWhere(views, same);
    dialog->setRemoveWhenHidden(false);
    addDialog(dialog);
    // Renumbered for the whole stack, since moving a dialog to the top shifts the others: of
    // three, the oldest gets 0.9 and the newest 0.7.
    double depth = 0.9;
    const auto stack = dialogs;
    for (const auto& entry : stack) {
        entry->setZIndex(float(depth));
        depth -= 0.1;
    }
    // Any alpha above 0 counts as visible in UiView::isVisible(), so the dialog can take part from
    // its first frame.
    dialog->fadeTo(false, 0.01f, 0.0f);
    dialog->show(fadeSeconds);
}

void UiViewController::hideDialogs(float seconds) {
    const auto stack = dialogs;
    for (const auto& dialog : stack)
        dialog->hide(seconds);
}

std::shared_ptr<UiDialog> UiViewController::frontDialog() const {
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (auto dialog = std::dynamic_pointer_cast<UiDialog>(*it); dialog && dialog->isShowing())
            return dialog;
    return nullptr;
}

void UiViewController::layoutViews() {
    layout();
    // Copied after the screen's layout(), so views it adds are laid out too.
    const auto all = views;
    for (const auto& view : all)
        view->layout();
}

void UiViewController::invalidateGlyphs() {
    const auto all = views;
    for (const auto& view : all)
        view->invalidateGlyphs();
}

void UiViewController::resetViews() {
    const auto all = views;
    for (const auto& view : all)
        view->reset();
}

std::shared_ptr<UiView> UiViewController::findView(const std::string& name) const {
    // Each view's children are searched before the next view, so a child of the first view wins
    // over a later top-level view of the same name.
    for (const auto& view : views) {
        if (view->name == name)
            return view;
        if (auto child = view->findChild(name))
            return child;
    }
    return nullptr;
}

bool UiViewController::touchBegan(PointF point, std::optional<double> eventSeconds) {
    // Recorded before routing; if no widget takes the press, touchEnded() measures the tap from
    // these.
    touchDownPoint = point;
    touchDownTime_ = clock_();
    touchDownEventTime_ = eventSeconds;
    const auto all = views;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // hitTest() comes first because UiView::touchDown() checks the frame but not visibility.
        if ((*it)->hitTest(point) && (*it)->touchDown(point)) {
            capturedView = *it;
            return true;
        }
    }
    capturedView.reset();
    touchBeganListeners.fire(point);
    return false;
}

bool UiViewController::touchMoved(PointF point) {
    // The local copy keeps the view alive if its handler ends the capture.
    if (auto view = capturedView)
        return view->touchMove(point);
    touchMovedListeners.fire(point);
    return false;
}

bool UiViewController::touchEnded(PointF point, std::optional<double> eventSeconds) {
    capturedView.reset();
    const auto all = views;
    // The release is offered to the views in turn until one takes it, not just to the captured
    // one; a plain view that was not pressed refuses it.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->touchUp(point))
            return true;
    touchEndedListeners.fire(point);
    const float dv = point.first - touchDownPoint.first;
    const float dh = point.second - touchDownPoint.second;
    // Event times are used only as a pair; mixing one with the clock would subtract unrelated time
    // bases.
    const double held = eventSeconds && touchDownEventTime_ ? *eventSeconds - *touchDownEventTime_
                                                            : clock_() - touchDownTime_;
    // At density 2 the limit is 20 pixels: a move of (9, 12) is 15 and can be a tap, (12, 16) is
    // exactly 20 and cannot.
    if (std::sqrt(dv * dv + dh * dh) < kTapPoints * widgets::density() && held < kTapSeconds)
        tapListeners.fire(point);
    return false;
}

bool UiViewController::touchLeave(PointF point) {
    bool consumed = false;
    if (capturedView) {
        capturedView.reset();
        const auto all = views;
        // The call stands left of ||, so views after a consuming one are still told.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            consumed = (*it)->touchLeave(point) || consumed;
    }
    touchLeaveListeners.fire(point);
    return consumed;
}

bool UiViewController::mouseMoved(PointF point) {
    bool consumed = false;
    const auto all = views;
    // Every view is asked, even once one has consumed the move.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        consumed = (*it)->hover(point) || consumed;
    return consumed;
}

bool UiViewController::scrollWheel(PointF position, float delta) {
    scrollWheelListeners.fire({delta, position});
    return false;
}

bool UiViewController::pointInView(PointF point) const {
    return std::any_of(views.rbegin(), views.rend(),
                       [&](const auto& view) { return view->hitTest(point); });
}
