// Touches and gestures into the shown screen's widget tree, two camera
// values, the command queue, and the label atlases that the engine cannot
// rasterise by itself.

#include <spdlog/spdlog.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/BridgeMatrices.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/AppComponents.h"
#include "controllers/LiveController.h"
#include "controllers/SnapshotController.h"
#include "core/AppPaths.h"
#include "core/MainApp.h"
#include "core/PointF.h"
#include "os/linux/GlyphDrawer.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/UiDialog.h"

namespace {

/// Called by the glyph drawer when an atlas is drawn; the redraw calls
/// install their continuation here.
std::mutex slotMutex;
// There is one slot for both label redraws, so installing a continuation replaces the one before
// it. Access goes through slotMutex.
std::function<void()> onLabelTextureDrawn;

void installLabelCallback(std::function<void()> callback) {
    std::lock_guard lock(slotMutex);
    onLabelTextureDrawn = std::move(callback);
}

void runLabelCallback() {
    std::function<void()> callback;
    {
        std::lock_guard lock(slotMutex);
        // The callback is copied under the lock and called after its release. A continuation may
        // thus install a new callback without blocking on a mutex its own thread holds, and a long
        // redraw does not keep other threads from the slot.
        callback = onLabelTextureDrawn;
    }
    if (callback)
        callback();
}

/// One rasteriser for the process: opening the font faces is costly.
GlyphDrawer& glyphDrawer() {
    // A function-local static is built at the first call, and the language guarantees that this
    // happens once even if several threads arrive together.
    static GlyphDrawer drawer;
    return drawer;
}

// Numbers the debug images of labelTexture_debugfilename; atomic, so two threads cannot draw the
// same number.
std::atomic<int> debugFileCounter{0};

}  // namespace

bool MainController_Bridge::renderer_view_pointInView(BridgePoint point) {
    // The shared pointer keeps the engine root alive until the method returns. The handlers below
    // hold it for the same reason while they work with the raw view pointer.
    const auto main = _mainCtrl();
    BaseView* view = bridge::activeView(*main);
    return view && view->pointInView(bridge::enginePoint(point));
}

// The event time is optional and is passed on as it came, so the view can tell a missing time from
// a time of zero.
void MainController_Bridge::renderer_view_handleTouchBegin(BridgePoint point,
                                                           std::optional<double> eventSeconds) {
    const auto main = _mainCtrl();
    if (BaseView* view = bridge::activeView(*main))
        view->touchBegan(bridge::enginePoint(point), eventSeconds);
}

void MainController_Bridge::renderer_view_handleTouchMoved(BridgePoint point) {
    const auto main = _mainCtrl();
    if (BaseView* view = bridge::activeView(*main))
        view->touchMoved(bridge::enginePoint(point));
}

void MainController_Bridge::renderer_view_handleTouchEnded(BridgePoint point,
                                                           std::optional<double> eventSeconds) {
    const auto main = _mainCtrl();
    if (BaseView* view = bridge::activeView(*main))
        view->touchEnded(bridge::enginePoint(point), eventSeconds);
}

void MainController_Bridge::renderer_view_handleTouchLeave(BridgePoint point) {
    const auto main = _mainCtrl();
    if (BaseView* view = bridge::activeView(*main))
        view->touchLeave(bridge::enginePoint(point));
}

void MainController_Bridge::renderer_view_handleMouseMoved(BridgePoint point) {
    const auto main = _mainCtrl();
    if (BaseView* view = bridge::activeView(*main))
        view->mouseMoved(bridge::enginePoint(point));
}

// The parameters don't arrive in the order of the view's arguments: `deltaZ` and `a` form the
// point and `deltaY` is passed after it. A call with (120, -1, 300) reaches the view as the point
// {300, 120} and the value -1. The point is built directly and doesn't go through enginePoint as
// touches do.
void MainController_Bridge::handleScrollWheel(double a, double deltaY, double deltaZ) {
    const auto main = _mainCtrl();
    if (BaseView* view = bridge::activeView(*main))
        view->scrollWheel(PointF{static_cast<float>(deltaZ), static_cast<float>(a)},
                          static_cast<float>(deltaY));
}

// Goes to the screen controller, not to its widget tree as touches do; the same holds for the two
// camera movements below.
void MainController_Bridge::pinchZoom(double scale, double animationduration) {
    const auto main = _mainCtrl();
    if (const auto screen = bridge::activeScreen(*main))
        screen->pinchZoom(static_cast<float>(scale), static_cast<float>(animationduration));
}

void MainController_Bridge::moveViewDirectionByPixel(double deltaX, double deltaY) {
    const auto main = _mainCtrl();
    if (const auto screen = bridge::activeScreen(*main))
        screen->moveViewDirectionByPixel(static_cast<float>(deltaX), static_cast<float>(deltaY));
}

void MainController_Bridge::rotateView(double angle) {
    const auto main = _mainCtrl();
    if (const auto screen = bridge::activeScreen(*main))
        screen->rotateView(static_cast<float>(angle));
}

void MainController_Bridge::uicontroller_closeAll() {
    const auto main = _mainCtrl();
    const auto screen = bridge::activeScreen(*main);
    if (!screen)
        return;
    // The screen's own close of mode 3: pop-ups, selection, sheets, menus
    // and dialogs; the peak sheet's POI goes with its sheet.
    screen->setViewState(3);
    screen->hidePeakSheet();
    // A screen may have no widget tree yet, so the view is tested separately from the screen.
    if (BaseView* view = screen->screenView())
        view->hideDialogs(0.4f);
    // The photo screen has its own closing step, run only when it is the screen shown now;
    // comparing the pointers establishes that.
    if (auto* photo = components_->snapshot; photo && screen.get() == photo)
        photo->closeAll(3);
}

namespace {

/// The dialog the keyboard answers on the active screen; empty when none.
std::shared_ptr<UiDialog> keyboardDialog(const MainApp& main) {
    const auto screen = bridge::activeScreen(main);
    BaseView* view = screen ? screen->screenView() : nullptr;
    return view ? view->frontDialog() : nullptr;
}

}  // namespace

// Answers one step per key press, and the first case that applies ends the method. With a dialog
// over the photo screen, the first press cancels the dialog and the second goes back, provided no
// overlay is open. With an overlay open, or on another screen, everything is closed instead.
void MainController_Bridge::uicontroller_escape() {
    const auto main = _mainCtrl();
    // A dialog is answered, never just hidden: a flow waiting on it would
    // be left with nothing on the screen.
    if (const auto dialog = keyboardDialog(*main)) {
        dialog->pressCancel();
        return;
    }
    if (auto* photo = components_->snapshot;
        photo && components_->activeScreen() == photo && !photo->overlayOpen()) {
        photo->goBack();
        return;
    }
    uicontroller_closeAll();
}

// True means that a dialog was there and reported its default as pressed; otherwise the shell gets
// false.
bool MainController_Bridge::uicontroller_enter() {
    const auto main = _mainCtrl();
    const auto dialog = keyboardDialog(*main);
    return dialog && dialog->pressDefault();
}

// 0.0 stands for "no screen"; renderer_azimut uses the same value, although 0.0 can also be a real
// azimuth there.
double MainController_Bridge::renderer_landscapeFOV() {
    const auto main = _mainCtrl();
    const auto screen = bridge::activeScreen(*main);
    return screen ? static_cast<double>(screen->panorama().camera().fieldOfView()) : 0.0;
}

double MainController_Bridge::renderer_azimut() {
    const auto main = _mainCtrl();
    const auto screen = bridge::activeScreen(*main);
    return screen ? static_cast<double>(screen->panorama().camera().correctedAzimuth()) : 0.0;
}

bool MainController_Bridge::commandQueue_isempty() {
    return _mainCtrl()->commandQueue().isEmpty();
}

std::string MainController_Bridge::commandQueue_dequeue() {
    const auto main = _mainCtrl();
    CommandQueue& queue = main->commandQueue();
    // The queue is tested first, so dequeue() is not called on an empty one. The shell gets an
    // empty string then, and can ask commandQueue_isempty beforehand to tell the cases apart.
    return queue.isEmpty() ? std::string() : queue.dequeue();
}

void MainController_Bridge::labelTexture_draw(double scale, const std::string& debugfilename) {
    const auto main = _mainCtrl();
    // The continuation holds the engine weakly: a slot that outlives the
    // bridge keeps neither it nor the engine alive.
    const std::weak_ptr<MainApp> engine = main;
    // Installed before the drawing starts, because the drawer may report completion at any time
    // after that. The view is looked up when the callback runs, so the glyphs are invalidated on
    // the screen shown at that moment.
    installLabelCallback([engine] {
        const auto root = engine.lock();
        if (!root)
            return;
        if (BaseView* view = bridge::activeView(*root))
            view->invalidateGlyphs();
    });
    GraphicsContext* graphics = components_->graphics;
    const auto atlas = graphics->labelTexture();
    if (!atlas) {
        spdlog::error("bridge: label atlas redraw before the graphics context");
        return;
    }
    // The drawer receives runLabelCallback, not the continuation itself, so the slot is read at
    // the time of completion.
    glyphDrawer().drawLabelTexture(*atlas, graphics->labelGlyphs(), runLabelCallback, debugfilename,
                                   static_cast<float>(scale));
}

void MainController_Bridge::labelHiresTexture_draw(double scale) {
    const auto main = _mainCtrl();
    const auto photo = bridge::snapshotScreen(*main);
    GraphicsContext* graphics = components_->graphics;
    // Tested before the callback is installed: without a photo screen the slot keeps its former
    // continuation.
    if (!photo)
        return;
    const std::weak_ptr<MainApp> engine = main;
    installLabelCallback([engine] {
        const auto root = engine.lock();
        if (!root)
            return;
        // The photo screen is fetched again here, so the continuation does not keep it alive while
        // the atlas is being drawn.
        if (const auto snapshot = bridge::snapshotScreen(*root))
            snapshot->renderHiresSnapshot();
    });
    // The high-resolution atlas is made at the first request and then stays with the graphics
    // context for later redraws.
    if (!graphics->hiresLabelTexture())
        graphics->setHiresLabelTexture(std::make_shared<LabelTexture>());
    glyphDrawer().drawLabelTexture(*graphics->hiresLabelTexture(), photo->hiresGlyphs(),
                                   runLabelCallback, "", static_cast<float>(scale));
}

std::string MainController_Bridge::labelTexture_debugfilename() {
    // fetch_add returns the value before the increment, so the first name ends in /glyphs0.png and
    // the next in /glyphs1.png. The count starts again with each process.
    const int number = debugFileCounter.fetch_add(1);
    return AppPaths::documentDirectory() + "/glyphs" + std::to_string(number) + ".png";
}
