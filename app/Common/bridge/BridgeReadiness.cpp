// Whether the live screen shows its viewpoint complete, and where its peak
// labels are: the desktop window reports both when it is ready, so that
// scripts and tests wait for the engine instead of sleeping.

#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/LiveController.h"
#include "controllers/ScreenController.h"
#include "core/Display.h"
#include "core/ScreenViews.h"
#include "core/MainApp.h"
#include "poi/POI.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/views/BaseView.h"

bool MainController_Bridge::renderer_viewReady() {
    const auto main = _mainCtrl();
    const auto active = main->activeController();
    auto* live = dynamic_cast<LiveController*>(active.get());
    return live && live == main->liveController().get() && live->elevationComplete() &&
           live->shadowsComplete() && live->labelsComplete() &&
           live->renderState() != ScreenController::Flying;
}

std::vector<BridgePeakLabel> MainController_Bridge::renderer_visiblePeakLabels() {
    std::vector<BridgePeakLabel> labels;
    const auto main = _mainCtrl();
    const auto active = main->activeController();
    auto* screen = dynamic_cast<ScreenController*>(active.get());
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
