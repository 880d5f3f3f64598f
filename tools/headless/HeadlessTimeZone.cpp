/*
 * Starts the graphics context, then tries the build's time-zone data only if the resource folder
 * has none; when that is absent too, the set-up goes on without a message.
 */
#include "HeadlessTimeZone.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "core/MainApp.h"

void initHeadlessGraphics(MainApp& app, const std::string& resourceDir) {
    app.initGraphicsContext(resourceDir);
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(MainApp::timeZoneDataPath(resourceDir), error))
        return;
    const std::string built = MainApp::timeZoneDataPath(std::string(ORVANTA_BINARY_DIR) + "/share");
    if (fs::exists(built, error) && app.loadTimeZoneData(built))
        spdlog::info("headless: time zones from {}", built);
}
