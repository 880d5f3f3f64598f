#include "HeadlessLiveEvents.h"

#include <spdlog/spdlog.h>

#include <cstdio>

#include "HeadlessOverlays.h"
#include "astro/AstroManager.h"
#include "astro/JulianDate.h"
#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "gfx/gfx.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "render/panorama/LivePanoramaRenderer.h"

namespace {

LiveController* liveOf(MainApp& app) {
    return dynamic_cast<LiveController*>(app.liveController().get());
}

std::string rest(const std::vector<std::string>& words, std::size_t index) {
    std::string text;
    for (std::size_t i = index; i < words.size(); ++i)
        text += (i > index ? " " : "") + words[i];
    return text;
}

void setting(const std::vector<std::string>& w) {
    if (w.size() < 3 || (w[2] != "on" && w[2] != "off")) {
        spdlog::warn("headless: setting needs a name and on or off");
        return;
    }
    const bool on = w[2] == "on";
    if (w[1] == "sun")
        EngineSettings::showSun.set(on);
    else if (w[1] == "moon")
        EngineSettings::showMoon.set(on);
    else if (w[1] == "grid")
        EngineSettings::showCoordinateGrid.set(on);
    else
        spdlog::warn("headless: unknown setting {}", w[1]);
}

void date(MainApp& app, const std::vector<std::string>& w) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char end = 0;
    auto* astro = dynamic_cast<AstroManager*>(app.astroManager());
    if (w.size() < 2 ||
        std::sscanf(w[1].c_str(), "%d-%d-%dT%d:%d%c", &y, &mo, &d, &h, &mi, &end) != 5 ||
        !astro) {
        spdlog::warn("headless: date needs YYYY-MM-DDTHH:MM");
        return;
    }
    JulianDate when;
    when.set(y, mo, d, h, mi, 0, true);
    astro->setUseNow(false);
    astro->setJulianDay(when.julianDay());
}

void showMe(MainApp& app, const std::string& name) {
    auto* live = liveOf(app);
    auto* pois = dynamic_cast<POIManager*>(app.poiManager());
    if (!live || !pois)
        return;
    std::int64_t id = -1;
    {
        std::lock_guard lock(pois->labelsMutex());
        for (const auto& poi : pois->peakLabels())
            if (poi && poi->name() == name)
                id = poi->id();
    }
    if (id < 0)
        spdlog::warn("headless: no peak {} to show", name);
    live->showMe(id);
}

void picture(MainApp& app, const std::string& path) {
    auto* live = liveOf(app);
    if (!live)
        return;
    // The shell loads the widgets' sprites; a picture of them needs them.
    loadWidgetAtlases(app, currentDisplay().density);
    live->panorama().requestRedraw();
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, path.c_str());
    spdlog::info("headless: picture {} at the end of this frame", path);
}

}  // namespace

bool runLiveEvent(MainApp& app, const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    if (verb == "setting")
        setting(w);
    else if (verb == "date")
        date(app, w);
    else if (verb == "showme")
        showMe(app, rest(w, 1));
    else if (verb == "png" && w.size() > 1)
        picture(app, rest(w, 1));
    else
        return false;
    return true;
}

bool handleCameraStopCommand(MainApp& app, const std::string& command) {
    if (command != "camera stop")
        return false;
    if (auto* camera = dynamic_cast<CameraControllerApp*>(app.cameraController()))
        camera->onCapturingStopped();
    return true;
}

bool liveScreenReady(MainApp& app) {
    auto* live = liveOf(app);
    if (!live || live->renderState() == ScreenController::Flying || !live->elevationComplete() ||
        !live->shadowsComplete() || !live->labelsComplete())
        return false;
    const auto* astro = dynamic_cast<AstroManager*>(app.astroManager());
    return !astro || (astro->resultsReady() && astro->sunPath().count() > 1);
}
