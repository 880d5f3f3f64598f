#include "controllers/LiveController.h"

#include <spdlog/spdlog.h>

#include <numbers>

#include "astro/AstroManager.h"
#include "core/AziAlt.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/DemLoader.h"
#include "data/RectDataSet.h"
#include "poi/POIManager.h"
#include "render/GraphicsContext.h"
#include "render/LivePanoramaRenderer.h"
#include "render/MapTexture.h"
#include "render/SilhouetteLoader.h"
#include "ui/labels/PanoramaLabels.h"

namespace {

/// The sun for shadows before the astronomy worker has answered: high in the
/// south, so the first shadows are plausible rather than all black.
constexpr AziAltJd kDefaultSun{std::numbers::pi, 0.6, 0.0};
/// How far around the observer POIs are considered, in whole metres.
constexpr int32_t kPoiRange = 312474;

}  // namespace

LiveController::LiveController(MainApp& main, GraphicsContext& graphics, AstroManager* astro)
    : main_(main),
      graphics_(graphics),
      astro_(astro),
      pois_(dynamic_cast<POIManager*>(main.poiManager())),
      labels_(pois_ ? std::make_unique<PanoramaLabels>(*pois_, graphics) : nullptr),
      renderer_(std::make_unique<LivePanoramaRenderer>(
          graphics, labels_.get(), dynamic_cast<MapTextureManager*>(main.mapTextureManager()),
          astro, main.cameraController())) {}

LiveController::~LiveController() = default;

bool LiveController::labelsComplete() const { return !labels_ || labels_->settled(); }

void LiveController::start() {
    renderer_->setActiveState(1);
    renderer_->activate();
}

void LiveController::release() { renderer_->setActiveState(0); }

void LiveController::deactivate() { renderer_->deactivate(); }

void LiveController::update(bool resized, double seconds) {
    renderer_->update(seconds, resized);
    renderer_->endUpdate();
}

void LiveController::requestRedraw() { renderer_->requestRedraw(); }

FrameRenderer* LiveController::renderer() { return renderer_.get(); }

std::string LiveController::journeyDescription() {
    return target_ ? "teleport to " + target_->name() : std::string();
}

bool LiveController::elevationComplete() const {
    for (bool loaded : loaded_)
        if (!loaded)
            return false;
    return true;
}

void LiveController::loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool, int) {
    if (!viewpoint || !viewpoint->isValid())
        return;
    target_ = std::move(viewpoint);
    spdlog::info("livecontroller: load viewpoint {}", target_->debugText());
    loaded_ = {};
    shadowsComplete_ = false;
    graphics_.tileCache().setOrigin(target_->latLng(), 6);
    renderer_->resetPosition();
    renderer_->setElevationOffset(target_->elevationOffset(), 0.0f);
    if (astro_)
        astro_->setViewpoint(target_, target_->elevation());
    requestShadows();
    if (auto* dem = dynamic_cast<DemLoader*>(main_.demLoader()))
        dem->loadData(target_->latLng());
    if (pois_) {
        // The observer stands at the local origin; its ground elevation
        // follows with the finest grid.
        pois_->loadAround(target_->latLng());
        pois_->setObserver(renderer_->camera().position(), kPoiRange, target_->elevation());
    }
    renderer_->requestRedraw();
}

void LiveController::requestShadows() {
    auto* dem = dynamic_cast<DemLoader*>(main_.demLoader());
    if (!dem)
        return;
    AziAltJd sun = kDefaultSun;
    if (astro_ && astro_->resultsReady() && astro_->sun().altitude > 0.05)
        sun = astro_->sun();
    dem->updateShadows(sun);
}

void LiveController::onElevationDataLoaded(int zoom) {
    if (zoom < 0) {
        loaded_ = {};
        shadowsComplete_ = false;
        return;
    }
    if (zoom < 8 || zoom > 11)
        return;
    loaded_[static_cast<std::size_t>(11 - zoom)] = true;
    renderer_->uploadDemTexture(zoom);
    if (zoom == 11)
        renderer_->onPositionChanged();
    if (elevationComplete()) {
        renderer_->startReveal(false);
        // Every grid is in and the observer's ground elevation known: the
        // POI visibility passes run over the complete terrain.
        // (setObserver, not updateObserver: the latter drops the change while
        // the load of the POIs is still running.)
        if (pois_)
            pois_->setObserver(renderer_->camera().position(), kPoiRange,
                               renderer_->camera().terrainElevation());
        if (auto loader = graphics_.silhouetteLoader()) {
            const auto eye = renderer_->camera().eyePosition();
            loader->restart(renderer_->camera().position(), static_cast<int>(eye.y));
        }
    }
    renderer_->requestRedraw();
}

void LiveController::onShadowsChanged(const AziAlt& sun) {
    graphics_.uploadShadowTextures({sun.azimuth, sun.altitude});
    shadowsComplete_ = true;
    renderer_->requestRedraw();
}
