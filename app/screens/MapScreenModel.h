#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "WebMercatorMap.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ShellViewPoint.h"

class LocalizedStrings;
class UserDefaults;

/// What the map screen needs of the engine (absent engine: `present` false).
class MapScreenEngine {
public:
    virtual ~MapScreenEngine() = default;
    /// Whether the panorama (and with it the engine) is there.
    virtual bool present() const = 0;
    virtual shell::LatLng targetViewpointCoords() = 0;
    virtual void startLoadingViewpoint(const shell::ViewPoint& viewpoint) = 0;
    virtual void setSnapshotViewpoint(const shell::ViewPoint& viewpoint) = 0;
    virtual void startLoadingSnapshot(const std::string& imagePath, const std::string& jsonPath,
                                      bool photobrowserparent) = 0;
    /// 1 decimal, 0 degrees-minutes-seconds.
    virtual int coordinateFormat() const = 0;
    /// A coordinate text as a person types it; none for other text.
    virtual std::optional<shell::LatLng> parseCoords(const std::string& text) {
        (void)text;
        return std::nullopt;
    }
};

/// Looks a place up by name near a region; answers the place, or an error text.
class PlaceGeocoder {
public:
    struct Region {
        double latitude = 0, longitude = 0, radius = 0;
        std::string identifier;
    };
    /// A place found: where and under which name.
    struct Place {
        MapPoint position;
        std::string name;
    };
    using Answer = std::function<void(std::optional<Place> place, const std::string& error)>;
    virtual ~PlaceGeocoder() = default;
    virtual void geocode(const std::string& text, const Region& region, Answer answer) = 0;
};

/// The screen on which the user picks a place under a fixed bull's-eye and
/// confirms it; one screen for four jobs. The result is handed on only
/// after the screen has been popped, from the pop's completion.
class MapScreenModel {
public:
    enum class Mode { viewpoint = 0, importimage = 1, shareimage = 2, viewpointselection = 3 };
    static constexpr const char* kStyleKey = "viewpoint.map.style";
    static constexpr std::uint32_t kSourceMap = 4;

    /// Where the content server has data: calls `show` (at once or later,
    /// on this thread) with its regions, or never when the server names none.
    using ServedPlace = std::function<void(std::function<void(std::vector<MapRegion>)> show)>;

    /// What the screens around it supply.
    struct Hooks {
        /// Pops the screen and runs the action once the screen below is on
        /// top; empty without a navigation stack.
        std::function<void(std::function<void()> afterPop)> pop;
        /// Whether the photo browser is the top-most screen (after the pop).
        std::function<bool()> photoBrowserOnTop;
        /// Imports the image at the position; the new photo's path, if any.
        std::function<std::optional<std::string>(const std::string& image, double latitude,
                                                 double longitude)>
            importImage;
        /// Refreshes the photo browser's title and photo list.
        std::function<void()> refreshPhotoBrowser;
        /// Forgets the pending shared photo.
        std::function<void()> clearSharedImage;
        /// Shows the hint for pictures without a position.
        std::function<void()> showNoLocationHint;
        /// Where the person likely is when the engine has no viewpoint yet
        /// (the last one, a fixed position, the installed areas); none
        /// when nothing tells.
        std::function<std::optional<MapCamera>()> likelyPlace;
        /// Where the content server has data, asked when `likelyPlace` knows
        /// nothing: calls `show` (at once or later, on this thread) with its
        /// regions, or never when the server names none.
        ServedPlace servedPlace;
        /// The computer's own position (a receiver's fix or the fixed
        /// position), shown on the map; none without one.
        std::function<std::optional<MapPoint>()> ownPosition;
        /// Whether the search knows any place names: they come with the
        /// installed areas' data. Taken to know them without the hook.
        std::function<bool()> namesInstalled;
    };
    /// Icon of the own-position marker.
    static constexpr const char* kOwnPositionIcon = "my_location";

    MapScreenModel(std::shared_ptr<MapScreenEngine> engine, std::shared_ptr<PlaceGeocoder> geocoder,
                   UserDefaults& defaults, const LocalizedStrings& strings, Hooks hooks);

    Mode mode = Mode::viewpoint;
    std::optional<std::string> selectedImage;
    std::optional<shell::ViewPoint> initviewpoint;

    /// The map; gone once the screen disappears.
    WebMercatorMap* map() { return map_.get(); }

    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();

    void mapStyleButtonPressed();
    /// Hands on the place under the bull's-eye; a viewpoint still at the
    /// place the search found takes its name.
    void gotoButtonPressed();
    /// Looks the field's text up (typed coordinates go straight there); the
    /// camera moves to the place found, and `searchMessage` names it (or
    /// says that nothing was found).
    void searchButtonClicked();
    /// What the last search gave, for the user; empty before one.
    const std::string& searchMessage() const { return searchMessage_; }
    void searchTextChanged(const std::string& text);
    /// The map reports that its camera moved.
    void cameraChanged();

    /// Localisation key of the title.
    std::string titleKey() const;
    /// Image names of the two buttons.
    const std::string& gotoImage() const { return gotoImage_; }
    const std::string& styleButtonImage() const { return styleButtonImage_; }
    const std::string& latitudeLabel() const { return latitudeLabel_; }
    const std::string& longitudeLabel() const { return longitudeLabel_; }
    std::string searchText;
    bool keyboardShown = false;

    /// Half the longer screen side on the ground at this camera, in metres.
    static double searchRadius(double latitude, double zoom, double screenWidth,
                               double screenHeight);
    /// The position test used for everything taken from the engine.
    static bool isValid(double latitude, double longitude);
    /// Main-screen size in points for the radius (the window's).
    double screenWidth = 1280, screenHeight = 720;

    /// A camera that shows the box whole, at zoom 2 to 9.
    static MapCamera cameraOver(double west, double south, double east, double north);
    /// Outlines the regions the server has data for on the map and returns
    /// the camera that shows them all.
    static MapCamera outlineServedRegions(WebMercatorMap& map, const std::vector<MapRegion>& regions);
    /// Asks `servedPlace` for the regions; once they are known, and while
    /// `alive` is held by its owner (who also keeps `map`), outlines them on
    /// `map` and calls `then` with them, the camera over them all and
    /// whether the map was moved meanwhile.
    using ServedThen = std::function<void(const std::vector<MapRegion>& regions,
                                          const MapCamera& over, bool moved)>;
    static void askServedPlace(const ServedPlace& servedPlace, WebMercatorMap* map,
                               const std::shared_ptr<const bool>& alive, ServedThen then);
    /// Outline and fill of the regions the server has data for.
    static constexpr std::uint32_t kServedFill = 0x00C1F626, kServedStroke = 0x0090C0FF;

private:
    void applyStyle(int style);
    /// Outlines the regions the server has data for once they are known,
    /// and moves the map over them unless it was moved meanwhile.
    void showServedPlace();
    void placeMarker(double latitude, double longitude, const char* icon = "dot_pink");
    static void handOn(MapScreenEngine* engine, const Hooks& hooks, Mode mode,
                       const std::optional<std::string>& selectedImage, double latitude,
                       double longitude, const std::string& name);

    std::shared_ptr<MapScreenEngine> engine_;
    std::shared_ptr<PlaceGeocoder> geocoder_;
    UserDefaults& defaults_;
    const LocalizedStrings& strings_;
    Hooks hooks_;
    std::unique_ptr<WebMercatorMap> map_ = std::make_unique<WebMercatorMap>();
    std::string gotoImage_ = "goto";
    std::string styleButtonImage_ = "satellite";
    std::string latitudeLabel_, longitudeLabel_;
    std::optional<PlaceGeocoder::Place> found_;
    std::string searchMessage_;
    /// Expires with this model: answers that come later hold it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
