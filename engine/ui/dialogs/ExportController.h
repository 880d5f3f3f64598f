#pragma once

#include <functional>
#include <memory>

#include "ui/dialogs/ExportDialog.h"

class UiToggleButton;
class UiView;
class UiViewController;

/// The parts of the snapshot screen the export flow previews on, and where
/// it hands the chosen settings.
struct ExportScreen {
    std::shared_ptr<UiView> peakLabels;
    std::shared_ptr<UiView> viewpointMarker;
    /// Switches the viewpoint marker's mode (1 while exporting, 0 after).
    std::function<void(int)> setMarkerMode;
    std::shared_ptr<UiToggleButton> silhouette;
    std::shared_ptr<UiView> exportButton;
    UiViewController* dialogs = nullptr;
    /// The snapshot controller's export entry.
    std::function<void(const ExportConfig&)> exportImage;
};

/// Between the snapshot screen's export button and the export: opens the
/// export dialog, previews each choice live on the panorama behind it,
/// remembers the settings between exports and hands them over on save or
/// share. Closing the dialog restores the labels and the marker; contour
/// lines switched in the dialog stay.
class ExportController {
public:
    explicit ExportController(ExportScreen screen);

    /// Opens a new dialog; `portraitImage` offers the standing shapes.
    void showDialog(int portraitImage);
    void onExport(ExportConfig::Action action);
    void restoreViews();

    const ExportConfig& config() const noexcept { return config_; }
    const std::shared_ptr<ExportDialog>& dialog() const noexcept { return dialog_; }

private:
    void prepareViews();
    void applyConfigToDialog();
    void attachListeners();

    ExportScreen screen_;
    std::shared_ptr<ExportDialog> dialog_;
    ExportConfig config_;
};
