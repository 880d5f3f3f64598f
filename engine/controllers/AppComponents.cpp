/*
 * Finds the download controller, the graphics context and the front screen among the component
 * pointers.
 */
#include "controllers/AppComponents.h"

#include <stdexcept>

#include "controllers/LiveController.h"
#include "controllers/SnapshotController.h"
#include "core/MainApp.h"

DownloadController* AppComponents::downloads() const {
    if (app)
        app->ensureDownloadController();
    // Read after the call above, which may only now have had the controller made.
    return downloadController;
}

GraphicsContext& AppComponents::requireGraphics() const {
    if (!graphics)
        throw std::invalid_argument("the application's components lack the graphics context");
    return *graphics;
}

ScreenController* AppComponents::activeScreen() const {
    if (!app)
        return nullptr;
    const BaseController* active = app->activeController().get();
    // Without the null test, no active controller would equal a screen not yet made.
    if (live && active == live)
        return live;
    if (snapshot && active == snapshot)
        return snapshot;
    return nullptr;
}
