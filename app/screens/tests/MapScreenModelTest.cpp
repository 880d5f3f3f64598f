// The map screen: its four jobs each act only after the pop, the position
// test, the camera at the engine's viewpoint (zoom 2 at exactly 0,0), the
// style button and the search radius.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "MapScreensFakes.h"
#include "base/BuildTree.h"
#include "screens/LocalPlaceGeocoder.h"
#include "screens/MapScreenModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/UserDefaults.h"

namespace {

using Mode = MapScreenModel::Mode;

// Everything a map screen needs around it, with the hooks writing to one event list. The pop is
// held back until a test finishes it, so the time between pressing the button and the return of
// the screen below can be looked at.
struct Harness {
    // Shared with the model, so the calls can still be read after the model is gone.
    std::shared_ptr<RecordingMapEngine> engine = std::make_shared<RecordingMapEngine>();
    UserDefaults defaults;
    LocalizedStrings strings;  // no table: the English texts
    std::vector<std::string> events;
    // The action handed to the last pop; empty when no pop is waiting.
    std::function<void()> pendingPop;
    bool browserOnTop = true;
    // What the import hook answers: the path of the imported photo, or nothing for a failed
    // import.
    std::optional<std::string> importAnswer = "/photos/OV_00001.jpg";

    // The hooks point back to this harness, so it has to outlive each model made with them. The
    // tests keep to this by declaring the harness first.
    MapScreenModel::Hooks hooks() {
        MapScreenModel::Hooks h;
        h.pop = [this](std::function<void()> after) {
            events.push_back("pop");
            // Kept and not run, as the real screen below is not back on top yet.
            pendingPop = std::move(after);
        };
        h.photoBrowserOnTop = [this] { return browserOnTop; };
        h.importImage = [this](const std::string& image, double lat, double lng) {
            // The numbers are written with six decimals, which is why the expected text reads
            // "47.100000 9.500000".
            events.push_back("import " + image + " " + std::to_string(lat) + " " + std::to_string(lng));
            return importAnswer;
        };
        h.refreshPhotoBrowser = [this] { events.push_back("refresh"); };
        h.clearSharedImage = [this] { events.push_back("clearShared"); };
        h.showNoLocationHint = [this] { events.push_back("hint"); };
        return h;
    }
    std::unique_ptr<MapScreenModel> make(Mode mode, std::shared_ptr<PlaceGeocoder> geocoder = {}) {
        auto model = std::make_unique<MapScreenModel>(engine, geocoder, defaults, strings, hooks());
        // The mode is set right after construction and before viewDidLoad, which a test calls
        // itself.
        model->mode = mode;
        return model;
    }
    /// The screen below comes back on top: the pop's action runs.
    void finishPop() {
        ASSERT_TRUE(pendingPop);
        // The action is taken out and the member emptied before the call. A pop requested by the
        // action itself is then kept, and finishing twice without a new pop fails.
        auto action = std::move(pendingPop);
        pendingPop = {};
        action();
    }
};

TEST(MapScreenModel, EachJobActsOnlyAfterThePop) {
    const struct {
        Mode mode;
        std::vector<std::string> engineCalls;
        std::vector<std::string> hookEvents;  // after "pop"
    } cases[] = {
        {Mode::viewpoint, {"startLoadingViewpoint"}, {}},
        {Mode::viewpointselection, {"setSnapshotViewpoint"}, {}},
        {Mode::importimage, {}, {"import shared.jpg 47.100000 9.500000", "refresh"}},
        {Mode::shareimage,
         {"startLoadingSnapshot /photos/OV_00001.jpg /photos/OV_00001.jpg.json false"},
         {"import shared.jpg 47.100000 9.500000", "clearShared"}},
    };
    for (const auto& c : cases) {
        // A new harness for each job, so calls and events of one job cannot pass for those of the
        // next.
        Harness h;
        auto model = h.make(c.mode);
        model->selectedImage = "shared.jpg";
        model->viewDidLoad();
        model->viewWillAppear();
        // The centre of the camera is the chosen place: these coordinates have to come back in the
        // import event and in the viewpoint.
        model->map()->moveCamera({47.1, 9.5, 12});
        // The two image jobs have already shown their hint when appearing; it is cleared so that
        // the pop stands alone below.
        h.events.clear();
        model->gotoButtonPressed();
        // Nothing happens before the screen below is on top again.
        EXPECT_EQ(h.events, std::vector<std::string>{"pop"}) << int(c.mode);
        EXPECT_TRUE(h.engine->calls.empty()) << int(c.mode);
        // The screen is gone by the time the action runs.
        model.reset();
        h.events.clear();
        // The model has been destroyed, so the waiting action must bring along the image name, the
        // place and the hooks it needs.
        h.finishPop();
        EXPECT_EQ(h.engine->calls, c.engineCalls) << int(c.mode);
        EXPECT_EQ(h.events, c.hookEvents) << int(c.mode);
        // A job that gives the engine no viewpoint has nothing to check here, and the loop is
        // simply empty.
        for (const shell::ViewPoint& v : h.engine->viewpoints) {
            EXPECT_EQ(v.source, 4u);
            EXPECT_EQ(v.name, "");
            EXPECT_NEAR(v.latitude, 47.1, 1e-9);
            EXPECT_NEAR(v.longitude, 9.5, 1e-9);
            EXPECT_EQ(v.elevation, 0);
            EXPECT_EQ(v.horizaccuracy, -1);
            EXPECT_EQ(v.gpsaltitude, -1);
        }
    }
}

TEST(MapScreenModel, ImportNeedsTheBrowserOnTopAndShareClearsEvenWithoutAFile) {
    Harness h;
    // The question whether the photo browser is on top is asked by the action after the pop. With
    // the answer no, it neither imports nor refreshes.
    h.browserOnTop = false;
    auto model = h.make(Mode::importimage);
    model->selectedImage = "a.jpg";
    model->viewDidLoad();
    model->gotoButtonPressed();
    h.events.clear();
    h.finishPop();
    EXPECT_TRUE(h.events.empty());

    Harness s;
    // The import now fails. The shared image is still cleared, or it would be offered again, but
    // no snapshot is loaded.
    s.importAnswer.reset();
    auto share = s.make(Mode::shareimage);
    share->selectedImage = "b.jpg";
    share->viewDidLoad();
    share->gotoButtonPressed();
    s.events.clear();
    s.finishPop();
    // The first event is the attempted import and the second the clearing. The size is checked
    // fatally because the second is read by position.
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[1], "clearShared");
    EXPECT_TRUE(s.engine->calls.empty());
}

TEST(MapScreenModel, GoWithoutNavigationOrMapDoesNothing) {
    Harness h;
    MapScreenModel::Hooks hooks = h.hooks();
    // An empty function stands for a screen that is not inside any navigation; the model has to
    // test it before calling.
    hooks.pop = {};
    MapScreenModel model(h.engine, nullptr, h.defaults, h.strings, hooks);
    model.selectedImage = "x.jpg";
    model.mode = Mode::shareimage;
    model.viewDidLoad();
    model.gotoButtonPressed();
    // Not even the hint is among the events: it belongs to viewWillAppear, which was not called
    // here.
    EXPECT_TRUE(h.events.empty());
    EXPECT_TRUE(h.engine->calls.empty());

    Harness g;
    auto gone = g.make(Mode::viewpoint);
    // Once the screen is disappearing, pressing the button does not even ask for the pop, so there
    // is no action to finish.
    gone->viewWillDisappear();
    gone->gotoButtonPressed();
    EXPECT_TRUE(g.events.empty());
}

TEST(MapScreenModel, PositionTestIncludesItsBounds) {
    // Latitude reaches from -85 to 85 and longitude from -180 to 180, with the ends included. Each
    // bound comes with a value 0.0001 beyond it that has to fail, and 0,0 is an ordinary valid
    // place.
    const struct {
        double lat, lng;
        bool valid;
    } cases[] = {{85.0, 0, true},      {-85.0, 180.0, true}, {0, -180.0, true},
                 {85.0001, 0, false},  {-85.0001, 0, false}, {0, 180.0001, false},
                 {0, -180.0001, false}, {0, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(MapScreenModel::isValid(c.lat, c.lng), c.valid) << c.lat << " " << c.lng;
}

TEST(MapScreenModel, CameraAndMarkerFollowTheEngineViewpoint) {
    // The zoom depends on an exact comparison with 0,0: there it is 2, while 0.0001 degrees away
    // it is already 15. An invalid place leaves both the camera and the markers alone.
    const struct {
        double lat, lng;
        bool moved;
        double zoom;
    } cases[] = {
        {0.0, 0.0, true, 2},        // exactly 0,0
        {0.0001, 0.0, true, 15},    // not exactly
        {85.0, 10.0, true, 15},     // the bound is valid
        {85.0001, 10.0, false, 0},  // no camera move, no marker
    };
    for (const auto& c : cases) {
        Harness h;
        h.engine->target = {c.lat, c.lng};
        auto model = h.make(Mode::viewpoint);
        // A starting camera unlike any expected one, so that an untouched camera can be told from
        // one that was moved.
        model->map()->moveCamera({1, 1, 3});
        model->viewDidLoad();
        model->viewWillAppear();
        const MapCamera camera = model->map()->camera();
        if (c.moved) {
            EXPECT_EQ(camera.latitude, c.lat);
            EXPECT_EQ(camera.longitude, c.lng);
            EXPECT_EQ(camera.zoom, c.zoom);
            // Fatal, since the marker is read by position next.
            ASSERT_EQ(model->map()->overlays().size(), 1u) << c.lat;
            EXPECT_EQ(model->map()->overlays()[0]->icon, "dot_pink");
            EXPECT_FALSE(model->map()->overlays()[0]->tappable);
        } else {
            EXPECT_EQ(camera.latitude, 1);
            EXPECT_EQ(camera.zoom, 3);
            EXPECT_TRUE(model->map()->overlays().empty());
        }
    }
}

TEST(MapScreenModel, WithoutEngineTheCameraGoesToZoomFiveAtTheOrigin) {
    Harness h;
    // The engine object exists but reports that it is not there. The screen still opens, with an
    // empty label and no marker.
    h.engine->there = false;
    auto model = h.make(Mode::viewpoint);
    model->viewDidLoad();
    model->viewWillAppear();
    EXPECT_EQ(model->map()->camera().zoom, 5);
    EXPECT_EQ(model->map()->camera().latitude, 0);
    EXPECT_TRUE(model->map()->overlays().empty());
    EXPECT_EQ(model->latitudeLabel(), "");

    // The snapshot's own viewpoint needs no engine.
    auto snapshot = h.make(Mode::viewpointselection);
    // The place comes with the screen here, so the camera goes to zoom 15 and gets its marker
    // although the engine is still absent.
    snapshot->initviewpoint = shell::ViewPoint("", 0, 27.9, 86.7);
    snapshot->viewDidLoad();
    snapshot->viewWillAppear();
    EXPECT_EQ(snapshot->map()->camera().zoom, 15);
    EXPECT_EQ(snapshot->map()->camera().latitude, 27.9);
    EXPECT_EQ(snapshot->map()->overlays().size(), 1u);
}

TEST(MapScreenModel, TitlesImagesLabelsAndHint) {
    const struct {
        Mode mode;
        const char* title;
        const char* gotoImage;
        bool hint;
    } cases[] = {{Mode::viewpoint, "maps", "goto", false},
                 {Mode::importimage, "photo_import", "angle_selected", true},
                 {Mode::shareimage, "photo_import", "angle_selected", true},
                 {Mode::viewpointselection, "search_menu", "angle_selected", false}};
    for (const auto& c : cases) {
        Harness h;
        // South is negative and east positive. The labels show the size without a sign, with five
        // decimals, and put the direction in the letter.
        h.engine->target = {-33.8568, 151.2153};
        auto model = h.make(c.mode);
        model->viewDidLoad();
        model->viewWillAppear();
        EXPECT_EQ(model->titleKey(), c.title);
        EXPECT_EQ(model->gotoImage(), c.gotoImage);
        // Compares the whole list, so a hint shown twice or mixed with another event would not
        // count as a hint. The two image jobs are the ones that show it.
        EXPECT_EQ(h.events == std::vector<std::string>{"hint"}, c.hint);
        EXPECT_EQ(model->latitudeLabel(), "33.85680°S");
        EXPECT_EQ(model->longitudeLabel(), "151.21530°E");
    }
}

// The place's label in German writes east "O".
TEST(MapScreenModel, TheLabelsHemispheresAreInThePersonsLanguage) {
    Harness h;
    // The strings are replaced before the model is made, as make() passes them to its constructor.
    h.strings = LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", "de");
    // Makes sure the German table was found; otherwise the label below would be tested against the
    // wrong language.
    ASSERT_EQ(h.strings.language(), "de");
    h.engine->target = {-33.8568, 151.2153};
    auto model = h.make(Mode::viewpoint);
    model->viewDidLoad();
    model->viewWillAppear();
    EXPECT_EQ(model->latitudeLabel(), "33.85680°S");
    EXPECT_EQ(model->longitudeLabel(), "151.21530°O");
}

TEST(MapScreenModel, StyleButtonTogglesAndStores) {
    Harness h;
    auto model = h.make(Mode::viewpoint);
    model->viewDidLoad();
    // A missing key opens a terrain map whose button offers the satellite map.
    EXPECT_EQ(model->map()->mapType(), MapType::terrain);
    // The button shows the style it would switch to, not the one on the map, so image and map type
    // are opposites at each step.
    EXPECT_EQ(model->styleButtonImage(), "satellite");
    model->mapStyleButtonPressed();
    EXPECT_EQ(model->map()->mapType(), MapType::hybrid);
    EXPECT_EQ(model->styleButtonImage(), "map");
    // The choice is stored at once: 1 for the hybrid map and 0 for terrain.
    EXPECT_EQ(h.defaults.integer(MapScreenModel::kStyleKey), 1);
    model->mapStyleButtonPressed();
    EXPECT_EQ(model->map()->mapType(), MapType::terrain);
    EXPECT_EQ(h.defaults.integer(MapScreenModel::kStyleKey), 0);
    // Any value but 1 is the terrain map.
    h.defaults.setInteger(MapScreenModel::kStyleKey, 7);
    // A second screen on the same defaults, since the stored style is read when a screen loads.
    auto again = h.make(Mode::viewpoint);
    again->viewDidLoad();
    EXPECT_EQ(again->map()->mapType(), MapType::terrain);
}

TEST(MapScreenModel, SearchRadiusIsHalfTheLongerSideOnTheGround) {
    // 156543.03392 m per pixel at zoom 0 on the equator = 2 pi 6378137 / 256.
    EXPECT_NEAR(156543.03392, 2 * M_PI * 6378137 / 256, 1e-4);
    // Metres per pixel are the equator value times the cosine of the latitude, halved for each
    // zoom step; the radius is that times half the longer side. At 60 degrees and zoom 1 this is
    // 0.5 * 156543.03392 / 2 * 640, about 25,047 km. The second row is upright, to show that the
    // longer side counts and not the width.
    const struct {
        double lat, zoom, w, h, metres;
    } cases[] = {
        {0, 0, 1280, 720, 156543.03392 * 640},
        {60, 1, 720, 1280, 0.5 * 156543.03392 / 2 * 640},
        {46.5, 15, 1280, 720, std::cos(46.5 * M_PI / 180) * 156543.03392 / 32768 * 640},
    };
    // The allowed error is a millionth of the expected value, because the results differ by orders
    // of magnitude.
    for (const auto& c : cases)
        EXPECT_NEAR(MapScreenModel::searchRadius(c.lat, c.zoom, c.w, c.h), c.metres, 1e-6 * c.metres);
}

// Records each question and answers it before returning, so a test can read the result right after
// the search button. Without a set answer it replies with no place and an error text.
struct RecordingGeocoder : PlaceGeocoder {
    std::vector<std::pair<std::string, Region>> asked;
    std::optional<MapPoint> answer;
    std::string name = "Naafkopf";
    void geocode(const std::string& text, const Region& region, Answer reply) override {
        asked.push_back({text, region});
        // The name returned is the geocoder's own and not the text asked for, which lets a test
        // tell the two apart.
        reply(answer ? std::optional<Place>(Place{*answer, name}) : std::nullopt, answer ? "" : "not found");
    }
};

TEST(MapScreenModel, TheSearchIsToldInThePersonsLanguage) {
    Harness h;
    // The process id gives each run its own folder, so two runs at once do not write the same
    // table.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("map-search-de-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A small table with just the two texts of the search; %@ marks where the name goes. The
    // temporary stream is closed before the table is loaded.
    std::ofstream(folder / "de.json") << R"({"map_search_found": "Gefunden: %@",
        "map_search_none": "Kein Ort gefunden für „%@“"})";
    h.strings = LocalizedStrings::load(folder.string(), "de");
    ASSERT_EQ(h.strings.language(), "de");
    auto geocoder = std::make_shared<RecordingGeocoder>();
    auto model = h.make(Mode::viewpoint, geocoder);
    model->viewDidLoad();
    model->searchText = "Naafkopf";
    geocoder->answer = MapPoint{47.09, 9.62};
    model->searchButtonClicked();
    // A hit shows the name the geocoder gave.
    EXPECT_EQ(model->searchMessage(), "Gefunden: Naafkopf");
    geocoder->answer.reset();
    model->searchText = "Nirgendwo";
    model->searchButtonClicked();
    // A miss can only repeat what was typed, as there is no name to show.
    EXPECT_EQ(model->searchMessage(), "Kein Ort gefunden für „Nirgendwo“");
}

TEST(MapScreenModel, SearchSendsRegionClearsFieldAndMovesTheCamera) {
    Harness h;
    auto geocoder = std::make_shared<RecordingGeocoder>();
    auto model = h.make(Mode::viewpoint, geocoder);
    model->viewDidLoad();
    // The region asked for is the part of the map on screen, so the camera is set before the
    // search.
    model->map()->moveCamera({47.1, 9.5, 10});
    model->screenWidth = 800;
    model->screenHeight = 600;
    model->searchText = "Naafkopf";
    model->keyboardShown = true;
    geocoder->answer = MapPoint{47.09, 9.62};
    model->searchButtonClicked();
    ASSERT_EQ(geocoder->asked.size(), 1u);
    EXPECT_EQ(geocoder->asked[0].first, "Naafkopf");
    EXPECT_EQ(geocoder->asked[0].second.identifier, "region");
    // Half the longer side is 400 pixels; at latitude 47.1 and zoom 10 that makes about 41.6 km on
    // the ground.
    EXPECT_NEAR(geocoder->asked[0].second.radius, MapScreenModel::searchRadius(47.1, 10, 800, 600), 1e-9);
    EXPECT_EQ(model->searchText, "");
    EXPECT_FALSE(model->keyboardShown);
    EXPECT_NEAR(model->map()->camera().latitude, 47.09, 1e-9);
    // A place found is shown at zoom 12, whatever the zoom was before; it was 10 here.
    EXPECT_EQ(model->map()->camera().zoom, 12);
    // The field is empty again, but the place found is named.
    EXPECT_EQ(model->searchMessage(), "Found: Naafkopf");

    // An empty field still asks; a failure moves nothing and says so.
    geocoder->answer.reset();
    // The field was emptied by the first search, so this one asks for an empty text.
    model->searchButtonClicked();
    EXPECT_EQ(geocoder->asked.size(), 2u);
    EXPECT_EQ(geocoder->asked[1].first, "");
    // The camera still stands at the place found before.
    EXPECT_NEAR(model->map()->camera().latitude, 47.09, 1e-9);
    EXPECT_EQ(model->searchMessage(), "No place found for \"\"");

    // Clearing the field gives up the keyboard.
    model->keyboardShown = true;
    // The caller reports the new text, and an empty one drops the keyboard flag without a search.
    model->searchTextChanged("");
    EXPECT_FALSE(model->keyboardShown);
}

// Before any area's data is installed the search knows no names: a name
// it cannot find gets the answer that names come with the data (in the
// desktop's language), not that there is no such place.
TEST(MapScreenModel, BeforeAnyDataTheSearchSaysNamesComeWithIt) {
    const LocalizedStrings german =
        LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", "de");
    // All four combinations of data installed or not and English or German. A null pointer stands
    // for strings without a table, which give the English texts.
    const struct {
        bool installed;
        const LocalizedStrings* strings;
        std::string expected;
    } cases[] = {
        {false, nullptr,
         "Place names come with the data: type coordinates (47.14 9.52) or move the map."},
        {true, nullptr, "No place found for \"Vaduz\""},
        {false, &german,
         "Ortsnamen kommen mit den Daten: Koordinaten eingeben (47.14 9.52) oder die Karte "
         "verschieben."},
        {true, &german, "Kein Ort gefunden für \"Vaduz\""},
    };
    for (const auto& c : cases) {
        Harness h;
        auto hooks = h.hooks();
        // The hook matters only for the wording of a failure: the geocoder is asked in either
        // case, and a hit is reported as usual further down.
        hooks.namesInstalled = [&c] { return c.installed; };
        // Declared before the model, so it is destroyed after it and any reference to it stays
        // valid.
        const LocalizedStrings english;
        auto geocoder = std::make_shared<RecordingGeocoder>();
        // Both choices are existing objects of the same const type, so the constructor is handed
        // the object itself and not a temporary copy.
        MapScreenModel model(h.engine, geocoder, h.defaults, c.strings ? *c.strings : english, hooks);
        model.viewDidLoad();
        model.searchText = "Vaduz";
        model.searchButtonClicked();
        EXPECT_EQ(model.searchMessage(), c.expected);
        // A name found is named in the same language.
        geocoder->answer = MapPoint{47.141, 9.521};
        geocoder->name = "Vaduz";
        model.searchText = "Vaduz";
        model.searchButtonClicked();
        EXPECT_EQ(model.searchMessage(), c.strings ? "Gefunden: Vaduz" : "Found: Vaduz");
    }
}

TEST(MapScreenModel, GoThereAtThePlaceFoundNamesTheViewpoint) {
    Harness h;
    auto geocoder = std::make_shared<RecordingGeocoder>();
    auto model = h.make(Mode::viewpoint, geocoder);
    model->viewDidLoad();
    model->map()->moveCamera({47.1, 9.5, 10});
    // Only part of the name is typed, so a viewpoint called "Naafkopf" must have its name from the
    // geocoder's answer.
    model->searchText = "Naaf";
    geocoder->answer = MapPoint{47.0964, 9.6264};
    model->searchButtonClicked();
    // The camera still stands where the search put it, so the name found belongs to the chosen
    // place.
    model->gotoButtonPressed();
    h.finishPop();
    ASSERT_EQ(h.engine->viewpoints.size(), 1u);
    EXPECT_EQ(h.engine->viewpoints[0].name, "Naafkopf");
    EXPECT_NEAR(h.engine->viewpoints[0].latitude, 47.0964, 1e-9);
    // Moved away from it: the place under the bull's-eye has no name.
    auto moved = h.make(Mode::viewpoint, geocoder);
    moved->viewDidLoad();
    moved->searchText = "Naaf";
    moved->searchButtonClicked();
    // Only the latitude changes, from 47.0964 to 47.1, which is about 400 m. That is enough for
    // the name to be dropped.
    moved->map()->moveCamera({47.1, 9.6264, 12});
    moved->gotoButtonPressed();
    h.finishPop();
    // Both models share the harness's engine, so the second viewpoint is added after the first.
    ASSERT_EQ(h.engine->viewpoints.size(), 2u);
    EXPECT_EQ(h.engine->viewpoints[1].name, "");
}

// Without a viewpoint (a first start without a fix) the map opens where
// the person likely is, and shows the computer's own position.
TEST(MapScreenModel, WithoutAViewpointItOpensAtTheLikelyPlaceWithTheOwnPosition) {
    Harness h;
    // The lowest finite number in both coordinates is far outside the valid range, so the position
    // test refuses it and the screen looks for another place to open at.
    h.engine->target = {-1.7976931348623157e308, -1.7976931348623157e308};  // none
    auto hooks = h.hooks();
    // Differs from the own position below, so the camera check shows which of the two decided.
    hooks.likelyPlace = [] { return std::optional(MapCamera{47.13, 9.3965, 12}); };
    hooks.ownPosition = [] { return std::optional(MapPoint{47.14, 9.52}); };
    MapScreenModel model(h.engine, nullptr, h.defaults, h.strings, hooks);
    model.viewDidLoad();
    model.viewWillAppear();
    EXPECT_NEAR(model.map()->camera().latitude, 47.13, 1e-9);
    EXPECT_NEAR(model.map()->camera().longitude, 9.3965, 1e-9);  // wrapped
    EXPECT_EQ(model.map()->camera().zoom, 12);
    // The only overlay is the own position; a marker for the missing viewpoint would make two.
    ASSERT_EQ(model.map()->overlays().size(), 1u);  // no viewpoint marker
    EXPECT_EQ(model.map()->overlays()[0]->icon, MapScreenModel::kOwnPositionIcon);
    EXPECT_EQ(model.map()->overlays()[0]->points[0], (MapPoint{47.14, 9.52}));

    // A viewpoint wins over the likely place; the own position stays shown.
    h.engine->target = {47.0, 9.6};
    // A new model with the same hooks, as the place to open at is chosen while a screen loads and
    // appears.
    MapScreenModel withViewpoint(h.engine, nullptr, h.defaults, h.strings, hooks);
    withViewpoint.viewDidLoad();
    withViewpoint.viewWillAppear();
    EXPECT_NEAR(withViewpoint.map()->camera().latitude, 47.0, 1e-9);
    // The viewpoint's marker and the own position.
    EXPECT_EQ(withViewpoint.map()->overlays().size(), 2u);
}

// With nothing installed and nothing known of the person, the map opens
// over the data the content server has, once it has said where that is:
// unless the map was moved meanwhile, or has gone.
TEST(MapScreenModel, WithNothingElseToGoByItOpensOverTheServedData) {
    Harness h;
    h.engine->target = {-1.7976931348623157e308, -1.7976931348623157e308};  // none
    auto hooks = h.hooks();
    hooks.likelyPlace = [] { return std::optional<MapCamera>(); };
    // Collects the callbacks through which the served regions come back. The test calls them
    // itself, so it can place the answer before or after a move of the map, or after the end of
    // the model.
    std::vector<std::function<void(std::vector<MapRegion>)>> asked;
    hooks.servedPlace = [&asked](auto show) { asked.push_back(std::move(show)); };
    // The arguments are west, south, east and north. The centre is the mean of the edges, and the
    // zoom follows the larger span: 2.901 degrees of latitude against 2.8125 of longitude, which
    // gives about 6.96.
    const MapCamera alps = MapScreenModel::cameraOver(8.4375, 45.089, 11.25, 47.99);
    EXPECT_NEAR(alps.latitude, 46.5395, 1e-9);
    EXPECT_NEAR(alps.longitude, 9.84375, 1e-9);
    EXPECT_NEAR(alps.zoom, std::log2(360 / 2.901), 1e-9);
    // The zoom is held between 2 and 9. The whole world would give 0 and is raised to 2; a span of
    // 0.0001 degrees would give about 21.8 and is lowered to 9.
    EXPECT_EQ(MapScreenModel::cameraOver(-180, -85, 180, 85).zoom, 2);
    EXPECT_EQ(MapScreenModel::cameraOver(9.5, 47.1, 9.5001, 47.1001).zoom, 9);
    // The Alps and the Khumbu: the map shows both.
    const std::vector<MapRegion> served{{{47.99, 8.4375}, {45.089, 11.25}},
                                        {{28.3, 85.78}, {27.06, 88.59}}};
    // The edges enclosing both regions: west and north come from the first, south and east from
    // the second. The span of 80.1525 degrees of longitude gives a zoom of about 2.17, just above
    // the lower limit.
    const MapCamera both = MapScreenModel::cameraOver(8.4375, 27.06, 88.59, 47.99);

    MapScreenModel model(h.engine, nullptr, h.defaults, h.strings, hooks);
    model.viewDidLoad();
    model.viewWillAppear();
    // One question per opened screen. Until it is answered there is nothing to outline.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(model.map()->overlays().empty());
    asked[0](served);  // the server's answer
    EXPECT_NEAR(model.map()->camera().latitude, both.latitude, 1e-9);
    EXPECT_NEAR(model.map()->camera().longitude, both.longitude, 1e-9);
    EXPECT_EQ(model.map()->camera().zoom, both.zoom);
    // The move caused by the answer also has to fill the label.
    EXPECT_NE(model.latitudeLabel(), "");
    // Each region outlined, corner by corner.
    ASSERT_EQ(model.map()->overlays().size(), 2u);
    // The outlines keep the order of the regions, so this is the second one.
    const auto& outline = *model.map()->overlays()[1];
    EXPECT_EQ(outline.kind, MapOverlay::Kind::polygon);
    // A region is given by its north-west and south-east corners; the outline goes north-west,
    // north-east, south-east, south-west and does not repeat the first point.
    EXPECT_EQ(outline.points, (std::vector<MapPoint>{{28.3, 85.78}, {28.3, 88.59}, {27.06, 88.59}, {27.06, 85.78}}));

    // The person moved the map before the answer came: it stays, outlined.
    MapScreenModel moved(h.engine, nullptr, h.defaults, h.strings, hooks);
    moved.viewDidLoad();
    moved.viewWillAppear();
    ASSERT_EQ(asked.size(), 2u);
    // Moved between question and answer. The late answer may then add its outlines but must leave
    // the camera where the person put it.
    moved.map()->moveCamera({27.9, 86.8, 10});
    asked[1](served);
    EXPECT_EQ(moved.map()->camera().latitude, 27.9);
    EXPECT_EQ(moved.map()->overlays().size(), 2u);

    // An answer after the screen closed changes nothing.
    {
        // The model ends with this block while its callback lives on in the list.
        MapScreenModel closed(h.engine, nullptr, h.defaults, h.strings, hooks);
        closed.viewDidLoad();
        closed.viewWillAppear();
    }
    ASSERT_EQ(asked.size(), 3u);
    // The callback has to notice that its model is gone and return without touching it.
    asked[2](served);

    // A likely place of its own: the server is not asked.
    hooks.likelyPlace = [] { return std::optional(MapCamera{47.13, 9.3965, 12}); };
    MapScreenModel likely(h.engine, nullptr, h.defaults, h.strings, hooks);
    likely.viewDidLoad();
    likely.viewWillAppear();
    // Still the three questions of the earlier screens.
    EXPECT_EQ(asked.size(), 3u);
}

// Typed coordinates go straight to their place, and "Go there" takes it.
TEST(MapScreenModel, TypedCoordinatesAreAPlaceOfTheirOwn) {
    Harness h;
    // The engine turns typed text into coordinates; the fake knows just these two texts, one
    // inside the map's range and one beyond it.
    h.engine->coordinates.emplace("47.14 9.52", shell::LatLng(47.14, 9.52));
    h.engine->coordinates.emplace("95 9.52", shell::LatLng(95, 9.52));
    auto geocoder = std::make_shared<RecordingGeocoder>();
    auto model = h.make(Mode::viewpoint, geocoder);
    model->viewDidLoad();
    model->map()->moveCamera({0, 0, 0});
    model->searchText = "47.14 9.52";
    model->searchButtonClicked();
    // Coordinates are tried before the name search, so the geocoder is not troubled with them.
    EXPECT_TRUE(geocoder->asked.empty());
    EXPECT_NEAR(model->map()->camera().latitude, 47.14, 1e-9);
    EXPECT_NEAR(model->map()->camera().longitude, 9.52, 1e-9);
    EXPECT_EQ(model->map()->camera().zoom, 12);
    // With no name to show, the message gives the place itself in the form of the labels.
    EXPECT_EQ(model->searchMessage(), "Found: 47.14000°N 9.52000°E");
    model->gotoButtonPressed();
    h.finishPop();
    ASSERT_EQ(h.engine->viewpoints.size(), 1u);
    EXPECT_NEAR(h.engine->viewpoints[0].longitude, 9.52, 1e-9);
    EXPECT_EQ(h.engine->viewpoints[0].source, MapScreenModel::kSourceMap);
    // Beyond the map's range they are a name to look up.
    model->searchText = "95 9.52";
    // Latitude 95 is read as coordinates but fails the position test, so the text goes to the
    // geocoder like any name.
    model->searchButtonClicked();
    EXPECT_EQ(geocoder->asked.size(), 1u);
}

TEST(LocalPlaceGeocoder, NearestMatchWinsAndNothingIsAnError) {
    // The source of names is a function passed in. This one gives both candidates for "Na" and
    // none for any other text.
    LocalPlaceGeocoder geocoder({[](const std::string& text) {
        std::vector<LocalPlaceGeocoder::Candidate> all{{"Naafkopf", {47.0964, 9.6264}},
                                                       {"Nafkopf far", {27.9, 86.7}}};
        return text == "Na" ? all : std::vector<LocalPlaceGeocoder::Candidate>{};
    }});
    std::optional<PlaceGeocoder::Place> found;
    std::string error;
    // The match wins although it lies some 70 km from the centre and the radius is 1000 m: the
    // region ranks the candidates by distance and does not shut any out.
    geocoder.geocode("Na", {28, 86, 1000, "region"}, [&](auto p, const std::string& e) { found = p; error = e; });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->position.latitude, 27.9);
    EXPECT_EQ(found->name, "Nafkopf far");
    // The same text from another centre: the result changes with the region and not with the order
    // of the candidates.
    geocoder.geocode("Na", {47, 9.6, 1000, "region"}, [&](auto p, const std::string& e) { found = p; error = e; });
    EXPECT_EQ(found->position.latitude, 47.0964);
    EXPECT_EQ(found->name, "Naafkopf");
    // No candidates: the callback is still called, with no place and an error text, so the earlier
    // result does not remain.
    geocoder.geocode("", {47, 9.6, 1000, "region"}, [&](auto p, const std::string& e) { found = p; error = e; });
    EXPECT_FALSE(found);
    EXPECT_FALSE(error.empty());
    // One degree of latitude is about 111.2 km.
    EXPECT_NEAR(LocalPlaceGeocoder::distance({0, 0}, {1, 0}), 111195, 5);
}

}  // namespace
