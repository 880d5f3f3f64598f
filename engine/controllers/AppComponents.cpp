#include "controllers/AppComponents.h"

#include <stdexcept>

#include "core/MainApp.h"

DownloadController* AppComponents::downloads() const {
    if (app)
        app->ensureDownloadController();
    return downloadController;
}

GraphicsContext& AppComponents::requireGraphics() const {
    if (!graphics)
        throw std::invalid_argument("the application's components lack the graphics context");
    return *graphics;
}
