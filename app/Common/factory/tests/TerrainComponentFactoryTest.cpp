// The terrain factory inside an application root: the root's elevation
// loader fills the root's grids from real tiles, and its events reach the
// engine thread through the root's task queue.

#include "app/Common/factory/TerrainComponentFactory.h"
#include "base/BuildTree.h"
#include "testsupport/Skip.h"
#include "ui/text/GlyphSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/AppPaths.h"
#include "core/EngineSettings.h"
#include "core/LocalPlaneTables.h"
#include "core/MainApp.h"
#include "data/DataLoaderAppTiles.h"
#include "data/DemLoader.h"
#include "data/MercatorTileManager.h"
#include "data/RectDataSet.h"
#include "data/TileInfo.h"
#include "poi/MetadataConfig.h"
#include "render/SilhouetteLoader.h"
#include "tilekit/ContentTree.h"
#include "tilekit/Hgt.h"
#include "testsupport/WaitUntil.h"

namespace {

// An empty result means the data directory is absent. The fixture treats that as the signal to
// skip its tests, so this must not return a path that does not exist.
std::string sharedData() {
    const std::filesystem::path dir = std::filesystem::path(buildtree::sharedDir()) / "data";
    return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

/// The root with its task targets recorded: which events arrived, on which
/// thread.
class RecordingApp final : public MainApp {
public:
    using MainApp::MainApp;
    // The event is recorded before the base class acts on it. The two vectors have no lock, so
    // both overrides must run on the thread that reads the lists; the first test checks this
    // through the thread ids.
    void onDemChanged(int zoom) override {
        threads.push_back(std::this_thread::get_id());
        events.push_back(zoom);
        MainApp::onDemChanged(zoom);
    }
    void onShadowsComputed(const AziAlt& sun) override {
        threads.push_back(std::this_thread::get_id());
        // 1000 stands for the shadow event in the same list as the zooms. The zooms the tests
        // expect are -1 and 8 to 11, so the two kinds cannot be confused.
        events.push_back(1000);
        MainApp::onShadowsComputed(sun);
    }
    std::vector<int> events;
    std::vector<std::thread::id> threads;
};

/// The POI manager, for the elevation-ready request the root sends it when
/// the coarsest grid arrived.
class PoiManager final : public PoiManagerInterface {
public:
    ObserverList<int>& poisLoadedListeners() override { return loaded_; }
    ObserverList<int>& marksStageListeners() override { return stage_; }
    ObserverList<float>& closestPoiListeners() override { return closest_; }
    void requestElevationReady() override { ++elevationReady; }
    void addPoi(std::shared_ptr<POI>) override {}
    CharsetSource nameCharset() const override { return {}; }
    bool addMarkNameGlyphsNear(const LatLng&, GlyphSet&) override { return false; }
    int elevationReady = 0;

private:
    ObserverList<int> loaded_;
    ObserverList<int> stage_;
    ObserverList<float> closest_;
};

class Factory final : public TerrainComponentFactory {
public:
    // Hands out the same object on each call, so a test can read the counter of the very manager
    // the root talks to.
    std::shared_ptr<PoiManagerInterface> createPoiManager(MainApp&) override { return pois; }
    std::shared_ptr<PoiManager> pois = std::make_shared<PoiManager>();
};

// Latitude comes first here, while the box in SetUpTestSuite starts with a longitude. The point
// must lie in both that box and the N47E009 source tile, which spans 47 to 48 degrees north and 9
// to 10 east.
const LatLng kBrand(47.1000, 9.7400);

class TerrainComponentFactoryTest : public ::testing::Test {
protected:
    // Runs once before the first test of the fixture, so the costly tile container is built a
    // single time and shared. Returning early does not stop the tests; each one is skipped later
    // by SetUp.
    static void SetUpTestSuite() {
        shared_ = sharedData();
        if (shared_.empty()) {
            return;
        }
        app_ = buildtree::binaryDir() + "/test-scratch/render/terrainfactory";
        // Clears what an earlier run left behind, so the tests read only the tiles built below.
        std::filesystem::remove_all(app_);
        std::filesystem::create_directories(app_ + "/ovtiles");
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        tilekit::DemSource source;
        source.add(shared_ + "/dem/N47E009.hgt");
        // Enough for the finer grids around the viewpoint; the coarse grids
        // read the rest as 0 m.
        const LatLngBounds box(9.55, 46.95, 9.95, 47.25);
        // 8 and 11 are also the lowest and highest zooms in the event lists the tests expect. A
        // change to the range here has to match those lists.
        tilekit::writeContainer(TileInfo::Dem, tilekit::buildDemTiles(source, 8, 11, box, 1),
                                TileInfo::containerPath(TileInfo::Dem));
    }
    void SetUp() override {
        if (shared_.empty()) {
            ORVANTA_SKIP() << "shared data absent";
        }
        // The paths are process-wide, so they are set again before each test in case another test
        // in the same binary moved them.
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
    }
    // The format test switches this process-wide setting to legacy data, and a failed ASSERT there
    // leaves the test before it switches back. Restoring it here keeps later tests on the Mercator
    // tiles.
    void TearDown() override { EngineSettings::dataFormat.set(DataFormat::MercatorTiles); }

    /// Runs the engine thread's part until the events end with the value.
    static bool drainUntil(RecordingApp& app, int last) {
        // Only the newest event is compared. A caller that waits for the same value twice must
        // clear the list in between, or the old 1000 ends the second wait at once.
        return waitUntil([&] {
            app.drainTasks();
            return !app.events.empty() && app.events.back() == last;
        }, std::chrono::seconds(60));
    }

    static inline std::string shared_;
    static inline std::string app_;
};

TEST_F(TerrainComponentFactoryTest, RootLoadsAViewpointsElevationThroughItsTaskQueue) {
    auto factory = std::make_shared<Factory>();
    RecordingApp app(factory);
    ASSERT_NE(app.terrainGrids(), nullptr);
    auto* loader = dynamic_cast<DemLoader*>(app.demLoader());
    ASSERT_NE(loader, nullptr) << "the root holds the application's elevation loader";
    // Connected before the load starts, so that the load's first event is already in the list
    // compared below.
    app.connectWorkerCallbacks();

    // The sun is given before the load. The expected list holds a single 1000, at its end, so this
    // call may not add a shadow event of its own.
    loader->updateShadows(AziAltJd{2.6, 0.35, 0});
    loader->loadData(kBrand);
    ASSERT_TRUE(drainUntil(app, 1000));
    // The order matters as well as the content: -1 comes first, then the grids from the finest
    // zoom to the coarsest, and the shadows once all four are in.
    EXPECT_EQ(app.events, (std::vector<int>{-1, 11, 10, 9, 8, 1000}));
    for (const auto& id : app.threads) {
        EXPECT_EQ(id, std::this_thread::get_id()) << "events run on the draining thread";
    }
    EXPECT_EQ(factory->pois->elevationReady, 1) << "the coarsest grid readies the POIs";

    // The root's own grids hold the terrain: at the viewpoint the finest
    // grid agrees with the source posts.
    const RectDataSet& grids = *app.terrainGrids();
    EXPECT_EQ(grids.location, kBrand);
    for (const auto& dem : grids.dems) {
        EXPECT_TRUE(dem->loaded) << dem->zoom;
    }
    tilekit::DemSource source;
    source.add(shared_ + "/dem/N47E009.hgt");
    const auto expected = source.elevation(kBrand.latitude, kBrand.longitude);
    ASSERT_TRUE(expected.has_value());
    EXPECT_NEAR(grids.dems[0]->elevationAt(0, 0), *expected, 15.0);
    // With the source above 900 and a tolerance of 15, the grid's own value must exceed 885, so
    // the comparison before this cannot pass on two zeros.
    EXPECT_GT(*expected, 900.0) << "a valley floor, not the 0 m of a missing tile";
}

TEST_F(TerrainComponentFactoryTest, TheLoaderFollowsTheDataFormatSetting) {
    auto factory = std::make_shared<Factory>();
    RecordingApp app(factory);
    auto* loader = dynamic_cast<DemLoader*>(app.demLoader());
    ASSERT_NE(loader, nullptr);
    app.connectWorkerCallbacks();
    // This reference is read after both loads, so the test also relies on the loader refilling the
    // root's grid objects in place rather than replacing them.
    const RectDemData& finest = *app.terrainGrids()->dems[0];

    // Legacy data: this device has no legacy files, so the grids read 0 m.
    EngineSettings::dataFormat.set(DataFormat::LegacyTiles);
    loader->loadData(kBrand);
    ASSERT_TRUE(drainUntil(app, 1000));
    // Missing files do not shorten the sequence: each grid still reports and the shadows still
    // follow, only with heights of 0.
    EXPECT_EQ(app.events, (std::vector<int>{-1, 11, 10, 9, 8, 1000}));
    EXPECT_EQ(finest.elevationAt(0, 0), 0);

    EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
    // Without this the 1000 of the legacy load would satisfy drainUntil before the new load had
    // delivered its events.
    app.events.clear();
    loader->loadData(kBrand);
    ASSERT_TRUE(drainUntil(app, 1000));
    EXPECT_EQ(app.events, (std::vector<int>{-1, 11, 10, 9, 8, 1000}));
    EXPECT_GT(finest.elevationAt(0, 0), 900);
}

TEST(TerrainComponentFactory, CreatesTheTileDataLoaderOnce) {
    MainApp app(std::make_shared<TerrainComponentFactory>());
    app.createPoiProvider();
    const auto loader = app.dataLoader();
    EXPECT_NE(std::dynamic_pointer_cast<DataLoaderAppTiles>(loader), nullptr);
    app.createPoiProvider();
    // The same pointer after a second createPoiProvider shows that the loader was kept and not
    // built anew.
    EXPECT_EQ(app.dataLoader(), loader);
}

}  // namespace

namespace {

TEST(TerrainComponentFactory, RootComputesSilhouettesWithLinesOverItsGrids) {
    MainApp app(std::make_shared<TerrainComponentFactory>());
    app.initSilhouetteLoader();
    auto* loader = dynamic_cast<SilhouetteLoader*>(app.silhouetteLoader().get());
    ASSERT_NE(loader, nullptr) << "the root holds the silhouette worker";
    EXPECT_NE(loader->lines(), nullptr) << "its model builds the lines the drawing uses";
    // Creating the loader computes nothing yet; a result can exist only after a silhouette has
    // been requested.
    EXPECT_FALSE(loader->hasAnyResult());
}

}  // namespace

namespace {

TEST(TerrainComponentFactoryUi, HandsOutThePaletteGlyphSetsAndFormatChoice) {
    TerrainComponentFactory factory;
    auto colours = factory.createThemeColours();
    ASSERT_TRUE(colours);
    colours->setBlend(1.0f);
    EXPECT_EQ(colours->clearColour(), 0x262626ffu);
    colours->setBlend(0.0f);
    EXPECT_TRUE(factory.createGraphicsFormats());
    auto glyphs = factory.createGlyphSet(true);
    ASSERT_TRUE(glyphs);
    // The flag decides the content: true gives a set already holding 105 texts, false gives one
    // that is empty.
    EXPECT_EQ(glyphs->textCount(), 105u);
    EXPECT_EQ(factory.createGlyphSet(false)->textCount(), 0u);
}

}  // namespace

namespace {

// The application's tile manager keeps amenity tiles exactly while a
// hidden category is shown, asking the switches at each call.
TEST(TerrainComponentFactory, TileManagerKeepsAmenityTilesWhileACategoryShows) {
    const std::string none =
        buildtree::binaryDir() + "/test-scratch/factory-no-metadataconfig.json";
    // The amenity switches are static, so earlier tests could have left some on. Loading from this
    // scratch path puts them all off, which the first check relies on.
    MetadataConfig::load(none);
    TerrainComponentFactory factory;
    const auto manager = factory.createMercatorTileManager();
    ASSERT_TRUE(manager);
    // Asks the one manager afresh at each call, so a manager that had copied the switches when it
    // was created would fail the later checks.
    const auto keepsAmenities = [&] {
        const auto kinds = manager->requiredKinds();
        return std::find(kinds.begin(), kinds.end(), TileInfo::Amenity) != kinds.end();
    };
    EXPECT_FALSE(keepsAmenities());
    MetadataConfig::toggleAmenity(MetadataConfig::kFarm);
    EXPECT_TRUE(keepsAmenities());
    MetadataConfig::toggleAmenity(MetadataConfig::kFarm);
    // Farm is off again by now and only the grill is on, so either category alone must be enough.
    MetadataConfig::toggleAmenity(MetadataConfig::kGrill);
    EXPECT_TRUE(keepsAmenities());
    // The grill is still on here, so it is this load that turns it off; it also leaves no switch
    // set for tests that follow.
    MetadataConfig::load(none);
    EXPECT_FALSE(keepsAmenities());
}

}  // namespace
