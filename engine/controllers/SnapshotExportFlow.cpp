// The labelled export of the photo screen: waiting for the data, the
// options, the high-resolution glyphs, the capture and the hand-over to the
// shell.
#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "controllers/PhotoExport.h"
#include "controllers/SnapshotController.h"
#include "controllers/SnapshotView.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/DemLoader.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "render/GraphicsContext.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"
#include "ui/dialogs/ExportController.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/widgets/UiButton.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"

// Starts the export without producing anything yet. Hidden labels, the alignment mode and the
// quick menu are put away first, then the button goes to state 1. That state holds through the
// wait for data until onExportReadyCheck succeeds or cancelExport gives up; releaseTextures also
// resets it to 0.
void SnapshotController::onExportClicked() {
    view_->labels().setShowHidden(false);
    endAdjusting();
    closeQuickMenu();
    view_->exportButton.state = 1;
    view_->exportButton.dirty = true;
    main_.commandQueue().push("snapshot exportbegin");
}

void SnapshotController::onReadyForExport() { exportReadyCall_.arm(0.25, true); }

// A function set through setExportReadiness replaces both real checks, not just one of them. In
// the real check a missing POI manager counts as having nothing pending, so the elevation data
// alone then decides.
bool SnapshotController::exportDataReady() const {
    if (exportReadiness_)
        return exportReadiness_();
    if (auto* pois = components_->pois; pois && pois->hasPendingRequest())
        return false;
    return elevationComplete();
}

// One round of a polling loop: when the data is ready the dialog opens and the loop ends,
// otherwise the same delayed call is armed again.
void SnapshotController::onExportReadyCheck(bool) {
    if (exportDataReady()) {
        view_->exportButton.state = 0;
        view_->exportButton.dirty = true;
        // The export dialog: save or share, in a shape that stands as the
        // photo stands.
        view_->dialogsShown = true;
        exportFlow().showDialog(renderer_->imageLayer().isImagePortrait() ? 1 : 0);
        if (const auto& dialog = exportFlow().dialog())
            dialog->closeListeners += [this](bool) { view_->dialogsShown = false; };
        return;
    }
    if (auto* popups = main_.popupController())
        popups->showMessage(localizedString("please_wait"), 1.0f);
    spdlog::debug("wait till all data loaded and poi manager is ready with all tasks");
    // There is no limit on the number of rounds, so data that never arrives keeps this going until
    // cancelExport disarms the call.
    exportReadyCall_.arm(0.33, true);
}

// Built on first use from the view's widgets, so view_ must be set by then. The widget handles are
// copied once and not refreshed by later calls, while the marker callback looks up view_ each time
// it runs.
ExportController& SnapshotController::exportFlow() {
    if (!exportFlow_) {
        SnapshotView& v = *view_;
        ExportScreen screen;
        screen.peakLabels = v.peakLabels();
        screen.viewpointMarker = v.viewpointLabel;
        screen.setMarkerMode = [this](int mode) { view_->setViewpointMarkerMode(mode); };
        screen.silhouette = v.silhouetteToggle;
        screen.exportButton = v.exportWidget;
        screen.dialogs = view_;
        screen.exportImage = [this](const ExportConfig& config) {
            // The braces fill SnapshotExportOptions by position. Reordering its three bool fields
            // would still compile but would swap labels, contours and viewpoint.
            exportWithOptions(SnapshotExportOptions{config.action, config.format, config.labels,
                                                    config.contours, config.viewpoint});
        };
        exportFlow_ = std::make_unique<ExportController>(std::move(screen));
    }
    return *exportFlow_;
}

void SnapshotController::closeExportDialog() {
    view_->dialogsShown = false;
    if (!exportFlow_ || !exportFlow_->dialog())
        return;
    UiDialog& dialog = *exportFlow_->dialog();
    // A dialog that is already fading out is still visible but its fade runs to 0, so it is not
    // closed a second time.
    if (dialog.isVisible() && dialog.fade.to() > 0.0f)
        dialog.close();
}

bool SnapshotController::overlayOpen() const {
    if (view_->peakSheetShown || view_->viewpointSheetShown || view_->binocularsShown || view_->dialogsShown)
        return true;
    // Reads exportFlow_ directly, because calling exportFlow() would build the flow merely to
    // answer a question. A dialog on its way out counts as closed here, by the same test as in
    // closeExportDialog.
    if (!exportFlow_ || !exportFlow_->dialog())
        return false;
    const UiDialog& dialog = *exportFlow_->dialog();
    return dialog.isVisible() && dialog.fade.to() > 0.0f;
}

void SnapshotController::cancelExport() {
    // An export whose data never arrives must not keep the button busy.
    exportReadyCall_.disarm();
    view_->exportButton.state = 0;
    view_->exportButton.dirty = true;
    closeExportDialog();
    spdlog::info("snapshotcontroller: export cancelled");
}

// Gathers the characters the labelled image needs and asks for a label atlas of them. The options
// are stored first because renderHiresSnapshot and onExportCommand read them in later steps.
void SnapshotController::exportWithOptions(const SnapshotExportOptions& options) {
    exportOptions_ = options;
    closeExportDialog();
    endAdjusting();
    closeQuickMenu();
    GlyphSet& glyphs = hiresGlyphs_;
    // Without the reset, characters of an earlier export would stay in the set, raise the count
    // below and so influence the font size.
    glyphs.reset(true);
    if (auto* pois = components_->pois) {
        // The mutex is held for the whole walk over the peak labels and released at the end of
        // this block, before the command is queued.
        std::lock_guard lock(pois->labelsMutex());
        for (const auto& poi : pois->peakLabels())
            glyphs.addText(poi->displayName(true));
    }
    if (const auto target = journeyTarget())
        glyphs.addText(target->name());
    spdlog::debug("snapshotcontroller: created hiresfile {}", glyphs.debugText());
    const int count = static_cast<int>(glyphs.textCount() + glyphs.iconCount());
    // Text and icon glyphs share the atlas, so both count towards the size, with
    // kMaxExportFontSize (48) passed as the limit. The command carries six decimals: a size of 48
    // is sent as "48.000000".
    const float fontSize = LabelTexture::chooseFontSize(count, kMaxExportFontSize);
    main_.commandQueue().pushText("labelhirestexture redraw", fmt::format("{:.6f}", fontSize));
}

void SnapshotController::renderHiresSnapshot() {
    SnapshotExportConfig config;
    // The chosen shape cuts the photo: 4:3 or 16:9, standing for a standing photo.
    config.format = exportOptions_.format;
    config.labels = exportOptions_.labels;
    config.contours = exportOptions_.contours;
    config.viewpoint = exportOptions_.viewpoint;
    const auto target = journeyTarget();
    const std::string query = target ? target->toQuery(true) : std::string();
    // Passing this as the capture callback brings the result back to onCaptured. Without a journey
    // target the query is empty and the text starts with the space.
    renderer_->startHiresSnapshot(this, config, query + " " + imagePath_);
}

void SnapshotController::onCaptured(std::shared_ptr<CaptureData> capture) {
    spdlog::debug("Snapshot finished");
    // The shell makes an image of it: rows top first.
    if (capture && capture->complete)
        putRowsTopFirst(*capture);
    // A null capture is stored as well; onExportCommand then finds nothing and sends no command.
    // The rows must be reordered before this move, which leaves the parameter empty.
    captureResult_ = std::move(capture);
    exportCommandCall_.arm(0.2, true);
}

void SnapshotController::onExportCommand(bool) {
    if (!captureResult_)
        return;
    // Action 0 saves and 1 shares; another value yields no command and the method returns.
    const char* command = exportOptions_.action == 0   ? "snapshot exportsave"
                          : exportOptions_.action == 1 ? "snapshot exportshare"
                                                       : nullptr;
    if (!command)
        return;
    const auto target = journeyTarget();
    const std::string query = target ? target->toQuery(true) : std::string();
    main_.commandQueue().pushText(
        command, exportCommandText(captureResult_->width, captureResult_->height, query, imagePath_));
}

void SnapshotController::releaseTextures() {
    // Drops only the controller's own reference. Whoever still holds the pointer from
    // captureResult() keeps the pixels alive.
    captureResult_.reset();
    spdlog::debug("Snapshot textures released");
    renderer_->requestRedraw();
    view_->exportButton.state = 0;
    view_->exportButton.dirty = true;
    view_->dialogsShown = false;
    view_->hideDialogs(0.4f);
    exportReleasedCall_.arm(0.25, true);
    main_.flushFrames();
}

SnapshotController::ExportFacts SnapshotController::exportFacts() const {
    ExportFacts facts;
    if (!metadata_)
        return facts;
    facts.viewpoint = metadata_->correctedViewPoint();
    facts.takenAt = metadata_->dateTime();
    // The azimuth is reported if the camera differs from neutral in any tested value, so a photo
    // with azimuth 0 but a non-zero altitude qualifies, as does one with valid corrections.
    if (!metadata_->camera().isNeutral() || metadata_->corrections().isValid()) {
        constexpr double kDegrees = 57.29577951308232;
        double azimuth = std::fmod(static_cast<double>(renderer_->viewAngles().second) * kDegrees, 360.0);
        // fmod keeps the sign of its input, so negative angles need a full turn added: -0.5 rad is
        // about -28.65° and becomes 331.35°, while 7 rad is about 401.07° and fmod alone gives
        // 41.07°.
        facts.azimuthDegrees = azimuth < 0.0 ? azimuth + 360.0 : azimuth;
    }
    return facts;
}

// The gallery message belongs to saving alone, so a shared image (action 1) ends without it.
void SnapshotController::onExportReleased(bool) {
    if (exportOptions_.action != 0)
        return;
    if (auto* popups = main_.popupController())
        popups->showMessage(localizedString("saved_in_gallery"), 2.0f);
}
