// Whether the photo screen shows its photo complete: the desktop window
// reports it as it reports a complete live view, so that tests wait for a
// labelled photo instead of sleeping.

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/SnapshotController.h"
#include "core/MainApp.h"

bool MainController_Bridge::renderer_photoReady() {
    const auto main = _mainCtrl();
    const auto snapshot = bridge::snapshotScreen(*main);
    return snapshot && main->activeController().get() == snapshot.get() &&
           snapshot->elevationComplete() && snapshot->shadowsComplete() &&
           snapshot->renderState() != ScreenController::Flying;
}
