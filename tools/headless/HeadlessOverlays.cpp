#include "HeadlessOverlays.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <string_view>
#include <thread>

#include "astro/AstroManager.h"
#include "astro/JulianDateFormat.h"
#include "controllers/LiveController.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "gfx/gfx.h"
#include "os/linux/GlyphDrawer.h"
#include "render/LivePanoramaRenderer.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaOverlays.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/BgFileReader.h"
#include "ui/texture/SpritesTexture.h"

const char* const kOverlayUsage =
    "  --sun TIME        draw the sun and moon paths and discs for a UTC time,\n"
    "                    YYYY-MM-DDTHH:MM (the rise and set against the terrain)\n"
    "  --compass         draw the compass\n"
    "  --grid            draw the coordinate grid\n"
    "  --horizon         draw the horizon indicator\n"
    "  --binoculars AZ[,ALT]  open the binoculars lens on a direction (degrees)\n";

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

AstroManager* astroOf(MainApp& app) { return dynamic_cast<AstroManager*>(app.astroManager()); }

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
    spdlog::warn("headless: the astronomy results did not settle ({} passes, ready {}, {} path "
                 "points)",
                 astro.passes(), astro.resultsReady(), astro.sunPath().count());
}

/// The sprite atlas (arrows, compass rose, crosshair) and the label glyphs,
/// which nothing else in this driver loads yet.
void loadAtlases(GraphicsContext& graphics, float density) {
    if (graphics.spritesTexture() && graphics.spritesTexture()->spriteCount() == 0) {
        const std::string base = SpritesTexture::baseName(density, false);
        BgFileReader reader(std::string(ORVANTA_BINARY_DIR) + "/resources/textures/");
        graphics.loadAtlasTextures(reader, "", base + ".json", base + ".png", "", "");
    }
    if (auto labels = graphics.labelTexture(); labels && labels->generation() == 0)
        GlyphDrawer().drawLabelTexture(*labels, GlyphSet(true), [] {}, "", 24.0f);
}

}  // namespace

int parseOverlayOption(int argc, char** argv, int i, HeadlessOverlayOptions& options) {
    const std::string_view name = argv[i];
    if (name == "--compass" || name == "--grid" || name == "--horizon") {
        (name == "--compass" ? options.compass : name == "--grid" ? options.grid : options.horizon) =
            true;
        return 1;
    }
    if (name != "--sun" && name != "--binoculars")
        return 0;
    if (i + 1 >= argc) {
        std::cerr << "orvanta-headless: missing value for " << name << "\n";
        return -1;
    }
    const std::string value = argv[i + 1];
    if (name == "--sun") {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        char end = 0;
        if (std::sscanf(value.c_str(), "%d-%d-%dT%d:%d%c", &y, &mo, &d, &h, &mi, &end) != 5 ||
            mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59) {
            std::cerr << "orvanta-headless: bad value for --sun (YYYY-MM-DDTHH:MM): " << value
                      << "\n";
            return -1;
        }
        JulianDate date;
        date.set(y, mo, d, h, mi, 0, true);
        options.sunTime = value;
        options.julianDay = date.julianDay();
        return 2;
    }
    double azimuth = 0, altitude = 0;
    char end = 0;
    const int n = std::sscanf(value.c_str(), "%lf,%lf%c", &azimuth, &altitude, &end);
    if ((n != 1 && n != 2) || azimuth < 0 || azimuth > 360 || std::fabs(altitude) > 60) {
        std::cerr << "orvanta-headless: bad value for --binoculars (AZ[,ALT] degrees): " << value
                  << "\n";
        return -1;
    }
    options.binoculars = true;
    options.binocularsAzimuth = azimuth;
    options.binocularsAltitude = n == 2 ? altitude : 0;
    return 2;
}

void prepareOverlays(MainApp& app, const HeadlessOverlayOptions& options) {
    if (options.sunTime.empty())
        return;
    EngineSettings::showSun.set(true);
    EngineSettings::showMoon.set(true);
    if (AstroManager* astro = astroOf(app)) {
        astro->setUseNow(false);
        astro->setJulianDay(options.julianDay);
    }
}

void loadWidgetAtlases(MainApp& app, float density) {
    if (auto* live = dynamic_cast<LiveController*>(app.liveController().get()))
        loadAtlases(static_cast<LivePanoramaRenderer&>(live->panorama()).graphics(), density);
}

void drawOverlays(MainApp& app, const HeadlessOverlayOptions& options, int width, int height,
                  float density) {
    auto* live = dynamic_cast<LiveController*>(app.liveController().get());
    if (!live || !options.any())
        return;
    auto& renderer = static_cast<LivePanoramaRenderer&>(live->panorama());
    AstroManager* astro = astroOf(app);
    if (astro && !options.sunTime.empty()) {
        // Search rise and set again now that every grid is loaded: a search
        // that ran while grids were still being written saw no terrain.
        const PanoramaCamera& camera = renderer.camera();
        astro->setObserver(camera.position(), camera.terrainElevation(), camera.elevationOffset());
        settleAstro(*astro);
        spdlog::info("headless: sun at {} UTC: rise {}, set {} (local); moon rise {}, set {}",
                     options.sunTime, formatJulianDateTime(false, astro->sunPath().rise().point.julianDay + astro->utcOffset() / 24),
                     formatJulianDateTime(false, astro->sunPath().set().point.julianDay + astro->utcOffset() / 24),
                     formatJulianDateTime(false, astro->moonPath().rise().point.julianDay + astro->utcOffset() / 24),
                     formatJulianDateTime(false, astro->moonPath().set().point.julianDay + astro->utcOffset() / 24));
    }

    loadAtlases(renderer.graphics(), density);
    PanoramaOverlays overlays(static_cast<float>(width), static_cast<float>(height), density);
    overlays.showAstro = !options.sunTime.empty();
    overlays.showGrid = options.grid;
    overlays.showCompass = options.compass;
    overlays.showHorizon = options.horizon;
    if (options.binoculars) {
        overlays.binoculars.show();
        overlays.binoculars.placeAt(overlayProjections(renderer, std::nullopt, 1).view,
                                    static_cast<float>(options.binocularsAzimuth * kRadians),
                                    static_cast<float>(options.binocularsAltitude * kRadians));
    }
    overlays.update(renderer, astro, 0.0f);
    overlays.update(renderer, astro, 0.0f);  // the binoculars take the view as their reference

    // Over the last frame: the composite view keeps its colour and only
    // starts a fresh depth and stencil.
    gfx::setViewClear(screenview::kComposite, gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 0, 1.0f, 0);
    overlays.draw(renderer, renderer.graphics());
}
