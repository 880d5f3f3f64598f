// Whether the live screen shows its viewpoint complete, and where its peak
// labels are: the desktop window reports both when it is ready, so that
// scripts and tests wait for the engine instead of sleeping.

#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/AppComponents.h"
#include "controllers/FirstStartupController.h"
#include "controllers/LiveController.h"
#include "controllers/ScreenController.h"
#include "core/Display.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "poi/POI.h"
#include "render/MapTexture.h"
#include "render/PanoramaRenderer.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/views/BaseView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSheet.h"
#include "ui/widgets/UiViewGroup.h"

namespace {

void collectButtons(const std::shared_ptr<UiView>& view, std::vector<BridgeButton>& out) {
    if (!view || !view->isVisible())
        return;
    // A dialog holds views of every kind: only buttons are reported, by
    // their text, or an icon's by its name ("format_16_9").
    if (const auto* button = dynamic_cast<const UiButton*>(view.get())) {
        const std::string& label = button->text.empty() ? button->name : button->text;
        if (!label.empty()) {
            const RectF& f = button->frame;
            out.push_back({label, f.left(), f.top(), f.size().width, f.size().height});
        }
    }
    // Only groups have children to descend into.
    if (const auto* group = dynamic_cast<const UiViewGroup*>(view.get()))
        for (const auto& child : group->children)
            collectButtons(child, out);
}

/// The screen's own named buttons, the compass (a held press on it opens
/// the hidden words' prompt) and its sheets, at any depth of its groups.
void collectControls(const std::shared_ptr<UiView>& view, std::vector<BridgeButton>& out) {
    if (!view || !view->isVisible())
        return;
    const bool sheet = dynamic_cast<const UiSheet*>(view.get()) != nullptr;
    const bool pressed = dynamic_cast<const UiButton*>(view.get()) ||
                         dynamic_cast<const UiCompassWidget*>(view.get());
    if (!view->name.empty() && (sheet || pressed)) {
        const RectF& f = view->frame;
        out.push_back({view->name, f.left(), f.top(), f.size().width, f.size().height});
    }
    if (sheet)
        return;  // its own buttons belong to it
    if (const auto* group = dynamic_cast<const UiViewGroup*>(view.get()))
        for (const auto& child : group->children)
            collectControls(child, out);
}

}  // namespace

bool MainController_Bridge::renderer_viewReady() {
    const auto main = _mainCtrl();
    auto* live = components_->live;
    return live && components_->activeScreen() == live && live->elevationComplete() &&
           live->shadowsComplete() && live->labelsComplete() &&
           live->renderState() != ScreenController::Flying;
}

bool MainController_Bridge::renderer_awaitsData() {
    const auto main = _mainCtrl();
    auto* live = components_->live;
    if (!live || components_->activeScreen() != live)
        return false;
    if (const auto* first = components_->firstStartup; first && first->isActive())
        return false;
    return !live->journeyTarget() && !live->pendingViewpoint();
}

std::string MainController_Bridge::renderer_noLabelsReason() {
    const auto main = _mainCtrl();
    auto* live = components_->live;
    if (!live || components_->activeScreen() != live || live->pendingViewpoint())
        return {};
    const std::string key = live->noLabelsReason();
    if (key.empty() || !renderer_visiblePeakLabels().empty())
        return {};
    return localizedString(key);
}

std::vector<BridgePeakLabel> MainController_Bridge::renderer_visiblePeakLabels() {
    std::vector<BridgePeakLabel> labels;
    const auto main = _mainCtrl();
    auto* screen = components_->activeScreen();
    BaseView* tree = screen ? screen->screenView() : nullptr;
    if (!tree || !tree->poiManager() || !tree->peakLabels())
        return labels;
    const Display& display = screenDisplay();
    LabelMetrics m = LabelMetrics::current();
    m.width = static_cast<float>(display.width);
    m.height = static_cast<float>(display.height);
    const UiVisiblePeakLabels& peaks = tree->poiManager()->peakLabels();
    for (const auto& [poi, entry] : peaks.activeMap()) {
        if (!poi || poi->isHidden() || entry->alpha <= 0.0f || entry->y >= peaks.bandEdge())
            continue;
        // A little way up the name's diagonal from where its first glyph
        // starts (points are vertical first).
        const PointF origin = tree->peakLabels()->nameOrigin(entry->x, false, m);
        const float along = 0.5f * m.lineHeight();
        labels.push_back({poi->name(), origin.second + along, origin.first - along});
    }
    return labels;
}

std::vector<BridgeButton> MainController_Bridge::renderer_visibleButtons() {
    std::vector<BridgeButton> buttons;
    const auto main = _mainCtrl();
    auto* screen = components_->activeScreen();
    BaseView* tree = screen ? screen->screenView() : nullptr;
    if (!tree)
        return buttons;
    for (const auto& dialog : tree->dialogStack())
        collectButtons(dialog, buttons);
    return buttons;
}

std::vector<BridgeButton> MainController_Bridge::renderer_visibleControls() {
    std::vector<BridgeButton> controls;
    const auto main = _mainCtrl();
    auto* screen = components_->activeScreen();
    BaseView* tree = screen ? screen->screenView() : nullptr;
    if (!tree)
        return controls;
    for (const auto& view : tree->allViews())
        collectControls(view, controls);
    return controls;
}

std::optional<BridgeButton> MainController_Bridge::renderer_visibleMessage() {
    const auto main = _mainCtrl();
    auto* screen = components_->activeScreen();
    BaseView* tree = screen ? screen->screenView() : nullptr;
    const auto& label = tree ? tree->hintLabel : nullptr;
    // Half faded in at least: a message hidden as it came is not seen.
    if (!label || !label->isVisible() || label->alpha < 0.5f || label->text.empty())
        return std::nullopt;
    const RectF& f = label->frame;
    return BridgeButton{label->text, f.left(), f.top(), f.size().width, f.size().height};
}

std::optional<BridgeButton> MainController_Bridge::renderer_visibleViewpointLabel() {
    const auto main = _mainCtrl();
    auto* screen = components_->activeScreen();
    BaseView* tree = screen ? screen->screenView() : nullptr;
    const auto& label = tree ? tree->viewpointLabel : nullptr;
    if (!label || !label->isVisible() || label->alpha < 0.5f || label->text.empty() ||
        screen->renderState() == ScreenController::Paused)
        return std::nullopt;
    const RectF& f = label->frame;
    return BridgeButton{label->text, f.left(), f.top(), f.size().width, f.size().height};
}

bool MainController_Bridge::renderer_pictureSettled() {
    const auto main = _mainCtrl();
    auto* screen = components_->activeScreen();
    if (!screen)
        return true;
    PanoramaRenderer& renderer = screen->panorama();
    if (renderer.redrawRequested() || renderer.framesToRender() > 0 ||
        renderer.overlayRedrawRequested() || renderer.revealAnimation().isActive() ||
        renderer.viewAnimationsRunning() || screen->renderState() == ScreenController::Flying)
        return false;
    // Before a viewpoint is shown the tree is not drawn: its changes wait.
    if (BaseView* tree = screen->screenView();
        tree && renderer.activeState() != 0 && tree->isAnimating())
        return false;
    // A viewpoint on its way fills in as its data arrives; without one
    // (the first start) nothing is coming.
    auto* live = screen == components_->live ? components_->live : nullptr;
    if (live && (live->journeyTarget() || live->pendingViewpoint()) &&
        !(live->elevationComplete() && live->shadowsComplete() && live->labelsComplete()))
        return false;
    return !components_->mapTextures->loading();
}

void MainController_Bridge::renderer_redrawOverlay() {
    const auto main = _mainCtrl();
    if (auto* screen = components_->activeScreen())
        screen->panorama().requestOverlayRedraw();
}
