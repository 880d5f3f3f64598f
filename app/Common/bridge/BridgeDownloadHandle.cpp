/*
 * Asks the engine root for its download controller and returns it as the concrete type.
 */
#include "app/Common/bridge/MainController_Bridge.h"

#include "core/MainApp.h"
#include "data/DownloadController.h"

std::shared_ptr<DownloadController> MainController_Bridge::_downloadController() {
    return std::dynamic_pointer_cast<DownloadController>(_mainCtrl()->ensureDownloadController());
}
