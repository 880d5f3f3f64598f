// The frame cycle of the engine root: the frame entry, the main-thread task
// queue with its posting functions and task targets, and the wiring of the
// worker lists.
#include <spdlog/spdlog.h>

#include "core/AziAlt.h"
#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/Main.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "gfx/gfx.h"

// ---- frame entry ----------------------------------------------------------------------------

void Main::updateAndDraw(std::int32_t width, std::int32_t height, double seconds) {
    // Queued tasks run first, so what workers posted before this point is applied before the size
    // check, the updates and the drawing of the same frame.
    drainTasks();
    // Without a running graphics layer (its start failed) there is nothing
    // to lay out or draw; the worker results above are still applied.
    if (!gfx::isInitialized())
        return;
    // checkScreenSize stands on the left so that the short circuit cannot skip it. While
    // lastFrame_ is 0 the frame counts as resized even with an unchanged size; endFrame is what
    // stores a new number there.
    const bool resized = checkScreenSize(width, height) || lastFrame_ == 0;
    applyClearColour(themeClearColour());
    render(resized, seconds);

    if (DebugSettings::mapTileSource.get() != MapTileSource::None) {
        // The textures step before the renderer is asked to draw, so a redraw they request can
        // still be served in this frame.
        if (auto* textures = mapTextureManager(); textures && textures->step(8, seconds))
            requestActiveRedraw();
    }

    // Without an active controller or its renderer, drew is false and the frame is submitted only
    // for a running capture.
    FrameRenderer* renderer = activeController_ ? activeController_->renderer() : nullptr;
    const bool drew = renderer && renderer->draw();
    // A running capture needs its frames submitted even when the scene
    // stands still, or the screen switch waiting for it would never come.
    if (drew || currentCapture())
        endFrame();
}

// The active controller is updated last, after the theme, location, motion, hints and demo have
// moved on, so it works with this frame's state rather than the previous one's.
void Main::render(bool resized, double seconds) {
    if (themeFade_.step(seconds)) {
        // This also sets the clear colour again, replacing the one updateAndDraw applied just
        // before with the colour of the new blend.
        applyThemeBlend(themeFade_.value());
        requestActiveRedraw();
    }
    if (locationController_)
        locationController_->update(seconds);
    if (motionController_)
        motionController_->update(seconds);
    if (astroManager_)
        astroManager_->update(seconds);
    if (hintController_)
        hintController_->update(seconds);
    if (demoController_)
        demoController_->update(seconds);
    // If this step fires the observer wired in connectWorkerCallbacks, the location controller is
    // started after its update above and gets its first update in the next frame.
    delayedAction_.step(seconds);
    if (activeController_)
        activeController_->update(resized, seconds);
}

void Main::endFrame() {
    // The new frame number is stored before the capture steps, because a read-back is announced by
    // the frame number at which its memory is filled.
    lastFrame_ = gfx::frame();
    stepCapture(lastFrame_);
}

void Main::drainTasks() {
    // A failing task must not take the frame (and with it the process) down:
    // it is logged and the tasks behind it still run, in order.
    for (;;) {
        // An exception leaves drain() midway, and the next turn of the loop calls it again for the
        // remaining tasks; only a drain without an exception ends the loop. This relies on the
        // queue having removed the failed task, or the loop would never end.
        try {
            taskQueue_.drain();
            return;
        } catch (const std::exception& e) {
            spdlog::error("main: task failed: {}", e.what());
        } catch (...) {
            spdlog::error("main: task failed");
        }
    }
}

// ---- posting functions (any thread) ---------------------------------------------------------

void Main::postDemChanged(int zoom) {
    taskQueue_.post([this, zoom] { onDemChanged(zoom); });
}
void Main::postWorkerException(std::exception_ptr error) {
    // The exception_ptr keeps the exception alive until the engine thread has looked at it, even
    // when the worker has long left its catch block.
    taskQueue_.post([this, error] { rethrowWorkerException(error); });
}
void Main::postShadowsComputed(const AziAlt& sun) {
    // The position is captured by value, since the caller's reference may be gone by the time the
    // task runs.
    taskQueue_.post([this, sun] { onShadowsComputed(sun); });
}
void Main::postPoisLoaded(int count) {
    taskQueue_.post([this, count] { onPoisLoaded(count); });
}
void Main::postMarksStage(int stage) {
    taskQueue_.post([this, stage] { onMarksStage(stage); });
}
void Main::postClosestPoi(float distance) {
    taskQueue_.post([this, distance] { onClosestPoi(distance); });
}
void Main::postCloudLocalStorageReady() {
    taskQueue_.post([this] { onCloudLocalStorageReady(); });
}
void Main::postCloudMarksChanged() {
    taskQueue_.post([this] { onCloudMarksChanged(); });
}
void Main::postSilhouettesComputed(int slot) {
    taskQueue_.post([this, slot] { onSilhouettesComputed(slot); });
}

// ---- task targets (engine thread) -------------------------------------------------------------

void Main::onDemChanged(int zoom) {
    // Only zoom level 8 prompts the points of interest; the controller below hears of every level.
    if (zoom == 8) {
        if (auto* pois = poiManager())
            pois->requestElevationReady();
    }
    if (activeController_)
        activeController_->onElevationDataLoaded(zoom);
}

void Main::rethrowWorkerException(std::exception_ptr error) {
    // Nothing above the frame entry would catch it: the failure is reported
    // here and the engine goes on with the next request.
    try {
        // Rethrowing is the way to get at the type and message behind the pointer. An empty
        // pointer is skipped, because std::rethrow_exception must not be given one.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        spdlog::error("main: worker failed: {}", e.what());
    } catch (...) {
        spdlog::error("main: worker failed with an unknown error");
    }
}

void Main::onPoisLoaded(int count) {
    if (activeController_)
        activeController_->onPoisLoaded(count);
}

void Main::onMarksStage(int stage) {
    if (activeController_)
        activeController_->onMarksChanged(stage);
}

void Main::onCloudLocalStorageReady() {
    commandQueue_.push("cloud localstorageready");
    // Data is prepared around the journey's target; without an active controller, a target or a
    // loader only the command is pushed.
    if (auto target = activeJourneyTarget(); target && dataLoader_)
        dataLoader_->prepare(target->latLng());
}

void Main::onCloudMarksChanged() {
    if (activeController_)
        activeController_->updatePoiObserver();
}

void Main::onClosestPoi(float distance) {
    if (activeController_)
        activeController_->onClosestPoi(distance);
}

void Main::onSilhouettesComputed(int) {
    if (activeController_)
        activeController_->requestRedraw();
}

void Main::onShadowsComputed(const AziAlt& sun) {
    if (activeController_)
        activeController_->onShadowsChanged(sun);
    if (auto* dem = demLoader())
        dem->invalidateShadows();
}

// ---- wiring -----------------------------------------------------------------------------------

void Main::connectWorkerCallbacks() {
    // A component that does not exist yet is passed over without a message and not wired later, so
    // the loaders must be created before this call. Each += adds a handler, so a second call would
    // make every event arrive twice.
    if (auto* dem = demLoader()) {
        dem->demChangedHandlers() += [this](int zoom) { postDemChanged(zoom); };
        dem->errorHandlers() += [this](std::exception_ptr e) { postWorkerException(e); };
        dem->shadowsChangedHandlers() += [this](const AziAlt& sun) { postShadowsComputed(sun); };
    }
    if (auto* pois = poiManager()) {
        pois->poisLoadedListeners() += [this](int count) { postPoisLoaded(count); };
        pois->marksStageListeners() += [this](int stage) { postMarksStage(stage); };
        pois->closestPoiListeners() += [this](float distance) { postClosestPoi(distance); };
    }
    if (cloudManager_) {
        cloudManager_->localStorageReadyListeners() +=
            [this](bool) { postCloudLocalStorageReady(); };
        cloudManager_->marksChangedListeners() += [this](int) { postCloudMarksChanged(); };
        // The marks storage fires on the engine thread: no task needed.
        cloudManager_->markCreatedOrUpdatedListeners() +=
            [this](const std::shared_ptr<POIMark>& mark) { onMarkCreatedOrUpdated(mark); };
        cloudManager_->markPoiAddedListeners() +=
            [this](const std::shared_ptr<POI>& poi) { onMarkPoiAdded(poi); };
    }
    delayedAction_.observers += [this](bool) { startLocationRetrievingNow(); };
    // The theme setting is not a member of this object and may call the observer after it is gone.
    // The observer therefore holds a weak pointer to lifetime_ and does nothing once that has
    // expired.
    std::weak_ptr<int> alive = lifetime_;
    EngineSettings::theme.observe([this, alive](const Theme& theme) {
        if (alive.lock())
            onThemeChanged(theme == Theme::Dark ? 1 : 0);
    });
}

void Main::onMarkCreatedOrUpdated(const std::shared_ptr<POIMark>& mark) {
    if (!mark)
        return;
    if (activeController_)
        activeController_->onMarkCreatedOrUpdated(mark);
    // An active mark makes the loader prepare the area of the journey's target, not a position
    // taken from the mark itself.
    if (cloudManager_ && cloudManager_->isMarkActive(*mark) && dataLoader_) {
        if (auto target = activeJourneyTarget())
            dataLoader_->prepare(target->latLng());
    }
    // The command is pushed for every mark, active or not, with an empty text when there is no
    // cloud manager to give the id.
    commandQueue_.pushText("mark createdorupdated",
                           cloudManager_ ? cloudManager_->markObjectId(*mark) : std::string());
}

void Main::onMarkPoiAdded(const std::shared_ptr<POI>& poi) {
    // The manager gets the point first, so that it already knows it when the controller is told.
    if (auto* pois = poiManager())
        pois->addPoi(poi);
    if (activeController_)
        activeController_->onMarkPoiCreated(poi);
}

void Main::startLocationRetrievingNow() {
    // Without a location controller nothing is started, and the message is left out too.
    if (!locationController_)
        return;
    locationController_->start();
    if (popupController_)
        popupController_->showMessage(localizedString("retrieving_location_data"), 2.0f);
}

void Main::onThemeChanged(int theme) {
    spdlog::debug("main: theme changed: {}", theme == 1 ? "Dark" : "Light");
    // This only starts the fade towards dark (true) or light (false); the colours change in
    // render, one step per frame.
    themeFade_.start(theme == 1);
    requestActiveRedraw();
}

// ---- helpers ----------------------------------------------------------------------------------

std::uint32_t Main::themeClearColour() const {
    return themeColours_ ? themeColours_->clearColour() : clearColourForBlend(themeBlend_);
}

std::uint32_t Main::clearColourForBlend(float blend) {
    // Without the toolkit's palette: white for light, black for dark, mixed.
    const float b = blend < 0.0f ? 0.0f : (blend > 1.0f ? 1.0f : blend);
    // Adding 0.5 rounds to the nearest step: a blend of 0.25 gives 191.75, cut to 191 (0xbf), and
    // so the colour 0xbfbfbfff.
    const auto grey = static_cast<std::uint32_t>((1.0f - b) * 255.0f + 0.5f);
    // The grey fills the three upper bytes and the lowest byte is a full alpha.
    return grey << 24 | grey << 16 | grey << 8 | 0xffu;
}

void Main::applyThemeBlend(float blend) {
    // The blend is stored before themeClearColour is called, which falls back to it when there is
    // no palette.
    themeBlend_ = blend;
    if (themeColours_)
        themeColours_->setBlend(blend);
    applyClearColour(themeClearColour());
}

void Main::requestActiveRedraw() {
    if (!activeController_)
        return;
    if (auto* renderer = activeController_->renderer())
        renderer->requestRedraw();
}

std::shared_ptr<ViewPoint> Main::activeJourneyTarget() const {
    // The result is empty without an active controller, so callers test it before use.
    return activeController_ ? activeController_->journeyTarget() : nullptr;
}
