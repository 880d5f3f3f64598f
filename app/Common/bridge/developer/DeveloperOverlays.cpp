#include "app/Common/bridge/developer/DeveloperBridge.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <string_view>
#include <thread>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "controllers/AppComponents.h"
#include "controllers/LiveController.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "gfx/gfx.h"
#include "os/linux/GlyphDrawer.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/PanoramaOverlays.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/BgFileReader.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/labels/UiPOIAmenities.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
constexpr int kOverlayFrames = 3;

/// Waits until the astronomy worker has published results for the date and
/// stopped working (at most a few seconds).
void settleAstro(const AstroManager& astro) {
    // The horizon searches run after the path is published: wait for them
    // too (a pass of the worker can take a while against the terrain).
    const auto searched = [](const Ecliptic& path) { return path.rise().valid && path.set().valid; };
    int quiet = 0;
    for (int i = 0; i < 1000 && quiet < 20; ++i) {
        const auto before = astro.passes();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool done = astro.resultsReady() && astro.sunPath().count() > 1 &&
                          searched(astro.sunPath()) && searched(astro.moonPath());
        quiet = done && astro.passes() == before ? quiet + 1 : 0;
    }
    if (quiet >= 20)
        return;
    spdlog::warn("developer: the astronomy results did not settle ({} passes, ready {}, {} path "
                 "points)",
                 astro.passes(), astro.resultsReady(), astro.sunPath().count());
}

/// The sprite atlas (arrows, compass rose, crosshair) and the label glyphs,
/// which nothing else in this driver loads yet.
void loadAtlases(GraphicsContext& graphics, const std::string& atlasDir, float density) {
    if (graphics.spritesTexture() && graphics.spritesTexture()->spriteCount() == 0) {
        const std::string base = SpritesTexture::baseName(density, false);
        BgFileReader reader(atlasDir + "/");
        graphics.loadAtlasTextures(reader, "", base + ".json", base + ".png", "", "");
    }
    if (auto labels = graphics.labelTexture(); labels && labels->generation() == 0)
        GlyphDrawer().drawLabelTexture(*labels, GlyphSet(true), [] {}, "", 24.0f);
}

}  // namespace

namespace {

/// Shows the widgets the options ask for and hides every other control of
/// the live screen's tree; the label layers keep their own alpha.
void applyOverlayOptions(LiveView& view, const DeveloperOverlayOptions& options) {
    const UiView* asked[] = {
        !options.sun ? nullptr : view.sunMoonOverlay.get(),
        options.compass ? view.compass.get() : nullptr,
        options.grid ? view.coordinateGrid.get() : nullptr,
        options.horizon ? view.horizon.get() : nullptr,
        options.binoculars ? view.binoculars.get() : nullptr,
    };
    const UiView* labels[] = {view.peakLabels().get(), view.poiAmenities().get()};
    for (const auto& widget : view.allViews()) {
        if (std::find(std::begin(labels), std::end(labels), widget.get()) != std::end(labels))
            continue;
        const bool shown =
            std::find(std::begin(asked), std::end(asked), widget.get()) != std::end(asked);
        widget->fade.stop();
        widget->fadeTo(true, shown ? 1.0f : 0.0f, 0.0f);
    }
}

LivePanoramaRenderer* liveRenderer(const AppComponents& components) {
    return components.live ? &components.live->livePanorama() : nullptr;
}

}  // namespace

void DeveloperBridge::prepareOverlays(const DeveloperOverlayOptions& options) {
    // Without overlays asked for the tree stays as the controller makes it
    // (the pictures of an event script show its controls); the final
    // picture still hides them.
    if (LivePanoramaRenderer* renderer = liveRenderer(*bridge_.components_);
        renderer && options.any())
        applyOverlayOptions(renderer->view(), options);
    if (!options.sun)
        return;
    // The shell's way: the settings and the astronomy date through the bridge.
    bridge_.settings_showSun(true);
    bridge_.settings_showMoon(true);
    bridge_.astro_date(options.year, options.month, options.day, options.hour, options.minute);
}

void DeveloperBridge::loadWidgetAtlases(float density) {
    const auto main = bridge_._mainCtrl();
    if (const auto live = bridge::liveScreen(*main))
        loadAtlases(static_cast<LivePanoramaRenderer&>(live->panorama()).graphics(), atlasDir_,
                    density);
}

void DeveloperBridge::showOverlays(const DeveloperOverlayOptions& options, float density,
                                   const std::function<void()>& drawFrame) {
    const auto main = bridge_._mainCtrl();
    LivePanoramaRenderer* renderer = liveRenderer(*bridge_.components_);
    if (!renderer)
        return;
    AstroManager* astro = bridge_.components_->astro;
    if (options.sun) {
        // Search rise and set again now that every grid is loaded: a search
        // that ran while grids were still being written saw no terrain.
        const PanoramaCamera& camera = renderer->camera();
        astro->setObserver(camera.position(), camera.terrainElevation(), camera.elevationOffset());
        settleAstro(*astro);
        const auto local = [astro](double julianDay) {
            return formatJulianDateTime(false, julianDay + astro->utcOffset() / 24);
        };
        // Without zone data the offset is 0: the times are UTC and say so.
        spdlog::info("developer: sun at {} UTC: rise {}, set {} ({}); moon rise {}, set {}",
                     options.sunText, local(astro->sunPath().rise().point.julianDay),
                     local(astro->sunPath().set().point.julianDay),
                     astro->localTimesKnown() ? "local" : "UTC",
                     local(astro->moonPath().rise().point.julianDay),
                     local(astro->moonPath().set().point.julianDay));
    }
    // The controls the screen showed on its way stay out of the picture.
    if (options.any())
        loadAtlases(renderer->graphics(), atlasDir_, density);
    LiveView& view = renderer->view();
    applyOverlayOptions(view, options);
    if (options.binoculars && view.binoculars) {
        const Display& display = currentDisplay();
        UiBinoculars& lens = view.binoculars->binoculars;
        lens.setSurface(static_cast<float>(display.width), static_cast<float>(display.height));
        lens.placeAt(overlayProjections(*renderer, std::nullopt, 1).view,
                     static_cast<float>(options.binocularsAzimuth * kRadians),
                     static_cast<float>(options.binocularsAltitude * kRadians));
    }
    if (!options.any()) {
        // Only the controls went away at once: one frame of what lies over
        // the terrain shows that.
        renderer->requestOverlayRedraw();
        drawFrame();
        return;
    }
    // A few whole frames: the overlays take the view in the first, their
    // texts fade in over the next.
    for (int frame = 0; frame < kOverlayFrames; ++frame) {
        renderer->requestRedraw();
        drawFrame();
    }
}

void DeveloperBridge::takePicture(const std::string& path) {
    // The shell loads the widgets' sprites; a picture of them needs them.
    loadWidgetAtlases(currentDisplay().density);
    if (const auto live = bridge::liveScreen(*bridge_._mainCtrl()))
        live->panorama().requestRedraw();
    requestScreenShot(path);
    spdlog::info("developer: picture {} at the end of this frame", path);
}
