#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/PointF.h"
#include "ui/imgui/DebugGeoJson.h"
#include "ui/imgui/ImGuiBackend.h"

class CommandQueue;

/// What the developer dialog reads from and asks of the engine: the
/// renderer's status texts, post-processing parameters, tiles and view, the
/// data folders, the test viewpoints. Implemented by the panorama renderer
/// side; every call on the engine thread.
class DeveloperDialogHost {
public:
    struct ViewPointEntry {
        std::string name;
        double latitude = 0, longitude = 0;
    };

    virtual ~DeveloperDialogHost() = default;
    virtual std::string statusText() = 0;
    virtual std::string secondStatusText() = 0;
    virtual std::string cpuText() = 0;
    virtual std::string displaySummary() = 0;
    virtual std::array<float, 3> sunDirection() = 0;
    virtual void requestRedraw() = 0;
    virtual void logTiles() = 0;
    /// The twelve post-processing parameters the Postproc tab edits.
    virtual std::array<float, 12>& postProcessingParameters() = 0;
    /// The view's ground footprint (longitude, latitude), the viewpoint and
    /// the terrain tiles in use.
    virtual std::vector<std::pair<double, double>> viewFootprint() = 0;
    virtual std::pair<double, double> viewPointLngLat() = 0;
    virtual std::vector<debuggeojson::Tile> currentTiles() = 0;
    /// Stored tiles of a kind ("dem", "met", "ovt") or the offline areas
    /// ("offline"); false when the tile manager is not the offline kind.
    virtual bool storedTiles(const std::string& kind, std::vector<debuggeojson::Tile>& tiles) = 0;
    /// "dem: ..., met: ..., offline: ...\n".
    virtual std::string dataInfoText() = 0;
    virtual void downloadLegacyData(int preset) = 0;
    virtual void deleteLegacyData() = 0;
    virtual void deleteTileData() = 0;
    virtual void showMessage(const std::string& text, float seconds) = 0;
    virtual std::string localized(const std::string& key) = 0;
    virtual const std::vector<ViewPointEntry>& testViewPoints() = 0;
    virtual void loadViewPoint(const ViewPointEntry& entry) = 0;
};

/// The developer dialog: an ImGui window with the tabs Main, Settings,
/// Postproc, Data and Fav over the developer settings, drawn on view 255 while
/// debug mode is on. It keeps the pointer state between touches and redraws
/// for five frames after each.
class DeveloperDialog {
public:
    struct Options {
        float density = 1.0f;
        float buttonPadding = 8.0f;
        float layoutScale = 44.0f;
        /// The control that ends the process (a crash-report test) is shown
        /// only in developer builds that ask for it.
        bool crashControl = false;
    };

    DeveloperDialog(DeveloperDialogHost& host, CommandQueue& commands, Options options,
                    ImGuiBackend::Fonts fonts);
    ~DeveloperDialog();
    DeveloperDialog(const DeveloperDialog&) = delete;
    DeveloperDialog& operator=(const DeveloperDialog&) = delete;

    /// Touches in (vertical, horizontal) pixels.
    void touchDown(PointF point);
    void touchMove(PointF point);
    void touchUp(PointF point);
    /// Creates the ImGui back end on the first call; counts down the redraws.
    /// Returns whether the dialog wants to be drawn this frame.
    bool update();
    /// The whole ImGui frame into view 255 (nothing while debug mode is off).
    void draw(int displayWidth, int displayHeight);

    void writeCenterGeoJson(int minZoom);
    void writeTilesGeoJson(const std::string& kind);

    int redrawCountdown() const noexcept { return redrawCountdown_; }
    /// The window's rectangle in pixels (x, y, width, height) after the last draw.
    std::array<float, 4> windowRect() const noexcept { return windowRect_; }
    const std::string& selectedTab() const noexcept { return selectedTab_; }
    int legacyPreset() const noexcept { return legacyPreset_; }
    /// Where the tab or button of that name was drawn in the last frame
    /// (centre, pixels), for routing touches; (0, 0) when it was not drawn.
    PointF itemCentre(const std::string& name) const;
    PointF tabCentre(const std::string& name) const { return itemCentre(name); }

    static constexpr std::array<const char*, 12> kPostprocLabels = {
        "Dist neighb. ({:.1f})", "UV Mapping. ({:.1f})", "Sobel ({:.1f})",
        "Slope ({:.1f})",        "Silhouette ({:.1f})",  "Max lightning ({:.1f})",
        "Ambient light ({:.1f})", "Ambient offset ({:.1f})", "Diffuse light ({:.1f})",
        "Shadow ({:.1f})",       "Hatch Fact",           "Hatch Dist"};

private:
    void mainTab();
    void settingsTab();
    void postprocTab();
    void dataTab();
    void favTab();
    void copyGeoJson(const std::string& text);
    void touched(PointF point, bool pressed);
    /// An ImGui button whose place is remembered.
    bool button(const char* label);
    void rememberItem(const std::string& name);

    DeveloperDialogHost& host_;
    CommandQueue& commands_;
    Options options_;
    ImGuiBackend::Fonts fonts_;
    int redrawCountdown_ = 0;
    PointF pointer_;
    bool pressed_ = false;
    bool backendCreated_ = false;
    std::string formats_;
    std::string demFormat_;
    std::string dataInfo_;
    int legacyPreset_ = 0;
    std::string selectedTab_;
    std::array<float, 4> windowRect_{0, 0, 0, 0};
    std::vector<std::pair<std::string, PointF>> itemCentres_;
};
