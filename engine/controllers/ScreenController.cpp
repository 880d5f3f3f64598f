/*
 * Ties one panorama screen together: the renderer, the widget tree, the dialogs, the download
 * reports and the journey to the current viewpoint. start() wires the listeners the first time,
 * lays out the widgets and activates the renderer. From then on update() pans the view and steps
 * the panorama, while touches, clicks and flight events come back through guarded listeners.
 * Download reports turn into questions, messages or a reload of the viewpoint. The tree, the
 * dialogs and several app services are optional, which is why so many methods test for them first.
 */
#include "controllers/ScreenController.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "astro/AstroManager.h"
#include "controllers/ScreenDeveloperTools.h"
#include "controllers/ScreenDialogs.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/Display.h"
#include "core/FileManager.h"
#include "core/Localization.h"
#include "core/LocalPlaneTables.h"
#include "core/MainApp.h"
#include "core/ReadOnlyStores.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "core/ViewPointJourney.h"
#include "data/DemLoader.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManager.h"
#include "data/SqliteOfflineDataAreas.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaRenderer.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/views/BaseView.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/overlays/UiCameraView.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/sheets/UiAstroLabels.h"
#include "ui/sheets/UiCoordinatesShare.h"
#include "ui/sheets/UiOnlineReferences.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/imgui/UiDeveloperDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiJoystick.h"
#include "ui/widgets/UiProgressPopup.h"
#include "ui/widgets/UiSlider.h"

// A missing component set is replaced by an empty one, so components_ itself can be used without a
// null test; its members still need one.
ScreenController::ScreenController(MainApp& main, std::shared_ptr<const AppComponents> components)
    : main_(main),
      components_(components ? std::move(components) : std::make_shared<const AppComponents>()) {}

ScreenController::~ScreenController() = default;

// ---- render state and small helpers -------------------------------------------------------

void ScreenController::setRenderState(int state) { panorama().setActiveState(state); }

// The state lives in the panorama and has no copy here, so the two cannot drift apart.
int ScreenController::renderState() { return panorama().activeState(); }

FrameRenderer* ScreenController::renderer() { return &panorama(); }

// Null until there is a journey. A target that is not null therefore also proves that journey_ is
// set, which showViewpointInfo uses.
std::shared_ptr<ViewPoint> ScreenController::journeyTarget() const {
    return journey_ ? journey_->target() : nullptr;
}

void ScreenController::requestRedraw() { panorama().requestRedraw(); }

// The screen's own dialogs come first, then the app's pop-ups. With neither, the log line is all
// that remains of the message.
void ScreenController::showMessage(const std::string& text, float seconds) {
    spdlog::info("controller: message {}", text);
    if (dialogs_)
        dialogs_->showMessage(text, seconds);
    else if (auto* popups = main_.popupController())
        popups->showMessage(text, seconds);
}

// Holds a single viewpoint: a second call before loadPendingViewpoint runs replaces the first one
// together with its mode.
void ScreenController::setPendingViewpoint(std::shared_ptr<ViewPoint> viewpoint, int mode) {
    pendingViewpoint_ = std::move(viewpoint);
    pendingViewpointMode_ = mode;
}

// ---- download reports --------------------------------------------------------------------------

void ScreenController::onDownloadQuestion(std::uint64_t bytes) {
    spdlog::info("controller: download question, {} bytes", bytes);
    askToDownload(formatFileSize(static_cast<std::int64_t>(bytes)));
}

void ScreenController::onDownloadQuestionSizeUnknown(const std::string& reason) {
    spdlog::info("controller: download question, size unknown: {}", reason);
    askToDownload(localizedString("download_size_unknown") + ": " + reason);
}

void ScreenController::askToDownload(const std::string& size) {
    // Without dialogs nobody can answer, so the question is dropped and no download starts from
    // here.
    if (!dialogs_)
        return;
    // Before anything is installed (a place picked on the map or a link at
    // the first start) there is no data to add to or renew: the question is
    // the first start's.
    const bool first = !hasInstalledData();
    // The first start wins over newDataQuestion_: with nothing installed the install text is used
    // even when the flag is set.
    const char* key = first               ? "download_activity_download_files_question"
                      : newDataQuestion_ ? "download_activity_downloadnewdata_question"
                                         : "download_activity_downloadmoredata_question";
    const std::string message = localizedString(key) + " (" + size + ")";
    std::vector<ScreenDialogs::Button> buttons;
    buttons.push_back({localizedString("later"), 0, [this] { downloadLater(); }});
    buttons.push_back({localizedString("yes"), 1, [this] { downloadNow(); }});
    dialogs_->presentAlert(localizedString(first ? "download_installdata" : "download_activity_title"),
                           message, std::move(buttons), false);
}

// When the areas are unavailable or cannot be read the answer is true. Only a store that was read
// and found empty leads to the first-start wording.
bool ScreenController::hasInstalledData() {
    const auto manager = main_.mercatorTileManager();
    const auto areas = manager ? manager->offlineDataAreas() : nullptr;
    if (!areas)
        return true;
    try {
        return !areas->all().empty();
    } catch (const std::exception& error) {
        spdlog::error("controller: cannot read the offline areas: {}", error.what());
        return true;
    }
}

void ScreenController::onDownloadProgress(std::uint64_t, std::uint64_t totalBytes,
                                          float fraction) {
    if (dialogs_)
        dialogs_->showProgress(totalBytes, fraction);
}

// Handles the end of a job in three steps: a migration reloads and returns, a job without requests
// at most says so, and anything else rebuilds the data loader and reloads the viewpoint. The quiet
// flag is taken and cleared only by an update job, so other jobs finishing in between leave it
// set.
void ScreenController::onDownloadFinished(int jobType, int requestCount,
                                          std::shared_ptr<ViewPoint> viewPoint) {
    spdlog::info("controller: download finished. reload data");
    hideDownloadProgress();
    // The update a category switch started leaves the switch's confirmation
    // standing: "updated" or "up to date" would replace it at once.
    const bool quiet = jobType == DownloadJob::Update && std::exchange(quietTileUpdate_, false);
    auto loader = main_.dataLoader();
    // A migration has to reload whatever the request count is, so it is handled before the test
    // for zero requests.
    if (jobType == DownloadJob::Migrate) {
        reloadViewpoint(true, 1);
        if (dialogs_)
            dialogs_->presentAlert(localizedString("download_updatetotilessucceededtitle"),
                                   localizedString("download_updatetotilessucceeded"),
                                   {{localizedString("close"), 1, {}}}, true);
        if (loader)
            loader->reset();  // drops the search database built from the old data
        return;
    }
    // No requests means no new data, so the loader and the viewpoint stay as they are. A quiet
    // update ends here without a word.
    if (requestCount == 0) {
        // With no area installed there was nothing to check: "up to date"
        // would pass an empty installation off as a current one.
        if (jobType == DownloadJob::Update && !quiet)
            showMessage(localizedString(hasInstalledData() ? "download_activity_datauptodate"
                                                           : "download_activity_nothinginstalled"),
                        hasInstalledData() ? 2.5f : 6.0f);
        return;
    }
    // The loader is cleared and set up again before loadViewpoint at the end, so the reload does
    // not start on the old state.
    if (loader) {
        loader->reset();
        loader->init();
    }
    // A normal update says that the data was updated, a quiet one repeats the switch's
    // confirmation, and any other job leaves the text empty.
    const std::string said = !quiet && jobType == DownloadJob::Update
                                 ? localizedString("download_activity_dataupdated")
                                 : quiet ? switchConfirmation_ : "";
    // Without a viewpoint no reload follows that the message could wait for, so it is shown at
    // once.
    if (!viewPoint) {
        spdlog::warn("controller: cannot find last viewpoint");
        if (!said.empty())
            showMessage(said, 2.5f);
        return;
    }
    // Said once the reloaded place's elevation is there: the jump clears the
    // screen's pop-ups, and until the new terrain stands the message passes
    // unseen.
    messageAfterReload_ = said;
    messageAfterReloadSeconds_ = quiet ? kSwitchConfirmationSeconds : 2.5f;
    loadViewpoint(std::move(viewPoint), true, 1);
}

// Takes the progress display down in both cases. Errors go to the error dialog, other texts appear
// as a short message.
void ScreenController::onDownloadMessage(const std::string& text, bool isError) {
    hideDownloadProgress();
    if (isError) {
        spdlog::error("controller: download error {}", text);
        if (dialogs_)
            dialogs_->showError(text);
    } else {
        showMessage(text, 2.5f);
    }
}

void ScreenController::onDownloadFailed(const std::string& text, bool canRetry) {
    hideDownloadProgress();
    // Cleared here because the quiet update will not reach onDownloadFinished; left set, it would
    // silence the next ordinary update.
    quietTileUpdate_ = false;
    spdlog::error("controller: download failed: {}", text);
    if (!dialogs_)
        return;
    std::vector<ScreenDialogs::Button> buttons;
    buttons.push_back({localizedString("close"), 0, {}});
    // The retry button exists only when the failed job can be repeated; otherwise closing is the
    // one choice.
    if (canRetry)
        buttons.push_back({localizedString("retry"), 1, [this] { retryDownload(); }});
    dialogs_->presentAlert(localizedString("download_failed_title"), text, std::move(buttons),
                           false);
}

void ScreenController::retryDownload() {
    if (auto* controller = components_->downloads())
        controller->retryDownload();
}

void ScreenController::hideDownloadProgress() {
    if (dialogs_)
        dialogs_->hideProgress();
}

// No state of this screen holds a download question back.
bool ScreenController::isDownloadQuestionBlocked() { return false; }

// "Later" starts the question timer, which downloadNow stops again once the user agrees.
void ScreenController::downloadLater() {
    downloadQuestionTimer_.start();
    hideDownloadProgress();
}

void ScreenController::downloadNow() {
    downloadQuestionTimer_.stop();
    auto controller = components_->downloads();
    if (controller)
        controller->startDownload();
}

// Only "yes" has an action. Answering "no" closes the question and the download runs on.
void ScreenController::askCancelDownload() {
    if (!dialogs_)
        return;
    dialogs_->presentAlert(localizedString("download_installdata"),
                           localizedString("download_askcancel"),
                           {{localizedString("no"), 1, {}},
                            {localizedString("yes"), 0, [this] { cancelDownload(); }}},
                           false);
}

// The cancel goes through the command queue instead of a direct call to the download controller.
// The progress display goes at once, without waiting for the command to run.
void ScreenController::cancelDownload() {
    main_.commandQueue().push("download cancel");
    hideDownloadProgress();
}

// ---- lifecycle ---------------------------------------------------------------------------------

void ScreenController::start() {
    // A second start without a stop does nothing. After a stop the layout and the activation run
    // again, but the wiring does not, or each listener would be connected twice and every touch
    // handled twice.
    if (started_)
        return;
    if (!wired_) {
        // Wired once in the controller's life: a stop keeps the listeners.
        panorama().init();
        connectListeners();
        wired_ = true;
        // The data checks of journeys read the offline-area store: make sure
        // it and its tables exist before the first viewpoint arrives.
        prepareTileStores();
    }
    layoutUi();
    // A started screen draws its tree, also before any viewpoint: the first
    // start's introduction and questions live on it.
    setRenderState(Active);
    panorama().activate();
    started_ = true;
}

void ScreenController::stop() { started_ = false; }

// A failure is logged and swallowed, so the screen still starts when the stores cannot be
// prepared.
void ScreenController::prepareTileStores() {
    auto manager = main_.mercatorTileManager();
    if (!manager)
        return;
    try {
        manager->prepare();
    } catch (const std::exception& error) {
        spdlog::error("controller: cannot prepare the tile stores: {}", error.what());
    }
}

void ScreenController::release() {
    if (!developerDialog_)
        return;
    // The dialog is taken out of the tree while the pointer still names it; after the reset there
    // would be nothing left to pass to removeView.
    if (BaseView* tree = screenView())
        tree->removeView(developerDialog_);
    developerDialog_.reset();
}

void ScreenController::update(bool resized, double seconds) {
    // Panning comes before the panorama's update, so that the movement already shows in this
    // frame.
    const float dx = panX_.update(seconds);
    const float dy = panY_.update(seconds);
    if (dx != 0.0f || dy != 0.0f) {
        // Scales the pan by the root of the display density: a density of 1 gives 2, a density of
        // 4 gives 1. The lower bound of 0.01 avoids a division by zero and limits the factor to
        // 20.
        const float k = 2.0f / std::sqrt(std::max(screenDisplay().density, 0.01f));
        moveViewDirectionByPixel(dx * k, dy * k);
    }
    panorama().update(seconds, resized);
    panorama().endUpdate();
    tellReadOnlyStores();
}

void ScreenController::tellReadOnlyStores() {
    // Polled once per update. The notice goes to the error dialog when there is one and otherwise
    // appears as a message for 5 seconds.
    if (!ReadOnlyStores::takeOpenedNotice())
        return;
    if (dialogs_)
        dialogs_->showError(ReadOnlyStores::message());
    else
        showMessage(ReadOnlyStores::message(), 5.0f);
}

void ScreenController::pause() {
    // State 2 makes setViewState hide the dialogs and clear the label selection before the
    // renderer is paused.
    setViewState(2);
    if (auto* graphics = components_->graphics)
        graphics->tileCache().clear();
    setRenderState(Paused);
    if (BaseView* tree = screenView())
        tree->resetViews();
    panorama().deactivate();
}

void ScreenController::resume() {
    setRenderState(Active);
    panorama().activate();
    showDeveloperDialog();
}

void ScreenController::startFadeIn(int mode, bool flag) {
    spdlog::debug("controller: fade in {} {}", mode, flag);
    // The saved projection is applied once, at the first fade-in after it was requested. Clearing
    // the flag beforehand keeps a nested call from applying it again. Both arguments are only
    // logged.
    if (projectionRestorePending_) {
        projectionRestorePending_ = false;
        applySavedProjection();
    }
    panorama().requestRedraw();
}

// Unlike pause(), this also stops the location controller, keeps the tile cache and leaves the
// render state at Active.
void ScreenController::deactivate() {
    panorama().deactivate();
    if (BaseView* tree = screenView())
        tree->resetViews();
    if (auto* location = main_.locationController())
        location->stop();
    setRenderState(Active);
}

void ScreenController::connectListeners() {
    // The listeners hold this weak pointer next to the raw this. Once lifetime_ is gone with the
    // controller, a late event finds it expired and does nothing, instead of calling into a
    // destroyed object.
    std::weak_ptr<int> alive = lifetime_;
    panorama().activeStateListeners() += [this, alive](int state) {
        if (!alive.expired())
            onRenderStateChanged(state);
    };
    panorama().flightHalfway() += [this, alive](bool) {
        if (!alive.expired())
            onFlyHalfway();
    };
    panorama().flightArrived() += [this, alive](bool) {
        if (!alive.expired())
            onFlyFinished();
    };
    panorama().flightSettled() += [this, alive](bool) {
        if (!alive.expired())
            onAnimationsStopped();
    };
    connectSettingObservers();
    connectMenuObservers();
    if (BaseView* tree = screenView())
        connectViewListeners(*tree);
}

void ScreenController::connectViewListeners(BaseView& tree) {
    std::weak_ptr<int> alive = lifetime_;
    // Wraps a handler in the same lifetime test for any number of arguments. It copies the
    // handler, so what is stored in the tree does not refer to locals of this function.
    const auto guarded = [alive](auto function) {
        return [alive, function](const auto&... values) {
            if (!alive.expired())
                function(values...);
        };
    };
    tree.touchBeganListeners += guarded([this](const PointF& p) { onTouchBegan(p); });
    tree.touchMovedListeners += guarded([this](const PointF& p) { onTouchMoved(p); });
    tree.touchEndedListeners += guarded([this](const PointF& p) { onTouchEnded(p); });
    tree.touchLeaveListeners += guarded([this](const PointF& p) { onTouchLeft(p); });
    tree.pointPairListeners +=
        guarded([this](const std::pair<PointF, PointF>& vectors) { onPinch(vectors); });
    tree.scrollWheelListeners +=
        guarded([this](const std::pair<float, PointF>& scroll) { onScroll(scroll); });
    // A label selected in the tree arrives here and opens the info sheet for its POI.
    if (const auto& manager = tree.poiManager())
        manager->selectionListeners.push_back(
            guarded([this](const std::shared_ptr<POI>& poi) { showPoiInfo(poi); }));
    if (tree.logoButton)
        tree.logoButton->clickListeners += guarded([this](const UiView::TouchEvent&) { onLogoClicked(); });
    if (tree.joystick)
        tree.joystick->stateListeners += guarded([this](UiView::State state) { onJoystickState(state); });
    // The quick menu, the value slider with its date/time button and the mark filter.
    attachMenuWidgets({&tree, tree.settingsMenu, tree.slider, tree.dateTimeButton, tree.markFilter});
    // The pop-up's cancel does not stop the download directly; askCancelDownload asks first.
    if (tree.progressPopup)
        tree.progressPopup->cancelListeners += guarded([this](bool) { askCancelDownload(); });
    if (tree.elevationOffset)
        tree.elevationOffset->stateListeners +=
            guarded([this](UiView::State state) { onElevationOffsetControlState(state); });
    using Event = UiView::TouchEvent;
    // Buttons a tree does not have are skipped. Capturing by reference is fine because the helper
    // is used only within this call, and what it registers is a guarded copy.
    const auto onClick = [&](const std::shared_ptr<UiButton>& button, auto handler) {
        if (button)
            button->clickListeners += guarded(handler);
    };
    // Connects the mark editor, the sharing buttons and the online lookups. Each group is tested
    // on its own, as a sheet may come without it.
    if (const auto& sheet = tree.peakInfoSheet) {
        onClick(sheet->button1(), [this](const Event&) { editPoiMark(); });
        sheet->listeners() += guarded([this](bool) { onPeakSheetClosed(); });
        if (const auto& share = sheet->coordinatesShare()) {
            onClick(share->copyButton(), [this](const Event&) { copyPoiCoordinates(); });
            onClick(share->gpxButton(), [this](const Event&) { sharePoiGpx(); });
            onClick(share->kmlButton(), [this](const Event&) { sharePoiKml(); });
        }
        if (const auto& links = sheet->onlineReferences()) {
            onClick(links->wikipediaButton(), [this](const Event&) { lookupWikipedia(); });
            onClick(links->osmButton(), [this](const Event&) { lookupOsm(); });
            onClick(links->geonamesButton(), [this](const Event&) { lookupGeonames(); });
        }
    }
    // The viewpoint sheet gets the same sharing buttons, but with handlers that act on the
    // viewpoint instead of the selected POI.
    if (const auto& sheet = tree.viewpointInfoSheet) {
        onClick(sheet->button1(), [this](const Event&) { editViewpointMark(); });
        if (const auto& share = sheet->coordinatesShare()) {
            onClick(share->copyButton(), [this](const Event&) { copyViewpointCoordinates(); });
            onClick(share->gpxButton(), [this](const Event&) { shareViewpointGpx(); });
            onClick(share->kmlButton(), [this](const Event&) { shareViewpointKml(); });
        }
    }
}

// Brings the widgets in line with the menu and the debug settings. It runs at start and on each
// change of the render state, so it has to be repeatable without side effects piling up.
void ScreenController::layoutUi() {
    BaseView* tree = screenView();
    if (!tree)
        return;
    const bool menuOpen = tree->isMenuOpen();
    // The open menu may cover the elevation-offset control: it goes at once.
    if (tree->elevationOffset) {
        UiView& control = *tree->elevationOffset;
        const RectF menu = tree->settingsMenu ? tree->settingsMenu->bounds() : RectF();
        // Corners are tested both ways because a small rectangle inside a large one contains none
        // of the large one's corners. Without a settings menu the rectangle is a default one.
        if (menuOpen && (menu.containsCornerOf(control.frame) || control.frame.containsCornerOf(menu))) {
            // A running fade is stopped first, so that it cannot work against the immediate change
            // to zero opacity.
            control.fade.stop();
            control.fadeTo(true, 0.0f, 0.0f);
        } else {
            control.show(0.25f);
        }
    }
    if (!menuOpen) {
        // A value slider of the menu (date, time, range, minimal elevation)
        // and the mark filter close with the menu.
        if (tree->slider && tree->slider->currentModel()) {
            const int kind = tree->slider->currentModel()->kind();
            // Kinds 2 to 5 are the menu's own sliders. One of kind 1 or 6 stays open when the menu
            // closes.
            if (kind >= 2 && kind <= 5) {
                tree->slider->hide(0.4f);
                if (tree->dateTimeButton)
                    tree->dateTimeButton->hide(0.4f);
            }
        }
        if (tree->markFilter && tree->markFilter->isVisible())
            tree->markFilter->hide(0.4f);
    }
    if (tree->cameraView) {
        // Both settings must be on: the camera view stays hidden outside debug mode even when its
        // own switch is set.
        const bool shown = DebugSettings::debugMode.get() && DebugSettings::showCameraView.get();
        tree->cameraView->fade.stop();
        tree->cameraView->fadeTo(true, shown ? 1.0f : 0.0f, 0.0f);
    }
    updateMenuHighlights();
    showDeveloperDialog();
}

// The new state itself does not matter; any change lays the widgets out again.
void ScreenController::onRenderStateChanged(int) { layoutUi(); }

// State 0 leaves the dialogs open and state 1 keeps the selection; every other state, such as the
// 2 from pause(), ends both. The dialogs are hidden before the tree is looked up, so that happens
// without a tree too.
void ScreenController::setViewState(int state) {
    if (dialogs_ && state != 0)
        dialogs_->hideAll();
    spdlog::debug("controller: view state {}", state);
    BaseView* tree = screenView();
    if (!tree)
        return;
    if (state != 1)
        if (const auto& manager = tree->poiManager())
            manager->clearSelection();
    tree->setState(state);
}

// Needs a valid journey target and a tree with the sheet, and otherwise does nothing. The peak
// sheet is closed first to make room, and without an astro manager the rise and set texts stay
// empty.
void ScreenController::showViewpointInfo(bool flag) {
    auto target = journeyTarget();
    BaseView* tree = screenView();
    if (!target || !target->isValid() || !tree || !tree->viewpointInfoSheet)
        return;
    hidePeakSheet();
    AstroRiseSetTexts astro;
    if (auto* manager = components_->astro)
        astro = AstroRiseSetTexts::of(*manager);
    tree->viewpointInfoSheet->showViewpoint(target, journey_->closestPoi(), astro, flag ? 1u : 0u,
                                            journey_->destinationElevation());
}

// Closes one overlay per call, in a fixed order: with the peak sheet and the slider both open, the
// sheet goes and the slider is left for a later call. False tells the caller that nothing was
// open.
bool ScreenController::dismissTopOverlay() {
    BaseView* tree = screenView();
    if (!tree)
        return false;
    if (tree->binoculars && tree->binoculars->isVisible()) {
        tree->binoculars->hide(0.1f);
        return true;
    }
    if (peakSheetOpen()) {
        hidePeakSheet();
        return true;
    }
    if (tree->viewpointInfoSheet && tree->viewpointInfoSheet->isVisible()) {
        tree->viewpointInfoSheet->hide(0.4f);
        return true;
    }
    if (tree->slider && tree->slider->isVisible()) {
        // The date/time button belongs to the slider and has to go with it.
        tree->slider->hide(0.4f);
        if (tree->dateTimeButton)
            tree->dateTimeButton->hide(0.4f);
        return true;
    }
    if (tree->markFilter && tree->markFilter->isVisible()) {
        tree->markFilter->hide(0.4f);
        return true;
    }
    return false;
}

void ScreenController::loadPendingViewpoint() {
    // During a flight the viewpoint stays pending, and a later call can load it. An invalid one is
    // not loaded either and remains stored.
    if (renderState() == Flying)
        return;
    if (!pendingViewpoint_ || !pendingViewpoint_->isValid())
        return;
    // Viewpoint and mode are taken out and cleared before loading. If loadViewpoint leads to a new
    // pending viewpoint, that one is not wiped afterwards.
    auto viewpoint = std::move(pendingViewpoint_);
    const int mode = pendingViewpointMode_;
    pendingViewpoint_.reset();
    pendingViewpointMode_ = 0;
    loadViewpoint(std::move(viewpoint), true, mode);
}

// The image data is only logged; the visible effect is a redraw.
void ScreenController::loadImage(int orientation, const float size[2]) {
    spdlog::debug("controller: image {} {}x{}", orientation, size[0], size[1]);
    requestRedraw();
}

// Without a journey the text is empty.
std::string ScreenController::journeyDescription() {
    return journey_ ? journey_->toString() : std::string();
}

void ScreenController::logViewpoint() {
    // Uses the coordinate format from the settings and logs nothing while there is no target.
    if (auto target = journeyTarget())
        spdlog::info("viewpoint:{}", target->displayText(EngineSettings::coordinateFormat));
}
