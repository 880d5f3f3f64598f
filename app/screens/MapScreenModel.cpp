/*
 * Drives the map screen from start camera to confirmed place. The modes share the camera, markers,
 * search and labels, and differ in the title, the start position and what handOn does with the
 * result. The caller sets the mode and its inputs first, then calls viewDidLoad for style and
 * markers and viewWillAppear for the camera. Searches move the camera and remember the place
 * found; gotoButtonPressed reads the camera and passes its position through the pop to handOn.
 */
#include "MapScreenModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "LocalPlaceGeocoder.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ShellUtilities.h"
#include "shell/UserDefaults.h"

// The defaults and strings are held by reference and must outlive the model; engine and geocoder
// are shared and may be null.
MapScreenModel::MapScreenModel(std::shared_ptr<MapScreenEngine> engine,
                               std::shared_ptr<PlaceGeocoder> geocoder, UserDefaults& defaults,
                               const LocalizedStrings& strings, Hooks hooks)
    : engine_(std::move(engine)), geocoder_(std::move(geocoder)), defaults_(defaults), strings_(strings),
      hooks_(std::move(hooks)) {}

// The latitude limit stays just within the square Web Mercator map, which ends near 85.05 degrees.
// NaN fails the comparisons and counts as invalid.
bool MapScreenModel::isValid(double latitude, double longitude) {
    return latitude >= -85.0 && latitude <= 85.0 && longitude >= -180.0 && longitude <= 180.0;
}

double MapScreenModel::searchRadius(double latitude, double zoom, double screenWidth,
                                    double screenHeight) {
    // Metres per point at the equator, halved with each zoom step and shrunk by the cosine of the
    // latitude. At the equator, zoom 12 and 1280 by 720 points: 156543.03392 / 4096 * 640, about
    // 24460 m; at latitude 60 half of that.
    return std::cos(latitude * std::numbers::pi / 180.0) * 156543.03392 / std::exp2(zoom) *
           std::max(screenWidth, screenHeight) * 0.5;
}

std::string MapScreenModel::titleKey() const {
    switch (mode) {
    case Mode::importimage:
    case Mode::shareimage:
        return "photo_import";
    case Mode::viewpointselection:
        return "search_menu";
    default:
        return "maps";
    }
}

// Reads `mode` and `initviewpoint`, so both must be set before this call. The map already exists,
// being made together with the model.
void MapScreenModel::viewDidLoad() {
    if (mode != Mode::viewpoint)
        gotoImage_ = "angle_selected";
    // Without a stored style the map starts with 0, terrain.
    applyStyle(static_cast<int>(defaults_.integer(kStyleKey, 0, 1).value_or(0)));
    // Independent of the engine and the mode: this marker is added whenever the hook gives a
    // position.
    if (hooks_.ownPosition)
        if (const auto own = hooks_.ownPosition())
            placeMarker(own->latitude, own->longitude, kOwnPositionIcon);
    if (mode == Mode::viewpointselection && initviewpoint) {
        placeMarker(initviewpoint->latitude, initviewpoint->longitude);
    } else if (engine_ && engine_->present()) {
        // The target can be out of range while the engine has no viewpoint; placeMarker then adds
        // nothing.
        const shell::LatLng target = engine_->targetViewpointCoords();
        placeMarker(target.latitude, target.longitude);
    }
}

// Chooses the start camera from the most certain source down: the given viewpoint, the engine's
// target, the likely place, and last the regions the server names.
void MapScreenModel::viewWillAppear() {
    if (map_) {
        if (mode == Mode::viewpointselection && initviewpoint) {
            map_->moveCamera({initviewpoint->latitude, initviewpoint->longitude, 15});
        } else if (engine_ && engine_->present()) {
            const shell::LatLng target = engine_->targetViewpointCoords();
            if (isValid(target.latitude, target.longitude)) {
                // Exactly 0/0 passes the range test but gets zoom 2, a wide view, where a real
                // target gets 15.
                const bool origin = target.latitude == 0.0 && target.longitude == 0.0;
                map_->moveCamera({target.latitude, target.longitude, origin ? 2.0 : 15.0});
            } else if (const auto likely = hooks_.likelyPlace ? hooks_.likelyPlace() : std::nullopt) {
                // No viewpoint yet (a first start without a fix): not the
                // whole world, but where the person probably is.
                map_->moveCamera(*likely);
            } else {
                showServedPlace();
            }
        } else {
            // No engine to ask: a fixed view around 0/0.
            map_->moveCamera({0, 0, 5});
        }
    }
    // Fills the coordinate labels for the start camera.
    cameraChanged();
    if ((mode == Mode::importimage || mode == Mode::shareimage) && hooks_.showNoLocationHint)
        hooks_.showNoLocationHint();
}

void MapScreenModel::showServedPlace() {
    askServedPlace(hooks_.servedPlace, map_.get(), alive_,
                   [this](const std::vector<MapRegion>&, const MapCamera& over, bool moved) {
        // The person has moved the map or searched meanwhile: theirs wins.
        if (moved || !map_)
            return;
        map_->moveCamera(over);
        cameraChanged();
    });
}

void MapScreenModel::askServedPlace(const ServedPlace& servedPlace, WebMercatorMap* map,
                                    const std::shared_ptr<const bool>& alive, ServedThen then) {
    if (!servedPlace || !map)
        return;
    // Taken before asking, because the answer may come much later; comparing with it tells whether
    // the map moved in between.
    const MapCamera before = map->camera();
    servedPlace([map, alive = std::weak_ptr<const bool>(alive), before,
                 then = std::move(then)](std::vector<MapRegion> regions) {
        if (alive.expired() || regions.empty())
            return;
        // The outlines are drawn even if the map was moved; only the camera change is left to
        // `then`.
        const MapCamera over = outlineServedRegions(*map, regions);
        const MapCamera now = map->camera();
        // Compared exactly, so the smallest pan or zoom counts as a move.
        then(regions, over, now.latitude != before.latitude || now.longitude != before.longitude ||
                       now.zoom != before.zoom);
    });
}

MapCamera MapScreenModel::outlineServedRegions(WebMercatorMap& map,
                                               const std::vector<MapRegion>& regions) {
    // Starts inside out, so the first region replaces all four limits. An empty list would leave
    // it so and give 0/0 at zoom 9; askServedPlace stops before that.
    double south = 90, north = -90, west = 180, east = -180;
    for (const MapRegion& region : regions) {
        west = std::min(west, region.farLeft.longitude);
        north = std::max(north, region.farLeft.latitude);
        east = std::max(east, region.nearRight.longitude);
        south = std::min(south, region.nearRight.latitude);
        // Nothing is installed yet, so the map is blank: the outlines
        // show where there is data to pick a place in.
        auto outline = std::make_shared<MapOverlay>();
        // The corners run round the box: north-west, north-east, south-east, south-west. Another
        // order would make the sides cross.
        outline->points = {region.farLeft,
                           {region.farLeft.latitude, region.nearRight.longitude},
                           region.nearRight,
                           {region.nearRight.latitude, region.farLeft.longitude}};
        outline->fill = kServedFill;
        outline->stroke = kServedStroke;
        outline->strokeWidth = 2;
        map.add(std::move(outline));
    }
    return cameraOver(west, south, east, north);
}

MapCamera MapScreenModel::cameraOver(double west, double south, double east, double north) {
    // The larger side in degrees decides. The floor of 0.01 keeps a single point from dividing by
    // zero.
    const double span = std::max({north - south, east - west, 0.01});
    // Each zoom step halves the degrees shown. Latitudes 46 to 48 and longitudes 9 to 11 span 2
    // degrees: log2(180) is about 7.5, centred on 47/10. A single point would give about 15 and is
    // held at 9.
    const double zoom = std::clamp(std::log2(360.0 / span), 2.0, 9.0);
    return MapCamera{(south + north) / 2, (west + east) / 2, zoom};
}

// The map is not made again, so a later viewWillAppear sets no camera. A search still updates its
// message then, but moves nothing.
void MapScreenModel::viewWillDisappear() { map_.reset(); }

void MapScreenModel::applyStyle(int style) {
    if (map_)
        map_->setMapType(style == 1 ? MapType::hybrid : MapType::terrain);
    // The button pictures the style it would switch to, not the one shown.
    styleButtonImage_ = style == 1 ? "map" : "satellite";
}

void MapScreenModel::mapStyleButtonPressed() {
    // Toggles from what the map shows, not from the stored value; without a map the result is 0.
    const int style = map_ && map_->mapType() == MapType::terrain ? 1 : 0;
    applyStyle(style);
    // Stored only on a press; viewDidLoad applies the value without writing it back.
    defaults_.setInteger(kStyleKey, style);
}

void MapScreenModel::placeMarker(double latitude, double longitude, const char* icon) {
    // Silently ignores positions out of range, which lets viewDidLoad pass the engine's target
    // untested.
    if (!map_ || !isValid(latitude, longitude))
        return;
    auto marker = std::make_shared<MapOverlay>();
    marker->kind = MapOverlay::Kind::marker;
    marker->points = {{latitude, longitude}};
    marker->icon = icon;
    marker->tappable = false;
    map_->add(std::move(marker));
}

// Rebuilds both labels from the camera. The format comes from the engine, so without one the
// labels keep their last text.
void MapScreenModel::cameraChanged() {
    if (!map_ || !engine_ || !engine_->present())
        return;
    const MapCamera camera = map_->camera();
    const int format = engine_->coordinateFormat();
    const auto letter = [this](char hemisphere) {
        return CoordinatesFormatter::hemisphereLetter(strings_, hemisphere);
    };
    // The letter carries the sign, so the number is formatted without it: -33.9 becomes S with
    // 33.9. Zero counts as N, and as E for the longitude.
    latitudeLabel_ = CoordinatesFormatter::format(letter(camera.latitude < 0 ? 'S' : 'N'), true,
                                                  format, std::fabs(camera.latitude));
    longitudeLabel_ = CoordinatesFormatter::format(letter(camera.longitude < 0 ? 'W' : 'E'), true,
                                                   format, std::fabs(camera.longitude));
}

// Clearing the field also puts the keyboard away; other text leaves it as it is.
void MapScreenModel::searchTextChanged(const std::string& text) {
    searchText = text;
    if (text.empty())
        keyboardShown = false;
}

void MapScreenModel::searchButtonClicked() {
    MainController_Bridge::log_info("app: search " + searchText);
    // The camera before any move gives the centre that the geocoder measures from.
    const MapCamera camera = map_ ? map_->camera() : MapCamera{};
    const double radius = searchRadius(camera.latitude, camera.zoom, screenWidth, screenHeight);
    MainController_Bridge::log_info(fmt::format("app: search at {} {} zoom {} radius {} m: {}",
                                                camera.latitude, camera.longitude, camera.zoom,
                                                std::lround(radius), searchText));
    // Copied because the field is cleared next, while the text is still needed for the lookup and
    // the message.
    const std::string text = searchText;
    searchText.clear();
    keyboardShown = false;
    // Coordinates are tried before names. A pair that parses but lies out of range, such as
    // latitude 88, goes on to the name search as ordinary text.
    if (const auto typed = engine_ ? engine_->parseCoords(text) : std::nullopt;
        typed && isValid(typed->latitude, typed->longitude)) {
        // The empty name means that confirming this spot hands on a viewpoint without a name.
        found_ = PlaceGeocoder::Place{{typed->latitude, typed->longitude}, ""};
        searchMessage_ = strings_.filled("map_search_found", "Found: %@",
                                         {shell::LatLng(typed->latitude, typed->longitude).description()});
        if (map_) {
            map_->animateTo(typed->latitude, typed->longitude);
            map_->animateToZoom(12);
            cameraChanged();
        }
        return;
    }
    // Without a geocoder the search ends here, and the last message and place found stay.
    if (!geocoder_)
        return;
    geocoder_->geocode(text, {camera.latitude, camera.longitude, radius, "region"},
                       [this, text](std::optional<PlaceGeocoder::Place> place, const std::string& error) {
                           // A failed search leaves `found_` alone, so an earlier place still
                           // lends its name if the camera is at it.
                           if (!place) {
                               MainController_Bridge::log_error("app: " + error);
                               // Before any area's data is installed the
                               // search knows no names at all: saying that
                               // nothing was found would mislead.
                               const bool namesKnown =
                                   !hooks_.namesInstalled || hooks_.namesInstalled();
                               searchMessage_ =
                                   namesKnown
                                       ? strings_.filled("map_search_none", "No place found for \"%@\"",
                                                         {text})
                                       : strings_.text("map_search_names_later",
                                                       "Place names come with the data: type "
                                                       "coordinates (47.14 9.52) or move the map.");
                               return;
                           }
                           found_ = place;
                           // The message is set before the map is tested, so the user gets it even
                           // without a map.
                           searchMessage_ =
                               place->name.empty()
                                   ? strings_.text("map_search_found_unnamed", "Found")
                                   : strings_.filled("map_search_found", "Found: %@", {place->name});
                           if (!map_)
                               return;
                           map_->animateTo(place->position.latitude, place->position.longitude);
                           map_->animateToZoom(12);
                           cameraChanged();
                       });
}

// Without a map or a way to pop, the press does nothing: the result can only be handed on after
// the pop.
void MapScreenModel::gotoButtonPressed() {
    if (!map_)
        return;
    const MapCamera camera = map_->camera();
    if (!hooks_.pop)
        return;
    // Still at the place found (within what a pixel is at street zoom): its name.
    constexpr double kSamePlaceMetres = 25.0;
    std::string name;
    // A small nudge keeps the name: 0.0002 degrees of latitude are about 22 m and pass, 0.0003 are
    // about 33 m and drop it.
    if (found_ && LocalPlaceGeocoder::distance({camera.latitude, camera.longitude}, found_->position) <=
                      kSamePlaceMetres)
        name = found_->name;
    // The screen is gone when the action runs: it takes copies of what it needs.
    hooks_.pop([engine = engine_, hooks = hooks_, mode = mode, image = selectedImage,
                latitude = camera.latitude, longitude = camera.longitude, name] {
        // A static method, so it works on the captured copies alone; the shared pointer keeps the
        // engine alive until the action has run.
        handOn(engine.get(), hooks, mode, image, latitude, longitude, name);
    });
}

void MapScreenModel::handOn(MapScreenEngine* engine, const Hooks& hooks, Mode mode,
                            const std::optional<std::string>& selectedImage, double latitude,
                            double longitude, const std::string& name) {
    // Tested only now, after the pop: without an engine the screen still closes, but nothing is
    // handed on, not even an image import.
    if (!engine || !engine->present())
        return;
    const shell::ViewPoint chosen(name, kSourceMap, latitude, longitude);
    switch (mode) {
    case Mode::viewpoint:
        engine->startLoadingViewpoint(chosen);
        break;
    case Mode::viewpointselection:
        engine->setSnapshotViewpoint(chosen);
        break;
    case Mode::importimage:
        // The import happens only if the photo browser is what the pop uncovered, and the browser
        // is refreshed after it so that it lists the new photo. The path returned is not needed
        // here.
        if (hooks.photoBrowserOnTop && hooks.photoBrowserOnTop() && selectedImage &&
            hooks.importImage) {
            hooks.importImage(*selectedImage, latitude, longitude);
            if (hooks.refreshPhotoBrowser)
                hooks.refreshPhotoBrowser();
        }
        break;
    case Mode::shareimage: {
        std::optional<std::string> photo;
        if (selectedImage && hooks.importImage)
            photo = hooks.importImage(*selectedImage, latitude, longitude);
        // Cleared whether or not the import gave a photo, so a failed import does not leave the
        // shared image pending.
        if (hooks.clearSharedImage)
            hooks.clearSharedImage();
        // Only an imported photo is opened. Its data path is the photo's path with the ending
        // added, so a.jpg goes with a.jpg.json.
        if (photo)
            engine->startLoadingSnapshot(*photo, *photo + ".json", false);
        break;
    }
    }
}
