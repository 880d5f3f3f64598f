/*
 * Draws the map, coordinate entry and offline data screens and ties them to the window's frame
 * loop. Each opening method of DesktopMapScreens builds a model with its hooks, wraps it in a view
 * and pushes that on the screen stack. A view starts its model on the first draw; after that each
 * frame shows the model's state and feeds the user's input back into it. The views with a map also
 * leave their widget and map in shared statics, through which `beforeFrame`, `afterFrame` and
 * `nextTimer` reach them. A view's destructor takes its own entry out again.
 */
#include "MapScreenViews.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "MapViewWidget.h"
#include "ScreenControls.h"
#include "UiProbe.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/SearchDatabase_Bridge.h"
#include "screens/CoordinatesInputModel.h"
#include "screens/LocalPlaceGeocoder.h"
#include "screens/MapScreenBridgeEngine.h"
#include "screens/MapScreenModel.h"
#include "screens/OfflineDataModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/UserDefaults.h"

namespace {

/// The map of the screen in front, which the frame loop pumps.
struct ShownMap {
    // Both pointers are borrowed. A view's draw sets them and its destructor clears them, before
    // its own members are destroyed.
    MapViewWidget* widget = nullptr;
    WebMercatorMap* map = nullptr;
};
// One instance serves all views and the frame loop. Nothing here locks it, so drawing, destroying
// views and the frame calls belong on one thread.
ShownMap& shownMap() {
    static ShownMap shown;
    return shown;
}

/// When the screen in front next has timed work (the offline screen's poll
/// and size collection), which an idle window must wake for.
std::optional<std::chrono::steady_clock::time_point>& shownScreenDue() {
    // Empty means no timed work. The offline screen renews it on each draw, and the destructor of
    // the view on show clears it.
    static std::optional<std::chrono::steady_clock::time_point> due;
    return due;
}

/// When one of these screens was last drawn.
std::chrono::steady_clock::time_point& lastDrawn() {
    static std::chrono::steady_clock::time_point at{};
    return at;
}

/// The space left in the window below the cursor.
ImVec2 spaceLeft(float bottomReserve = 0) {
    // The reserve keeps a strip free for the button under the map. The lower bound keeps the size
    // usable in a tiny window: 30 points left with a reserve of 40 would give -10, and 50 is
    // returned.
    const ImVec2 space = ImGui::GetContentRegionAvail();
    return {std::max(space.x, 50.0f), std::max(space.y - bottomReserve, 50.0f)};
}

/// The bull's-eye over the map's centre.
void drawBullsEye(ImVec2 centre) {
    // The four strokes run from 10 to 22 points off the centre, so they cross the ring of radius
    // 14 and leave the space around the inner circle open.
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircle(centre, 14, IM_COL32(244, 15, 151, 255), 0, 3);
    list->AddCircle(centre, 4, IM_COL32(244, 15, 151, 255), 0, 3);
    list->AddLine({centre.x - 22, centre.y}, {centre.x - 10, centre.y}, IM_COL32(244, 15, 151, 255), 2);
    list->AddLine({centre.x + 10, centre.y}, {centre.x + 22, centre.y}, IM_COL32(244, 15, 151, 255), 2);
    list->AddLine({centre.x, centre.y - 22}, {centre.x, centre.y - 10}, IM_COL32(244, 15, 151, 255), 2);
    list->AddLine({centre.x, centre.y + 10}, {centre.x, centre.y + 22}, IM_COL32(244, 15, 151, 255), 2);
}

// The screen with the search row, the map under a bull's-eye and the button that acts on the
// chosen place. The decisions lie in the model; the view only shows its state and reports events.
class MapScreenView : public Screen {
public:
    MapScreenView(std::unique_ptr<MapScreenModel> model, const LocalizedStrings& strings,
                  std::string appDir, std::string stylePath)
        : model_(std::move(model)), strings_(strings),
          widget_(std::make_unique<MapViewWidget>(std::move(appDir), std::move(stylePath))) {}
    // The shared entry is cleared only if it is still this view's: another map screen may have
    // been drawn since, and the frame loop would lose it. The model is told last, while the widget
    // and the model itself still exist.
    ~MapScreenView() override {
        if (shownMap().widget == widget_.get()) {
            shownMap() = {};
            shownScreenDue().reset();
        }
        model_->viewWillDisappear();
    }
    std::string title() const override { return strings_.text(model_->titleKey()); }

    void draw() override {
        lastDrawn() = std::chrono::steady_clock::now();
        // The start waits for the first draw because the free space is known only while the window
        // is being laid out. The screen size is set before `viewDidLoad` and the map's size before
        // `viewWillAppear`, so both are there when those calls run.
        if (!loaded_) {
            loaded_ = true;
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            model_->screenWidth = display.x;
            model_->screenHeight = display.y;
            model_->viewDidLoad();
            // Measured before the search row is laid out, so this is a first estimate; the widget
            // gets the space below that row further down.
            const ImVec2 space = spaceLeft(40);
            if (model_->map())
                model_->map()->setViewSize(space.x, space.y);
            model_->viewWillAppear();
        }
        WebMercatorMap* map = model_->map();
        if (!map)
            return;
        // The field edits a copy. Comparing it with the model's text afterwards shows whether
        // anything changed, so the model hears of real edits only, and through its own method.
        std::string text = model_->searchText;
        const bool entered = controls::textField("##search", strings_.text("map_search", "Search place"), text,
                                                 ImGuiInputTextFlags_EnterReturnsTrue, 280);
        UiProbe::item("map:search field");
        // This asks about the widget submitted last, so no other widget may come between it and
        // the search field. A tap on the map sets the flag back.
        if (ImGui::IsItemActive())
            model_->keyboardShown = true;
        if (model_->searchText != text)
            model_->searchTextChanged(text);
        ImGui::SameLine();
        // The button must stand before `entered`: the other way round, Enter would skip the call
        // and the button would be missing for that frame. Text typed in this frame has already
        // reached the model above.
        if (ImGui::Button(strings_.text("search", "Search").c_str()) || entered)
            model_->searchButtonClicked();
        UiProbe::item("map:search");
        if (!model_->searchMessage().empty()) {
            ImGui::SameLine();
            ImGui::TextUnformatted(model_->searchMessage().c_str());
            UiProbe::item("map:found:" + model_->searchMessage());
        }
        ImGui::SameLine();
        // The button names the style a press switches to.
        const bool satellite = model_->styleButtonImage() == "satellite";
        const std::string style = satellite ? strings_.text("satellite", "Satellite") : strings_.text("map", "Map");
        if (ImGui::Button((style + "##style").c_str()))
            model_->mapStyleButtonPressed();
        UiProbe::item("map:style");
        controls::textAfter(model_->latitudeLabel() + "  " + model_->longitudeLabel());
        UiProbe::item("map:coordinates");
        // The camera is formatted only when a probe listens. Latitude 50, longitude 14 and zoom 12
        // give "map:camera:50.00000 14.00000 12.00".
        if (UiProbe::enabled()) {
            // Where the map stands, for the window tests.
            const MapCamera camera = map->camera();
            UiProbe::item(fmt::format("map:camera:{:.5f} {:.5f} {:.2f}", camera.latitude,
                                      camera.longitude, camera.zoom));
        }
        if (map->mapType() == MapType::hybrid) {
            ImGui::SameLine();
            ImGui::TextColored(controls::palette().warningText, "%s",
                               strings_.text("map_no_satellite_offline",
                                             "No satellite imagery offline: the map is shown instead.")
                                   .c_str());
        }
        const ImVec2 space = spaceLeft(40);
        // Taken before the widget is drawn, because drawing moves the cursor and the bull's-eye
        // and the probe need the map's top left corner.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        // Renewed on every draw, so a map screen that comes to the front again after another one
        // closed is picked up by the frame loop without further steps.
        shownMap() = {widget_.get(), map};
        const auto events = widget_->draw(*map, space.x, space.y);
        // The model learns of the move before the button below is handled, so a press in the same
        // frame acts on the new camera. The coordinates above are already drawn and can follow in
        // the next frame at the earliest.
        if (events.cameraChanged)
            model_->cameraChanged();
        if (events.tap)
            model_->keyboardShown = false;
        // Drawn after the map so that it lies on top. With the origin at (10, 60) and a space of
        // 800 by 600, the centre is (410, 360).
        drawBullsEye({origin.x + space.x / 2, origin.y + space.y / 2});
        UiProbe::rect("map:view", origin.x, origin.y, space.x, space.y);
        if (!widget_->hasMapData())
            ImGui::TextUnformatted(
                strings_.text("map_nostyle", "No offline map style: the map shows no streets.").c_str());
        // The model answers with an image name, not with words; this turns it into the button's
        // label.
        const std::string go = model_->gotoImage() == "angle_selected"
                                   ? strings_.text("map_usethisplace", "Use this place")
                                   : strings_.text("map_gothere", "Go there");
        if (ImGui::Button((go + "##go").c_str(), ImVec2(200, 0)))
            model_->gotoButtonPressed();
        UiProbe::item("map:go");
    }

private:
    // Declared before the widget and therefore destroyed after it: the model is still there while
    // the widget is taken down.
    std::unique_ptr<MapScreenModel> model_;
    const LocalizedStrings& strings_;
    std::unique_ptr<MapViewWidget> widget_;
    bool loaded_ = false;
};

// The form for typing coordinates, either as degrees, minutes and seconds or as one decimal number
// for each axis. It records the time of its drawing but no map, so on its own it keeps the frame
// loop awake only through recent input.
class CoordinatesInputView : public Screen {
public:
    CoordinatesInputView(std::unique_ptr<CoordinatesInputModel> model, const LocalizedStrings& strings)
        : model_(std::move(model)), strings_(strings) {}
    std::string title() const override { return strings_.text(CoordinatesInputModel::kTitleKey); }

    void draw() override {
        lastDrawn() = std::chrono::steady_clock::now();
        if (!appeared_) {
            appeared_ = true;
            model_->viewWillAppear();
        }
        // Skips the leading "##" of the ID for the probe's name: "##lat deg" becomes "coords:lat
        // deg". Every ID passed here must start with those two characters.
        auto field = [](const char* id, std::string& value, float width) {
            controls::textField(id, "", value, 0, width);
            UiProbe::item(std::string("coords:") + (id + 2));
        };
        // Draws one axis: its name, the two hemisphere choices, the sign and the number fields.
        // `fields` and `ids` need three entries in the degree form and one in the decimal form.
        // The ID list is chosen by `decimalViewVisible` and the count by `degreeViewVisible`, so
        // the model has to keep the two flags opposite.
        auto row = [&](const char* name, int& segment, const char* first, const char* second,
                       bool minus, std::string* fields, const char* ids[]) {
            ImGui::TextUnformatted(name);
            ImGui::SameLine(110);
            if (ImGui::RadioButton(first, segment == 0)) {
                // The new choice is stored before the call, so the model finds it in place when it
                // reacts to the switch.
                segment = 0;
                model_->switchChanged();
            }
            ImGui::SameLine();
            if (ImGui::RadioButton(second, segment == 1)) {
                segment = 1;
                model_->switchChanged();
            }
            ImGui::SameLine();
            ImGui::TextUnformatted(minus ? "-" : " ");
            for (int i = 0; i < (model_->degreeViewVisible ? 3 : 1); ++i) {
                ImGui::SameLine();
                field(ids[i], fields[i], model_->degreeViewVisible ? 60.0f : 140.0f);
            }
        };
        // The model keeps each part in a member of its own, while `row` wants an array. The texts
        // are copied in here, edited, and copied back after both rows are drawn.
        std::string lat[3] = {model_->latHour, model_->latMin, model_->latSec};
        std::string lng[3] = {model_->lngHour, model_->lngMin, model_->lngSec};
        if (model_->decimalViewVisible) {
            lat[0] = model_->latDecimal;
            lng[0] = model_->lngDecimal;
        }
        const char* latIds[] = {"##lat deg", "##lat min", "##lat sec"};
        const char* lngIds[] = {"##lng deg", "##lng min", "##lng sec"};
        const char* latDecimalIds[] = {"##lat"};
        const char* lngDecimalIds[] = {"##lng"};
        const bool decimal = model_->decimalViewVisible;
        const std::string latitude = strings_.text("latitude", "Latitude");
        const std::string longitude = strings_.text("longitude", "Longitude");
        const std::string north = model_->hemisphereLetter('N'),
                          south = model_->hemisphereLetter('S');
        const std::string west = model_->hemisphereLetter('W'),
                          east = model_->hemisphereLetter('E');
        row(latitude.c_str(), model_->switchLatNS, north.c_str(), south.c_str(),
            model_->latMinusVisible, lat, decimal ? latDecimalIds : latIds);
        row(longitude.c_str(), model_->switchLngEW, west.c_str(), east.c_str(),
            model_->lngMinusVisible, lng, decimal ? lngDecimalIds : lngIds);
        // Written back to the same members the texts came from, and before the button is handled,
        // so that "Go" works with what was typed in this very frame.
        if (decimal) {
            model_->latDecimal = lat[0];
            model_->lngDecimal = lng[0];
        } else {
            model_->latHour = lat[0], model_->latMin = lat[1], model_->latSec = lat[2];
            model_->lngHour = lng[0], model_->lngMin = lng[1], model_->lngSec = lng[2];
        }
        // The button comes first so that it is drawn in every frame, also when Enter is pressed.
        // The key is asked for independently of any field, so it works wherever the focus is.
        if (ImGui::Button((strings_.text("go", "Go") + "##go").c_str(), ImVec2(120, 0)) ||
            ImGui::IsKeyPressed(ImGuiKey_Enter))
            model_->gotoPressed();
        UiProbe::item("coords:go");
    }

private:
    std::unique_ptr<CoordinatesInputModel> model_;
    const LocalizedStrings& strings_;
    bool appeared_ = false;
};

/// The map's engine for picking a place: what the map would load as a
/// viewpoint is handed to `picked` instead; the rest is the engine's.
class PlacePickEngine final : public MapScreenEngine {
public:
    // `picked` is called without a test, so it must hold a function: calling an empty one throws.
    // The wrapped engine is shared and goes on serving the other screens.
    PlacePickEngine(std::shared_ptr<MapScreenEngine> engine,
                    std::function<void(double latitude, double longitude)> picked)
        : engine_(std::move(engine)), picked_(std::move(picked)) {}
    bool present() const override { return engine_->present(); }
    shell::LatLng targetViewpointCoords() override { return engine_->targetViewpointCoords(); }
    // The one call that does not reach the wrapped engine. Only the position is passed on; the
    // rest of the viewpoint is dropped and nothing is loaded.
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override {
        picked_(viewpoint.latitude, viewpoint.longitude);
    }
    void setSnapshotViewpoint(const shell::ViewPoint& viewpoint) override {
        engine_->setSnapshotViewpoint(viewpoint);
    }
    void startLoadingSnapshot(const std::string& imagePath, const std::string& jsonPath,
                              bool photobrowserparent) override {
        engine_->startLoadingSnapshot(imagePath, jsonPath, photobrowserparent);
    }
    int coordinateFormat() const override { return engine_->coordinateFormat(); }
    std::optional<shell::LatLng> parseCoords(const std::string& text) override {
        return engine_->parseCoords(text);
    }

private:
    std::shared_ptr<MapScreenEngine> engine_;
    std::function<void(double, double)> picked_;
};

// The screen for choosing offline areas on a map. Unlike the map screen it has work that runs by
// the clock, so each draw also ticks the model and publishes when it next needs a frame.
class OfflineDataView : public Screen {
public:
    OfflineDataView(std::unique_ptr<OfflineDataModel> model, const LocalizedStrings& strings,
                    std::string appDir, std::string stylePath)
        : model_(std::move(model)), strings_(strings),
          widget_(std::make_unique<MapViewWidget>(std::move(appDir), std::move(stylePath))) {}
    // As on the map screen, only the view's own entry is cleared. The model then gets its two
    // closing calls in their order, while it and the widget still exist.
    ~OfflineDataView() override {
        if (shownMap().widget == widget_.get()) {
            shownMap() = {};
            shownScreenDue().reset();
        }
        model_->viewWillDisappear();
        model_->viewDidDisappear();
    }
    std::string title() const override { return strings_.text(OfflineDataModel::kTitleKey); }

    void draw() override {
        // One time for the whole frame: the start, the tick and a tap all count from the same
        // moment.
        const auto now = OfflineDataModel::Clock::now();
        lastDrawn() = now;
        if (!loaded_) {
            loaded_ = true;
            const ImVec2 space = spaceLeft(40);
            model_->map()->setViewSize(space.x, space.y);
            model_->viewDidLoad();
            model_->viewDidAppear(now);
        }
        // The tick comes first, so the sizes and the download state drawn below are already those
        // of this frame, and the due time read next takes the finished work into account.
        model_->tick(now);
        shownScreenDue() = model_->nextDue();
        WebMercatorMap* map = model_->map();
        if (!map)
            return;
        // A refusal goes before the information on a tap. When there is neither, a blank line
        // holds the place, so the map below does not jump as messages come and go.
        if (!model_->refusalText.empty()) {
            ImGui::TextColored(controls::palette().warningText, "%s", model_->refusalText.c_str());
            UiProbe::item("offline:refused:" + model_->refusalText);
        } else if (model_->tapInfoVisible && model_->tapInfoTop > 0) {
            ImGui::TextUnformatted(model_->tapInfoText.c_str());
        } else {
            ImGui::TextUnformatted(" ");
        }
        controls::textAfter(model_->newDataText + "  " + model_->newDataRemoveValue + "  " +
                            model_->newDataAddValue);
        if (!model_->newDataAddValue.empty() || !model_->newDataRemoveValue.empty())
            UiProbe::item("offline:sizes");
        if (!model_->newDataAddValue.empty())
            UiProbe::item("offline:add:" + model_->newDataAddValue);
        if (UiProbe::enabled()) {
            // Where the map stands, for the window tests.
            const MapCamera camera = map->camera();
            UiProbe::item(fmt::format("offline:camera:{:.5f} {:.5f} {:.2f}", camera.latitude,
                                      camera.longitude, camera.zoom));
        }
        // Only what a poll found: before it nothing is being downloaded yet.
        if (model_->downloading) {
            ImGui::SameLine();
            ImGui::TextUnformatted(strings_.text("offline_downloading", "(downloading)").c_str());
            UiProbe::item("offline:downloading");
        }
        // The strip for the button is reserved even while the button is hidden; otherwise the map
        // would change its size whenever it appeared.
        const ImVec2 space = spaceLeft(40);
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        shownMap() = {widget_.get(), map};
        const auto events = widget_->draw(*map, space.x, space.y);
        UiProbe::rect("offline:view", origin.x, origin.y, space.x, space.y);
        // This model is told only when the widget reports the camera idle, not on each change as
        // on the map screen.
        if (events.cameraIdle)
            model_->cameraIdle();
        if (events.tap)
            model_->tapAt(events.tap->first, events.tap->second, now);
        // Read after the tap is handled, so a button that the tap brings up or takes away follows
        // in the same frame.
        if (model_->updateButtonVisible) {
            if (ImGui::Button(strings_.text("apply", "Apply").c_str(), ImVec2(200, 0)))
                model_->updateButtonPressed();
            UiProbe::item("offline:apply");
        }
    }

private:
    std::unique_ptr<OfflineDataModel> model_;
    const LocalizedStrings& strings_;
    std::unique_ptr<MapViewWidget> widget_;
    bool loaded_ = false;
};

}  // namespace

// The engine is built from `context_`, so that member must be declared before it: members are
// initialized in the order of their declaration. Engine and geocoder are made once and shared by
// the screens opened later.
DesktopMapScreens::DesktopMapScreens(Context context)
    : context_(std::move(context)),
      engine_(std::make_shared<MapScreensBridgeEngine>(context_.bridge, context_.coordinateFormat)) {
    searchDatabase_ = std::make_shared<SearchDatabase_Bridge>();
    MainController_Bridge* bridge = &context_.bridge;
    // The sources keep this order: the search database, the metadata tiles, then the places on the
    // map. The last two get a callback instead of a list, so each call asks for the tiles
    // installed at that time. The captured bridge must outlive the geocoder.
    geocoder_ = std::make_shared<LocalPlaceGeocoder>(std::vector<LocalPlaceGeocoder::Source>{
        LocalPlaceGeocoder::searchDatabase(searchDatabase_),
        LocalPlaceGeocoder::metadataTiles([bridge] { return bridge->dataController_allInstalledMetTiles(); }),
        LocalPlaceGeocoder::mapPlaces([bridge] { return bridge->dataController_allInstalledMetTiles(); })});
}

DesktopMapScreens::~DesktopMapScreens() = default;

namespace {

/// The middle of the installed areas, at a zoom that shows them; none
/// without any.
std::optional<MapCamera> installedAreasCamera(const std::vector<std::int64_t>& tiles) {
    // The bounds start reversed, so the first corner replaces all four. Corners at latitude 45 and
    // 46 give south 45 and north 46. Without any tile they stay reversed, which the test after the
    // loop turns into no camera.
    double south = 90, north = -90, west = 180, east = -180;
    for (const std::int64_t hash : tiles)
        for (const MapPoint& corner : OfflineDataModel::tilePolygon(hash)) {
            south = std::min(south, corner.latitude);
            north = std::max(north, corner.latitude);
            west = std::min(west, corner.longitude);
            east = std::max(east, corner.longitude);
        }
    if (south > north || west > east)
        return std::nullopt;
    return MapScreenModel::cameraOver(west, south, east, north);
}

}  // namespace

// The hooks common to the map's modes. Screens, defaults and bridge are captured as pointers, so
// they must outlive every model that holds these hooks; the callbacks for the own position and the
// served areas are copied.
MapScreenModel::Hooks DesktopMapScreens::mapHooks() const {
    MapScreenModel::Hooks hooks;
    ScreenStack* screens = &context_.screens;
    hooks.pop = [screens](std::function<void()> after) { screens->popToPanorama(std::move(after)); };
    UserDefaults* defaults = &context_.defaults;
    MainController_Bridge* bridge = &context_.bridge;
    auto own = context_.ownPosition;
    // The first source with an answer wins: the last stored viewpoint, then the own position, both
    // at zoom 12, then the installed areas at a zoom that fits them. The result is empty if none
    // of them has a place.
    hooks.likelyPlace = [defaults, bridge, own]() -> std::optional<MapCamera> {
        constexpr double kPlaceZoom = 12;
        if (const auto last = shell::ViewPoint::loadLast(*defaults))
            return MapCamera{last->latitude, last->longitude, kPlaceZoom};
        // The callback is optional, and calling an empty one would throw, hence the test before
        // it.
        if (const auto position = own ? own() : std::nullopt)
            return MapCamera{position->latitude, position->longitude, kPlaceZoom};
        return installedAreasCamera(bridge->dataController_allInstalledMetTiles());
    };
    // Nothing installed yet: the regions the content server has data for,
    // all of them in sight.
    hooks.servedPlace = [served = context_.servedAreas](std::function<void(std::vector<MapRegion>)> show) {
        // Without a source, or with an empty answer, `show` is not called at all, so the model
        // must not depend on hearing back.
        if (!served)
            return;
        // The answer may come after this hook has returned, so `show` is moved into the callback
        // that needs it.
        served([show = std::move(show)](std::vector<HttpDownloadController::ServedArea> areas) {
            if (areas.empty())
                return;
            std::vector<MapRegion> regions;
            // A region is given by two corners, north-west first. North 51, west 12, south 48 and
            // east 18 become {51, 12} and {48, 18}.
            for (const auto& area : areas)
                regions.push_back({{area.north, area.west}, {area.south, area.east}});
            spdlog::info("app: the map opens over the served data: {} regions", regions.size());
            show(std::move(regions));
        });
    };
    // Place names come only with an area's data.
    hooks.namesInstalled = [bridge] {
        return !bridge->dataController_allInstalledMetTiles().empty();
    };
    hooks.ownPosition = [own]() -> std::optional<MapPoint> {
        if (const auto position = own ? own() : std::nullopt)
            return MapPoint{position->latitude, position->longitude};
        return std::nullopt;
    };
    return hooks;
}

// Starts the optional fetch of the base map before the screen is pushed. Model and view are new
// for each opening; what outlasts them is the shared engine, the geocoder and the defaults.
void DesktopMapScreens::openMap() {
    if (context_.fetchBaseMap)
        context_.fetchBaseMap();
    MapScreenModel::Hooks hooks = mapHooks();
    auto model = std::make_unique<MapScreenModel>(engine_, geocoder_, context_.defaults, context_.strings, hooks);
    context_.screens.push(std::make_shared<MapScreenView>(std::move(model), context_.strings,
                                                          context_.appDir, context_.stylePath));
}

// Opens the same map as `openMap`, but over an engine that hands the chosen place to `picked`
// instead of loading it. `picked` must not be empty.
void DesktopMapScreens::openMapForPosition(
    std::function<void(double latitude, double longitude)> picked) {
    if (context_.fetchBaseMap)
        context_.fetchBaseMap();
    MapScreenModel::Hooks hooks = mapHooks();
    auto engine = std::make_shared<PlacePickEngine>(engine_, std::move(picked));
    auto model = std::make_unique<MapScreenModel>(engine, geocoder_, context_.defaults, context_.strings, hooks);
    context_.screens.push(std::make_shared<MapScreenView>(std::move(model), context_.strings,
                                                          context_.appDir, context_.stylePath));
}

void DesktopMapScreens::openMapForPicture(
    bool shared, std::function<std::optional<std::string>(double, double)> importAt,
    std::function<void()> showNoLocationHint) {
    if (context_.fetchBaseMap)
        context_.fetchBaseMap();
    MapScreenModel::Hooks hooks = mapHooks();
    // A picture dropped on the window has no browser under the map: it is
    // imported all the same (open browsers reload themselves).
    hooks.photoBrowserOnTop = [] { return true; };
    // Only the place is passed on. The string argument is ignored, so `importAt` has to know by
    // itself which picture is meant.
    hooks.importImage = [importAt](const std::string&, double latitude, double longitude) {
        return importAt(latitude, longitude);
    };
    hooks.showNoLocationHint = std::move(showNoLocationHint);
    auto model = std::make_unique<MapScreenModel>(engine_, geocoder_, context_.defaults, context_.strings, hooks);
    // Mode and image are set before the push, because the view's first draw calls `viewDidLoad`
    // and the model should be complete by then.
    model->mode = shared ? MapScreenModel::Mode::shareimage : MapScreenModel::Mode::importimage;
    model->selectedImage = "picture";
    context_.screens.push(std::make_shared<MapScreenView>(std::move(model), context_.strings,
                                                          context_.appDir, context_.stylePath));
}

void DesktopMapScreens::openViewpointSelection(const shell::ViewPoint& viewpoint) {
    if (context_.fetchBaseMap)
        context_.fetchBaseMap();
    MapScreenModel::Hooks hooks = mapHooks();
    auto model = std::make_unique<MapScreenModel>(engine_, geocoder_, context_.defaults, context_.strings, hooks);
    // The mode and the viewpoint to start from have to be in place before the view's first draw,
    // which starts the model.
    model->mode = MapScreenModel::Mode::viewpointselection;
    model->initviewpoint = viewpoint;
    context_.screens.push(std::make_shared<MapScreenView>(std::move(model), context_.strings,
                                                          context_.appDir, context_.stylePath));
}

// This screen shows no map, so no base map is fetched for it.
void DesktopMapScreens::openCoordinatesInput() {
    CoordinatesInputModel::Hooks hooks;
    Clipboard* clipboard = &context_.clipboard;
    Toasts* toasts = &context_.toasts;
    const LocalizedStrings* strings = &context_.strings;
    ScreenStack* screens = &context_.screens;
    hooks.clipboardText = [clipboard] { return clipboard->text(); };
    // `toast` receives a key, looks it up and shows the text for 3 seconds. `refused` below
    // receives finished text, which must not be looked up again, and shows it for 5.
    hooks.toast = [toasts, strings](const std::string& key) {
        toasts->show(strings->text(key), Toasts::Clock::now(), std::chrono::seconds(3));
    };
    hooks.pop = [screens] { screens->popToPanorama(); };
    hooks.refused = [toasts](const std::string& text) {
        toasts->show(text, Toasts::Clock::now(), std::chrono::seconds(5));
    };
    context_.screens.push(std::make_shared<CoordinatesInputView>(
        std::make_unique<CoordinatesInputModel>(engine_, context_.strings, hooks), context_.strings));
}

void DesktopMapScreens::openOfflineData() {
    if (context_.fetchBaseMap)
        context_.fetchBaseMap();
    OfflineDataModel::Hooks hooks;
    ScreenStack* screens = &context_.screens;
    const LocalizedStrings* strings = &context_.strings;
    // Goes back one screen, to whatever lies beneath, whereas the map's hook returns all the way
    // to the panorama.
    hooks.pop = [screens](std::function<void()> after) { screens->pop(std::move(after)); };
    hooks.checkDataMigration = context_.checkDataMigration;
    hooks.text = [strings](const std::string& key) { return strings->text(key); };
    hooks.startDownloads = context_.startDownloads;
    // The grid over a blank map told nothing while nothing is installed:
    // the regions the server has data for are outlined, as on the map.
    hooks.servedPlace = mapHooks().servedPlace;
    // Each call builds a full set of map hooks of which one is kept. That works because the hook
    // holds its own copy of the callback and nothing of the temporary set.
    hooks.ownPosition = mapHooks().ownPosition;
    context_.screens.push(std::make_shared<OfflineDataView>(
        std::make_unique<OfflineDataModel>(engine_, hooks), context_.strings, context_.appDir,
        context_.stylePath));
}

// To be called for each input event; `beforeFrame` counts from this time.
void DesktopMapScreens::inputArrived() { lastInput_ = std::chrono::steady_clock::now(); }

// Prepares the shown map for the coming frame and tells whether there is a reason to draw on
// instead of idling: loading, a held button, recent input or a timer that has run out.
bool DesktopMapScreens::beforeFrame() {
    const auto now = std::chrono::steady_clock::now();
    // Input counts only while one of these screens is being drawn. With a draw 300 ms ago, an
    // event 200 ms ago still counts, and one 600 ms ago no longer does.
    const bool shownLately = now - lastDrawn() < std::chrono::seconds(1);
    // Keys, typing and clicks take effect in the frames that follow them.
    const bool input = shownLately && now - lastInput_ < std::chrono::milliseconds(500);
    const ShownMap shown = shownMap();
    // Without a map on show, as with the coordinates form alone, there is nothing to load or drag,
    // and recent input is the only reason left.
    if (!shown.widget || !shown.map)
        return input;
    const bool timerDue = shownScreenDue() && *shownScreenDue() <= now;
    // Called on a line of its own because inside the `||` below it would be skipped whenever an
    // earlier term is true, and the widget needs this call before every frame.
    const bool loading = shown.widget->beforeFrame(*shown.map);
    // A drag over the map moves it every frame, with or without new events.
    const bool held = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    return loading || held || input || timerDue;
}

// The time by which an idle window has to wake. Empty means that no timed work is waiting or no
// map is on show.
std::optional<std::chrono::steady_clock::time_point> DesktopMapScreens::nextTimer() const {
    return shownMap().widget ? shownScreenDue() : std::nullopt;
}

// Reaches the widget that the latest draw recorded, while `beforeFrame` works with the one left by
// the draw before. Does nothing when no map is shown.
void DesktopMapScreens::afterFrame() {
    if (const ShownMap shown = shownMap(); shown.widget)
        shown.widget->afterFrame();
}
