#pragma once

#include <array>
#include <string>
#include <vector>

#include "render/PanoramaDiagnostics.h"
#include "ui/imgui/DeveloperDialog.h"

class ScreenController;

/// What the developer dialog shows and does on a screen: the renderer's
/// status texts and tile lists, the shading weights, the data folders, the
/// downloads of the legacy demo areas and the test viewpoints, all through
/// the screen controller that opened the dialog. Engine thread only.
class ScreenDeveloperTools final : public DeveloperDialogHost {
public:
    explicit ScreenDeveloperTools(ScreenController& controller);

    std::string statusText() override;
    std::string secondStatusText() override;
    std::string cpuText() override;
    std::string displaySummary() override;
    std::array<float, 3> sunDirection() override;
    /// Also hands the edited shading weights to the terrain shading.
    void requestRedraw() override;
    void logTiles() override;
    std::array<float, 12>& postProcessingParameters() override;
    std::vector<std::pair<double, double>> viewFootprint() override;
    std::pair<double, double> viewPointLngLat() override;
    std::vector<debuggeojson::Tile> currentTiles() override;
    bool storedTiles(const std::string& kind, std::vector<debuggeojson::Tile>& tiles) override;
    std::string dataInfoText() override;
    void downloadLegacyData(int preset) override;
    void deleteLegacyData() override;
    void deleteTileData() override;
    void showMessage(const std::string& text, float seconds) override;
    std::string localized(const std::string& key) override;
    const std::vector<ViewPointEntry>& testViewPoints() override;
    void loadViewPoint(const ViewPointEntry& entry) override;

    /// The engine's preset viewpoints (the default one first), then places
    /// spread over Europe, Asia and the Americas.
    static std::vector<ViewPointEntry> makeTestViewPoints();

private:
    ScreenController& controller_;
    CpuLoadText cpu_;
    /// The dialog's sliders; the nine weights the shading reads are copied
    /// in before and out after each edit.
    std::array<float, 12> parameters_{2.0f, 1.0f, 0.6f, 0.0f, 8.0f, 0.3f,
                                      0.0f, 0.0f, 0.05f, 0.05f, 0.0f, 0.0f};
    std::vector<ViewPointEntry> viewPoints_;
};
