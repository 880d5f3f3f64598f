#include "controllers/SnapshotView.h"

namespace {

constexpr int kExportEmphasized = 0;
constexpr int kExportDimmed = 1;

}  // namespace

SnapshotView::SnapshotView() : labels_(std::make_unique<PhotoLabelManager>()) {
    back.iconRotation = std::numbers::pi_v<float>;
    reset.visible = false;
    viewpointSelection.visible = false;
    exportButton.primaryColour = kExportDimmed;
}

void SnapshotView::init() {
    // Adjusting is off: its controls wait for the "move" toggle.
    reset.visible = false;
    viewpointSelection.visible = false;
    elevationOffset.visible = false;
    joystick.visible = false;
}

void SnapshotView::emphasizeExport() {
    if (exportButton.primaryColour != kExportEmphasized) {
        exportButton.primaryColour = kExportEmphasized;
        exportButton.dirty = true;
    }
}

void SnapshotView::dimExport() {
    if (exportButton.primaryColour != kExportDimmed) {
        exportButton.primaryColour = kExportDimmed;
        exportButton.dirty = true;
    }
}

void SnapshotView::setLabelManager(std::unique_ptr<PhotoLabelManager> labels) {
    labels_ = labels ? std::move(labels) : std::make_unique<PhotoLabelManager>();
}

void SnapshotView::closeAll(int) {
    peakSheetShown = false;
    peakSheetPoi.reset();
    viewpointSheetShown = false;
    binocularsShown = false;
    dialogsShown = false;
}
