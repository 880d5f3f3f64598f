// The offline-data screen: the grid zoom, overlays kept across redraws,
// the debounced size collection, the figures, and Apply handing the
// installation to the engine before the release that clears it.
#include <gtest/gtest.h>

#include <cmath>

#include "screens/MapScreenModel.h"
#include "screens/OfflineDataModel.h"
#include "app/Common/bridge/BridgeValues.h"

namespace {

using Clock = OfflineDataModel::Clock;

// The hash by which the engine and the model's overlay maps name a tile.
std::int64_t tile(int z, int x, int y) { return MercatorTile_Bridge::initFromZXY(z, x, y).hashvalue(); }

// The test sets the fields that answer the model's questions. Only init, release, tapped, collect
// and install are written to calls, so a test can compare the whole list and see their order
// without the polling questions in between.
struct FakeEngine : OfflineDataEngine {
    bool there = true, migrate = false, selections = false, downloading = false, tasks = false;
    std::vector<std::int64_t> installed, adding, removing, north;
    bool unreadable = false;
    bool served = true;
    std::vector<MapRegion> servedRegions;
    std::int64_t installedSize = 0, addSize = 0, removeSize = 0;
    std::vector<std::string> calls;
    shell::LatLng target{47.1, 9.5};

    bool present() const override { return there; }
    bool shouldMigrate() override { return migrate; }
    void init() override { calls.push_back("init"); }
    void release() override { calls.push_back("release"); }
    // No value means the list could not be read, which the model must tell apart from an empty
    // list: an empty one takes the overlays off the map, an unreadable one leaves them.
    std::optional<std::vector<std::int64_t>> installedAreas() override {
        if (unreadable)
            return std::nullopt;
        return installed;
    }
    std::optional<std::vector<std::int64_t>> toAddAreas() override { return adding; }
    std::optional<std::vector<std::int64_t>> toRemoveAreas() override { return removing; }
    // Only side 0 has borders, so a test finds them in borders(0) alone.
    std::optional<std::vector<std::int64_t>> tileBorderAreas(int side) override {
        return side == 0 ? north : std::vector<std::int64_t>{};
    }
    std::int64_t installedFileSize() override { return installedSize; }
    std::int64_t toAddFileSize() override { return addSize; }
    std::string addUnknown;
    std::string toAddSizeUnknown() override { return addUnknown; }
    std::int64_t toRemoveFileSize() override { return removeSize; }
    bool isDownloading() override { return downloading; }
    bool hasSelections() override { return selections; }
    bool hasDownloadTasks() override { return tasks; }
    // The tap is recorded even when it is refused. The return value tells the model whether
    // anything was picked.
    bool tileTapped(std::int64_t hash) override {
        calls.push_back("tapped " + std::to_string(hash));
        return served;
    }
    void servedAreas(const std::vector<MapRegion>& regions) override { servedRegions = regions; }
    void collectSizes() override { calls.push_back("collect"); }
    void installSelectedData() override { calls.push_back("install"); }
    shell::LatLng targetViewpointCoords() override { return target; }
};

// Holds a model with its fake engine and notes what the model asks of its surroundings. The engine
// is declared before the model because members are initialised in that order and the model takes
// the pointer. The hooks capture this, so a Harness must stay where it was built.
struct Harness {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    int downloads = 0;
    std::function<void()> pendingPop;
    bool popped = false;
    OfflineDataModel model{engine,
                           {[this](std::function<void()> after) {
                                // The pop's completion is kept instead of run, so that a test can
                                // place it after the screen's disappearance.
                                popped = true;
                                pendingPop = std::move(after);
                            },
                            [] {},
                            [this](auto) { ++downloads; },
                            {}}};
    // The one time base of a test. Taps and ticks are given as offsets from it, so no test has to
    // wait for real time to pass.
    Clock::time_point t0 = Clock::now();
    void open() {
        // The map gets its size before the model loads: which grid tiles are in view, and where a
        // tap lands, depend on it.
        model.map()->setViewSize(1280, 720);
        model.viewDidLoad();
        model.viewDidAppear(t0);
    }
};

TEST(OfflineDataModel, GridZoomTable) {
    const struct {
        double zoom;
        int grid;
    } cases[] = {{2.2, 4}, {2.5, 5}, {3.6, 6}, {8, 7}, {2.0, 4}, {4.4, 6}, {4.5, 7}, {3.49, 5}};
    // The table fits the zoom rounded to the nearest whole number, halves up, plus 2 and at most
    // 7: 3.49 gives 3 + 2 = 5, 4.5 gives 5 + 2 = 7, and 8 would give 10 but stays at 7.
    for (const auto& c : cases)
        EXPECT_EQ(OfflineDataModel::gridZoom(c.zoom), c.grid) << c.zoom;
}

TEST(OfflineDataModel, OverlaysAreKeptAcrossRedraws) {
    Harness h;
    const std::int64_t a = tile(8, 133, 90), b = tile(8, 134, 90);
    h.engine->installed = {a};
    h.open();
    EXPECT_EQ(h.model.map()->camera().zoom, 6);
    ASSERT_EQ(h.model.installed().size(), 1u);
    // A copy of the pointer, not a reference into the map. It keeps the first overlay alive, so no
    // later overlay can take its address and pass for it in the comparisons below.
    const auto installedA = h.model.installed().at(a);
    ASSERT_FALSE(h.model.grid().empty());
    const auto gridBefore = h.model.grid();
    const std::size_t overlaysBefore = h.model.map()->overlays().size();

    h.engine->installed = {a, b};
    h.model.redraw();
    // The old overlay is the same object; one new one; the grid untouched.
    EXPECT_EQ(h.model.installed().at(a), installedA);
    EXPECT_EQ(h.model.installed().size(), 2u);
    EXPECT_EQ(h.model.grid(), gridBefore);
    for (const auto& [hash, overlay] : gridBefore)
        EXPECT_EQ(h.model.grid().at(hash), overlay);
    // One more in total: the new area adds its overlay and nothing else is drawn twice.
    EXPECT_EQ(h.model.map()->overlays().size(), overlaysBefore + 1);

    // An area that leaves the list is taken off the map.
    h.engine->installed = {b};
    h.model.redraw();
    EXPECT_EQ(h.model.installed().count(a), 0u);
    const auto& overlays = h.model.map()->overlays();
    EXPECT_EQ(std::count(overlays.begin(), overlays.end(), installedA), 0);
    // Area b came and area a went, so the count is back where it started.
    EXPECT_EQ(overlays.size(), overlaysBefore);
    // One viewpoint marker however often the map is redrawn.
    int markers = 0;
    for (const auto& overlay : overlays)
        markers += overlay->kind == MapOverlay::Kind::marker;
    EXPECT_EQ(markers, 1);

    // A list that cannot be read leaves its overlays as they are.
    h.engine->unreadable = true;
    h.model.redraw();
    // This is still b. Treating the failed read as an empty list would have taken it off the map.
    EXPECT_EQ(h.model.installed().size(), 1u);

    // Panning far away replaces the grid tiles that left the view.
    h.model.map()->moveCamera({-40, -100, 6});
    h.model.cameraIdle();
    // The old tiles lie around 47.1, 9.5, far outside a view of -40, -100 at zoom 6, so none of
    // their hashes may remain.
    for (const auto& [hash, overlay] : gridBefore)
        EXPECT_EQ(h.model.grid().count(hash), 0u);
}

TEST(OfflineDataModel, OverlayShapesAndStyles) {
    const std::int64_t t = tile(8, 133, 90);
    const BridgeRect r = MercatorTile_Bridge::initFromHash(t).bounds();
    const auto polygon = OfflineDataModel::tilePolygon(t);
    ASSERT_EQ(polygon.size(), 4u);
    // Points are latitude first, so y comes before x. The ring starts at the rectangle's origin,
    // and its two far edges stop 0.00001 degrees short, which keeps it from sharing them with the
    // next tile.
    EXPECT_EQ(polygon[0], (MapPoint{r.y, r.x}));
    EXPECT_EQ(polygon[1], (MapPoint{r.y + r.height - 0.00001, r.x}));
    EXPECT_EQ(polygon[2], (MapPoint{r.y + r.height - 0.00001, r.x + r.width - 0.00001}));
    EXPECT_EQ(polygon[3], (MapPoint{r.y, r.x + r.width - 0.00001}));
    // A side is drawn at full length, without the shortening of the polygon. Side 1 keeps the
    // longitude r.x and runs over the whole height; an index of 4 gives no points.
    EXPECT_EQ(OfflineDataModel::tileSide(t, 1),
              (std::vector<MapPoint>{{r.y, r.x}, {r.y + r.height, r.x}}));
    EXPECT_TRUE(OfflineDataModel::tileSide(t, 4).empty());

    Harness h;
    // One tile for each list, side by side, so that begin() below finds the only overlay of its
    // kind.
    h.engine->installed = {t};
    h.engine->adding = {tile(8, 134, 90)};
    h.engine->removing = {tile(8, 135, 90)};
    h.engine->north = {t};
    h.open();
    const auto& installed = *h.model.installed().begin()->second;
    EXPECT_EQ(installed.fill, 0x00C1F626u);
    EXPECT_EQ(installed.zIndex, 11);
    EXPECT_FALSE(installed.tappable);
    // Same leading digits as the installed fill, with a last byte of 80 instead of 26: the two
    // differ in that byte alone.
    EXPECT_EQ(h.model.toAdd().begin()->second->fill, 0x00C1F680u);
    EXPECT_EQ(h.model.toRemove().begin()->second->fill, 0xF40F9766u);
    const auto& border = *h.model.borders(0).begin()->second;
    EXPECT_EQ(border.kind, MapOverlay::Kind::polyline);
    EXPECT_EQ(border.strokeWidth, 4);
    EXPECT_EQ(border.zIndex, 12);
    const auto& grid = *h.model.grid().begin()->second;
    // The grid has the highest zIndex, 13 over 12 for borders and 11 for areas, and takes the
    // taps. Its tile must equal its key in the map, so that a tapped overlay names the right area.
    EXPECT_TRUE(grid.tappable);
    EXPECT_EQ(grid.zIndex, 13);
    EXPECT_EQ(grid.tile, h.model.grid().begin()->first);
}

TEST(OfflineDataModel, TapsSelectAndOneCollectionFollowsTheLastTap) {
    Harness h;
    h.engine->tasks = true;
    h.open();
    // A tap in the middle of the view hits a grid tile, never an area or a border.
    h.model.tapAt(640, 360, h.t0);
    // The second tap restarts the wait of one second. Collection is now due at 1600 ms, not at
    // 1000 ms as after the first tap alone.
    h.model.tapAt(640, 360, h.t0 + std::chrono::milliseconds(600));
    ASSERT_EQ(std::count_if(h.engine->calls.begin(), h.engine->calls.end(),
                            [](const std::string& c) { return c.rfind("tapped", 0) == 0; }),
              2);
    EXPECT_EQ(h.model.tapInfoTop, OfflineDataModel::kHintHidden);
    // 900 ms after the last tap, but 1500 ms after the first: a wait counted from the first tap
    // would have collected by now.
    h.model.tick(h.t0 + std::chrono::milliseconds(1500));
    EXPECT_EQ(std::count(h.engine->calls.begin(), h.engine->calls.end(), "collect"), 0);
    h.model.tick(h.t0 + std::chrono::milliseconds(1600));
    EXPECT_EQ(std::count(h.engine->calls.begin(), h.engine->calls.end(), "collect"), 1);
    EXPECT_EQ(h.downloads, 1);
    // The wait is used up by the collection, so later ticks do not start another without a new
    // tap.
    h.model.tick(h.t0 + std::chrono::seconds(5));
    EXPECT_EQ(std::count(h.engine->calls.begin(), h.engine->calls.end(), "collect"), 1);

    // Non-tappable overlays do not select.
    auto line = std::make_shared<MapOverlay>();
    line->kind = MapOverlay::Kind::polyline;
    // A tile is set so that only the missing tappable flag can stop the tap. Were it passed on,
    // calls would grow by "tapped 5".
    line->tile = 5;
    const std::size_t before = h.engine->calls.size();
    h.model.overlayTapped(line, h.t0);
    EXPECT_EQ(h.engine->calls.size(), before);
}

TEST(OfflineDataModel, FiguresTable) {
    // Sizes are counted in thousands: 999 stays in bytes and 2500 reads 2.5kB. The installed
    // caption rounds to whole megabytes, 1500000 to 2MB, while the changes keep one decimal,
    // 1200000 to +1.2MB. The button follows the selections, not the sizes, and shows even while no
    // size is known.
    const struct {
        bool selections;
        std::int64_t installed, add, remove;
        const char* caption;
        const char* removeValue;
        const char* addValue;
        bool button;
        const char* addUnknown = "";
    } cases[] = {
        {false, 1500000, 0, 0, "download_installeddata 2MB", "", "", false},
        // Nothing installed: said so, not the size of empty stores.
        {false, 0, 0, 0, "download_noinstalleddata", "", "", false},
        // Sizes not yet collected: the installed figure stays (its caption
        // once vanished on the first tap).
        {true, 1500000, 0, 0, "download_installeddata 2MB", "", "", true},
        {true, 0, 0, 2500, "offlinedata_remove:", "-2.5kB", "", true},
        {true, 0, 1200000, 999, "download_newdata", "-999B", "+1.2MB", true},
        // The server refused part of the collection: not a size of nothing,
        // and in words: the refusal's status and path go to the log.
        {true, 0, 0, 0, "download_newdata", "", "+? (download_size_unknown)", true,
         "404 /app/earth/xdem/v11/6_35_21.ovtiles"},
    };
    for (const auto& c : cases) {
        Harness h;
        h.engine->selections = c.selections;
        h.engine->installedSize = c.installed;
        h.engine->addSize = c.add;
        h.engine->removeSize = c.remove;
        h.engine->addUnknown = c.addUnknown;
        h.open();
        EXPECT_EQ(h.model.newDataText, "please_wait");
        // The figures are filled in by the first poll, not when the screen opens. Until then the
        // caption asks the user to wait.
        h.model.tick(h.t0 + std::chrono::seconds(1));
        EXPECT_EQ(h.model.newDataText, c.caption);
        EXPECT_EQ(h.model.newDataRemoveValue, c.removeValue);
        EXPECT_EQ(h.model.newDataAddValue, c.addValue);
        EXPECT_EQ(h.model.updateButtonVisible, c.button);
        EXPECT_FALSE(h.model.activityRunning);
        EXPECT_FALSE(h.model.downloading);
    }
}

TEST(OfflineDataModel, DownloadingIsShownOnlyWhileTheEngineDownloads) {
    Harness h;
    h.open();
    // The indicator runs until the first poll; nothing says "downloading" yet.
    EXPECT_TRUE(h.model.activityRunning);
    EXPECT_FALSE(h.model.downloading);
    h.engine->downloading = true;
    h.model.tick(h.t0 + std::chrono::seconds(1));
    EXPECT_TRUE(h.model.downloading);
    h.engine->downloading = false;
    // The flag follows the engine at each poll, in both directions, and the indicator stops
    // together with it.
    h.model.tick(h.t0 + std::chrono::seconds(2));
    EXPECT_FALSE(h.model.downloading);
    EXPECT_FALSE(h.model.activityRunning);
}

TEST(OfflineDataModel, ApplyInstallsBeforeTheReleaseAndBackInstallsNothing) {
    Harness h;
    h.open();
    h.model.updateButtonPressed();
    EXPECT_TRUE(h.popped);
    // The press itself clears the map and stops the polling, before the screen has gone and before
    // the pop's completion has run.
    EXPECT_TRUE(h.model.map()->overlays().empty());
    EXPECT_FALSE(h.model.pollTimerRunning());
    // The screen goes away, then the pop's completion runs.
    h.model.viewWillDisappear();
    h.model.viewDidDisappear();
    if (h.pendingPop)
        h.pendingPop();
    // The whole list is compared, so an install that came after the release, or ran twice, would
    // fail here.
    EXPECT_EQ(h.engine->calls, (std::vector<std::string>{"init", "install", "release"}));

    Harness back;
    back.open();
    back.model.viewWillDisappear();
    back.model.viewDidDisappear();
    // Leaving without Apply still releases the engine, once.
    EXPECT_EQ(back.engine->calls, (std::vector<std::string>{"init", "release"}));
}

TEST(OfflineDataModel, MigrationPopsAndNoEngineDrawsNothing) {
    Harness h;
    h.engine->migrate = true;
    h.open();
    EXPECT_TRUE(h.popped);
    // Not even init is called: the migration is checked before the engine is touched.
    EXPECT_TRUE(h.engine->calls.empty());

    Harness none;
    none.engine->there = false;
    none.open();
    // Without an engine there is not even a viewpoint marker. The hint and the polling are there
    // all the same, and the camera stays at the smallest zoom.
    EXPECT_TRUE(none.model.map()->overlays().empty());
    EXPECT_TRUE(none.model.tapInfoVisible);
    EXPECT_TRUE(none.model.pollTimerRunning());
    EXPECT_EQ(none.model.map()->camera().zoom, OfflineDataModel::kMinZoom);
}

}  // namespace

namespace {

TEST(OfflineDataModel, ServedRegionsAreOutlinedAndShownWithoutAViewpoint) {
    // Liechtenstein and the Khumbu, as the content server names them.
    const std::vector<MapRegion> served{{{47.28, 9.47}, {47.04, 9.63}},
                                        {{28.05, 86.6}, {27.85, 87.05}}};
    // Counts the outlines of served regions. Requiring that they are not tappable matters, since a
    // tap on one must reach the grid.
    const auto outlines = [](WebMercatorMap& map) {
        int n = 0;
        for (const auto& overlay : map.overlays())
            n += overlay->fill == MapScreenModel::kServedFill && !overlay->tappable;
        return n;
    };
    struct Case {
        shell::LatLng target;
        bool answerLater;
        std::optional<MapPoint> own;
        MapCamera expected;
    };
    // Over one region whole, never so far out that a click picks more than
    // four areas (grid zoom 7).
    const MapCamera liechtenstein{47.16, 9.55, 8}, khumbu{27.95, 86.825, 8};
    // The expected places are the regions' middles: (47.28 + 47.04) / 2 = 47.16 and (9.47 + 9.63)
    // / 2 = 9.55 for the first, 27.95 and 86.825 for the second. A target of NAN stands for no
    // viewpoint.
    const Case cases[] = {
        // No viewpoint (a cancelled first start): the map moves over the
        // first region the server names...
        {{NAN, NAN}, false, std::nullopt, liechtenstein},
        {{NAN, NAN}, true, std::nullopt, liechtenstein},
        // ... or the one nearest the computer's own position.
        {{NAN, NAN}, false, MapPoint{27.8, 86.7}, khumbu},
        {{NAN, NAN}, true, MapPoint{46.0, 11.0}, liechtenstein},
        // A viewpoint's place stays in front.
        {{47.1, 9.5}, true, std::nullopt, {47.1, 9.5, 6}},
    };
    for (const Case& c : cases) {
        Harness h;
        std::function<void(std::vector<MapRegion>)> pending;
        OfflineDataModel::Hooks hooks;
        // The server's answer may come while the screen is still opening or after it is up. Both
        // must end with the same outlines and camera, so the late case keeps the callback and runs
        // it after open().
        hooks.servedPlace = [&](auto show) {
            if (c.answerLater)
                pending = std::move(show);
            else
                show(served);
        };
        hooks.ownPosition = [&] { return c.own; };
        // The new model replaces the one the Harness built, and the Harness's own hooks go with
        // it. It shares the same engine, so the target set next is in place before open() loads
        // the screen.
        h.model = OfflineDataModel(h.engine, hooks);
        h.engine->target = c.target;
        h.open();
        if (pending)
            pending(served);
        WebMercatorMap& map = *h.model.map();
        EXPECT_EQ(outlines(map), 2);
        EXPECT_NEAR(map.camera().latitude, c.expected.latitude, 1e-9);
        EXPECT_NEAR(map.camera().longitude, c.expected.longitude, 1e-9);
        EXPECT_NEAR(map.camera().zoom, c.expected.zoom, 1e-9);
        // Both expected zooms end at the finest grid: 6 + 2 and 8 + 2 are over the limit and
        // become 7.
        EXPECT_EQ(OfflineDataModel::gridZoom(map.camera().zoom), 7);
        // Only the served areas can be picked: the engine knows the regions.
        ASSERT_EQ(h.engine->servedRegions.size(), 2u);
        // The second region's own longitude shows that the regions arrive complete and in the
        // server's order.
        EXPECT_EQ(h.engine->servedRegions[1].farLeft.longitude, 86.6);
        // The grid covers where the map now looks.
        const MapRegion region = map.visibleRegion();
        // Each tile has to overlap the view in longitude: its first point lies west of the view's
        // right edge and its third point east of the left edge. Tiles kept from before the camera
        // moved would fail this.
        for (const auto& [hash, overlay] : h.model.grid()) {
            const auto& p = overlay->points;
            EXPECT_LT(p[0].longitude, region.nearRight.longitude);
            EXPECT_GT(p[2].longitude, region.farLeft.longitude);
        }
        EXPECT_FALSE(h.model.grid().empty());
    }

    // An answer after the screen has gone does nothing.
    std::function<void(std::vector<MapRegion>)> late;
    {
        // The inner block destroys the model before the answer arrives, while the callback lives
        // on outside. The callback must therefore notice that its screen is gone and not reach
        // into it.
        Harness h;
        h.model = OfflineDataModel(h.engine, {{}, {}, {}, {}, [&](auto show) { late = std::move(show); }});
        h.open();
        h.model.viewWillDisappear();
    }
    // The hook must have been asked at all, or the call below would test nothing.
    ASSERT_TRUE(late);
    late(served);
}

}  // namespace

namespace {

TEST(OfflineDataModel, AClickWhereTheServerHasNoDataSaysSoInWords) {
    Harness h;
    h.open();
    ASSERT_FALSE(h.model.grid().empty());
    // A copy of the pointer, so the same cell can be tapped again later. It goes straight to
    // overlayTapped, without depending on where the cell lies on the screen.
    const auto cell = h.model.grid().begin()->second;
    h.engine->served = false;
    h.model.overlayTapped(cell, h.t0);
    EXPECT_EQ(h.model.refusalText, "offlinedata_not_served");
    // Nothing was picked, so nothing is collected.
    h.model.tick(h.t0 + std::chrono::seconds(3));
    EXPECT_EQ(std::count(h.engine->calls.begin(), h.engine->calls.end(), "collect"), 0);
    // A click that picks something takes the sentence away.
    h.engine->served = true;
    h.model.overlayTapped(cell, h.t0 + std::chrono::seconds(4));
    EXPECT_TRUE(h.model.refusalText.empty());
    // Two seconds after the accepted tap the wait is over. The count of one belongs to this tap
    // alone.
    h.model.tick(h.t0 + std::chrono::seconds(6));
    EXPECT_EQ(std::count(h.engine->calls.begin(), h.engine->calls.end(), "collect"), 1);
}

}  // namespace
