#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "cloud/HttpDownloadController.h"
#include "screens/MapScreenModel.h"
#include "shell/ScreenFramework.h"
#include "shell/ShellViewPoint.h"

class LocalizedStrings;
class MainController_Bridge;
class MapScreensBridgeEngine;
class PlaceGeocoder;
class SearchDatabase_Bridge;
class UserDefaults;

/// The map screen, the coordinates input and the offline-data screen of
/// the desktop: opens them over the panorama, pumps the shown map's tiles
/// around the engine's frames and serves the offline areas' downloads.
class DesktopMapScreens {
public:
    struct Context {
        MainController_Bridge& bridge;
        UserDefaults& defaults;
        ScreenStack& screens;
        Toasts& toasts;
        Clipboard& clipboard;
        const LocalizedStrings& strings;
        std::function<int()> coordinateFormat;
        std::string appDir;     // the tile stores
        std::string stylePath;  // the shipped map style
        std::function<void()> checkDataMigration;
        /// Starts a batch of the engine's downloads (the window's one path).
        std::function<void(std::function<void(bool ok, const std::string& message)>)> startDownloads;
        /// The computer's own position, if one is known.
        std::function<std::optional<shell::LatLng>()> ownPosition;
        /// Where the content server has data (the window's downloads).
        std::function<void(HttpDownloadController::ServedAreasAnswer)> servedAreas;
        /// Fetches the world base map the map screens draw (once a run).
        std::function<void()> fetchBaseMap;
    };
    explicit DesktopMapScreens(Context context);
    ~DesktopMapScreens();

    void openMap();
    /// The map for a picture without a position: `importAt` imports it at
    /// the place picked and answers the new photo's path. A shared picture
    /// (`shared`) is then opened as a photo.
    void openMapForPicture(bool shared,
                           std::function<std::optional<std::string>(double, double)> importAt,
                           std::function<void()> showNoLocationHint);
    /// The map for the first start's position: the place picked goes to
    /// `picked` instead of loading a viewpoint.
    void openMapForPosition(std::function<void(double latitude, double longitude)> picked);
    /// The map for correcting the open photo's viewpoint: it starts on
    /// `viewpoint`, and the place picked becomes the photo's viewpoint.
    void openViewpointSelection(const shell::ViewPoint& viewpoint);
    void openCoordinatesInput();
    void openOfflineData();

    /// Around the engine's frame: true while the shown map needs frames
    /// (tiles on their way, a drag), which the engine then draws.
    bool beforeFrame();
    void afterFrame();
    /// When the screen in front next has timed work, if it has any.
    std::optional<std::chrono::steady_clock::time_point> nextTimer() const;
    /// A key, text or pointer event arrived.
    void inputArrived();

private:
    /// What every map screen is given: the pop back to the panorama, the
    /// place it opens at without a viewpoint, the own position.
    MapScreenModel::Hooks mapHooks() const;

    Context context_;
    std::shared_ptr<MapScreensBridgeEngine> engine_;
    std::shared_ptr<SearchDatabase_Bridge> searchDatabase_;
    std::shared_ptr<PlaceGeocoder> geocoder_;
    std::chrono::steady_clock::time_point lastInput_{};
};
