// The tile data loader inside an application root: when it rebuilds the label
// character set, when it asks for a download, what a reset removes.

#include "data/DataLoaderAppTiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManager.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/TileInfo.h"
#include "testsupport/LogCapture.h"

/// The widget toolkit's glyph set is opaque to the engine; this stand-in
/// holds code points so the fakes below can tell what changed.
class GlyphSet {
public:
    // Inserting a character already present leaves the size unchanged, so comparing sizes before
    // and after an insert tells whether anything new came in.
    std::set<char32_t> characters;
};

namespace {

/// A user mark as the fake mark manager sees it.
struct Mark {
    LatLng position;
    std::u32string editedName;
};

/// The POI manager's part the loader uses: a mark manager over a list of
/// marks, adding the characters of names within 3 degrees.
class PoiManager final : public PoiManagerInterface {
public:
    ObserverList<int>& poisLoadedListeners() override { return loaded_; }
    ObserverList<int>& marksStageListeners() override { return stage_; }
    ObserverList<float>& closestPoiListeners() override { return closest_; }
    void requestElevationReady() override {}
    void addPoi(std::shared_ptr<POI>) override {}
    CharsetSource nameCharset() const override { return {}; }
    // Adds to the caller's set in place and returns true only if it grew. A nearby mark whose
    // characters are all present already therefore counts as no change.
    bool addMarkNameGlyphsNear(const LatLng& position, GlyphSet& glyphs) override {
        ++glyphRequests;
        const std::size_t before = glyphs.characters.size();
        for (const Mark& mark : marks) {
            // The range is a box with an inclusive limit on each axis, not a distance. Seen from
            // Bludenz (47.15, 9.82), a mark at longitude 12.64 is 2.82 degrees off and counts,
            // while one at latitude 51.0 is 3.85 off and does not.
            if (std::abs(mark.position.latitude - position.latitude) <= 3.0 &&
                std::abs(mark.position.longitude - position.longitude) <= 3.0) {
                glyphs.characters.insert(mark.editedName.begin(), mark.editedName.end());
            }
        }
        return glyphs.characters.size() != before;
    }

    std::vector<Mark> marks;
    int glyphRequests = 0;

private:
    ObserverList<int> loaded_;
    ObserverList<int> stage_;
    ObserverList<float> closest_;
};

/// The label texture's side: records each character-set rebuild.
class GraphicsContext final : public GraphicsContextInterface {
public:
    // The glyph count is taken at the time of the call, because the set behind it may go on
    // growing. The command queue is kept as an address for an identity check only.
    struct Rebuild {
        LatLng position;
        std::size_t glyphCount;
        const CommandQueue* commands;
    };
    void init(const std::string&) override {}
    void release() override {}
    bool isInitialized() const override { return true; }
    bool hasTextRenderer() const override { return true; }
    bool hasLabelTexture() const override { return true; }
    bool labelTextureHasGlyphs() const override { return true; }
    void buildLabelCharset() override {}
    void updateLabelCharset(const LatLng& position, const CharsetSource&,
                            const GlyphSet& extra, CommandQueue& commands) override {
        rebuilds.push_back({position, extra.characters.size(), &commands});
    }
    std::shared_ptr<TextRenderer> textRenderer() const override { return {}; }
    void setCaptureTexture(std::shared_ptr<CaptureData>) override {}

    std::vector<Rebuild> rebuilds;
};

/// A tile manager whose area answer is fixed, counting the questions.
class CountingManager final : public MercatorTileManagerOffline {
public:
    // Each call is counted whatever the answer, so a test can tell a "not missing" reply from the
    // manager apart from a caller that never asked.
    bool isAreaMissing(const ViewPoint&) override {
        ++areaQuestions;
        return missing;
    }
    bool isElevationMissing(const ViewPoint&) override { return false; }
    std::map<TileInfo::Type, std::vector<MercatorTile>> tilesForAreas(
        const std::vector<OfflineDataArea>&) override {
        return {};
    }

    bool missing = true;
    int areaQuestions = 0;
};

/// A job that only claims to run.
class RunningJob final : public DownloadJob {
public:
    explicit RunningJob(DownloadController* controller) : DownloadJob(controller, nullptr, false) {
        // Set by hand because start() does nothing here. The flag stays true until a test clears
        // it, which stands for the end of the download.
        running = true;
    }
    bool hasTasks() const override { return false; }
    std::shared_ptr<DownloadTask> peekTask() const override { return {}; }
    std::shared_ptr<DownloadTask> popTask() override { return {}; }
    void clearTasks() override {}
    void start() override {}
    void taskSucceeded(int, ByteView, int) override {}
    std::string name() const override { return "running"; }
};

// Plays two roles: it hands the root its components and serves as the host of the download
// controller it creates. The components are held as members, so a test can set up marks or answers
// beforehand and read the recorded calls afterwards.
class Factory final : public ComponentFactory, public DownloadController::Host {
public:
    std::shared_ptr<GraphicsContextInterface> createGraphicsContext(Main&) override {
        return graphics;
    }
    std::shared_ptr<PoiManagerInterface> createPoiManager(MainApp&) override { return pois; }
    std::shared_ptr<DataLoader> createDataLoader(MainApp& app) override {
        return std::make_shared<DataLoaderAppTiles>(app);
    }
    std::shared_ptr<DownloadControllerInterface> createDownloadController(Main& main,
                                                                          bool debug) override {
        // Kept for commandQueue(), which the host role must answer with the root's own queue.
        root = &main;
        // Counts the calls, so a test can show that the controller is made on first need and then
        // reused.
        ++downloadControllersMade;
        downloads = std::make_shared<DownloadController>(*this, debug);
        return downloads;
    }
    std::shared_ptr<MercatorTileManagerOffline> createMercatorTileManager() override {
        return manager;
    }
    std::shared_ptr<GlyphSet> createGlyphSet(bool withDefaultCharacters) override {
        auto set = std::make_shared<GlyphSet>();
        if (withDefaultCharacters) {
            // Both ends are included: space is 32 and '~' is 126, which gives the 95 characters
            // that the rebuild tests expect as the default count.
            for (char32_t c = U' '; c <= U'~'; ++c) {
                set->characters.insert(c);
            }
        }
        return set;
    }
    // Only counts the request and reports success; no file is touched.
    bool deleteSearchDatabase() override {
        ++searchDatabaseDeletes;
        return true;
    }

    // Valid only after createDownloadController() has run, since root is null until then.
    CommandQueue& commandQueue() override { return root->commandQueue(); }
    DownloadJob::Callback* activeCallback() override { return nullptr; }

    // Graphics and POI manager are held by their fake types so tests can reach the records. The
    // tile manager is held by its interface so that a test can put a real one in its place, which
    // has to happen before the root asks for it.
    std::shared_ptr<GraphicsContext> graphics = std::make_shared<GraphicsContext>();
    std::shared_ptr<PoiManager> pois = std::make_shared<PoiManager>();
    std::shared_ptr<MercatorTileManagerOffline> manager = std::make_shared<CountingManager>();
    // Null until the root first asks for a controller; tests may use it only after that.
    std::shared_ptr<DownloadController> downloads;
    Main* root = nullptr;
    int downloadControllersMade = 0;
    int searchDatabaseDeletes = 0;
};

// Zoom-8 areas are C/256 of the equirectangular world plane, 1.40625
// degrees: Brand (47.10, 9.74) and Bludenz (47.15, 9.82) share area 94/134,
// whose eastern edge is at 9.84375; Schruns (47.08, 9.92) lies in 94/135.
const LatLng kBrand(47.10, 9.74);
const LatLng kBludenz(47.15, 9.82);
const LatLng kSchruns(47.08, 9.92);

class DataLoaderAppTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<MainApp>(factory);
        app->createPoiProvider();
        // The cast gives access to lastArea(), which the tests read on the concrete loader. If it
        // fails, the fatal assertion below keeps the test body from running with a null loader.
        loader = std::dynamic_pointer_cast<DataLoaderAppTiles>(app->dataLoader());
        ASSERT_NE(loader, nullptr);
    }
    std::size_t rebuilds() const { return factory->graphics->rebuilds.size(); }
    // The cast holds only while the factory still has its default manager, so a test of this
    // fixture must not replace it with another type.
    CountingManager& manager() { return static_cast<CountingManager&>(*factory->manager); }

    // Members are destroyed in reverse order: the fixture's loader reference goes first, then the
    // root, and the fixture's factory reference last.
    std::shared_ptr<Factory> factory = std::make_shared<Factory>();
    std::unique_ptr<MainApp> app;
    std::shared_ptr<DataLoaderAppTiles> loader;
};

TEST_F(DataLoaderAppTilesTest, AreasOfTheTestPlaces) {
    // (180 - 47.1) · 256 / 360 = 94.5, (9.74 + 180) · 256 / 360 = 134.9.
    EXPECT_EQ(latLngToTile(kBrand), (AreaTile{94, 134}));
    // (9.82 + 180) · 256 / 360 = 134.98, just short of the column's edge.
    EXPECT_EQ(latLngToTile(kBludenz), (AreaTile{94, 134}));
    // (9.92 + 180) · 256 / 360 = 135.05, just past the edge, although Schruns is only 0.1 degrees
    // east of Bludenz.
    EXPECT_EQ(latLngToTile(kSchruns), (AreaTile{94, 135}));
}

// The steps share one loader and each depends on the area the previous one left, so their order
// matters.
TEST_F(DataLoaderAppTilesTest, RebuildsOnlyWhenTheAreaChanges) {
    struct Step {
        LatLng position;
        bool init;  // init before the step
        bool rebuild;
    };
    const Step steps[] = {
        {kBrand, false, true},     // first prepare after the root's init
        {kBrand, false, false},    // same position
        {kBludenz, false, false},  // same zoom-8 area
        {kSchruns, false, true},   // next area
        {kBrand, false, true},     // and back
        {kBrand, true, true},      // init forgets the area
        {kBludenz, false, false},
    };
    std::size_t expected = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // The cleared area has to be checked before prepare(), which sets it again.
        if (steps[i].init) {
            loader->init();
            EXPECT_EQ(loader->lastArea(), DataLoaderAppTiles::kNoArea);
        }
        loader->prepare(steps[i].position);
        expected += steps[i].rebuild ? 1 : 0;
        // The count is cumulative, so one wrong step would make all later ones fail too; the fatal
        // assertion stops at the first.
        ASSERT_EQ(rebuilds(), expected);
        EXPECT_EQ(loader->lastArea(), latLngToTile(steps[i].position));
    }
    // The last step adds no rebuild, so this record is from the one before it: Brand, right after
    // init.
    const auto& last = factory->graphics->rebuilds.back();
    EXPECT_EQ(last.position, kBrand);
    EXPECT_EQ(last.commands, &app->commandQueue());
    EXPECT_EQ(last.glyphCount, 95u) << "the default characters";
}

TEST_F(DataLoaderAppTilesTest, TheRootsInfrastructureInitForgetsTheArea) {
    loader->prepare(kBrand);
    ASSERT_EQ(rebuilds(), 1u);
    app->createPoiProvider();  // the root inits its loader again
    EXPECT_EQ(app->dataLoader(), loader) << "one loader for the root's life";
    loader->prepare(kBrand);
    EXPECT_EQ(rebuilds(), 2u);
}

TEST_F(DataLoaderAppTilesTest, NewMarkCharactersRebuildWithinTheSameArea) {
    const LogCapture log;
    loader->prepare(kBrand);
    ASSERT_EQ(rebuilds(), 1u);

    struct Case {
        const char* what;
        Mark mark;
        bool rebuild;
    };
    const Case cases[] = {
        {"known characters only", {LatLng(47.2, 9.8), U"Hoher Frassen"}, false},
        {"new character, more than 3 degrees away", {LatLng(51.0, 9.8), U"Brocken\u00fc"}, false},
        {"new character nearby", {LatLng(47.05, 9.70), U"Sch\u00e4sblana"}, true},
        {"the same character again", {LatLng(47.06, 9.71), U"L\u00e4ngsee"}, false},
        {"another new one, 2.8 degrees east", {LatLng(47.10, 12.64), U"\u00d6tztal"}, true},
    };
    // Starts at 1 for the rebuild by the first prepare(). That one came from the change of area
    // and must not log the marks message, so the log count starts at 0.
    std::size_t expected = 1;
    int logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        factory->pois->marks.push_back(c.mark);
        loader->prepare(kBludenz);  // same area throughout
        expected += c.rebuild ? 1 : 0;
        logged += c.rebuild ? 1 : 0;
        EXPECT_EQ(rebuilds(), expected);
        EXPECT_EQ(log.count("[D] dataloader: charset marks has changed"), logged);
    }
    EXPECT_EQ(factory->graphics->rebuilds.back().glyphCount, 97u) << "the set only grows";
}

TEST_F(DataLoaderAppTilesTest, NeedsDataAsksTheTileManagerUnlessADownloadRuns) {
    EXPECT_EQ(factory->downloadControllersMade, 0);
    manager().missing = true;
    EXPECT_TRUE(loader->needsData(kBrand));
    EXPECT_EQ(factory->downloadControllersMade, 1) << "created on first need";
    manager().missing = false;
    EXPECT_FALSE(loader->needsData(kBrand));
    EXPECT_EQ(manager().areaQuestions, 2);

    manager().missing = true;
    // The controller exists at this point only because the needsData() calls above made the root
    // create it.
    factory->downloads->addDownloadJob(std::make_shared<RunningJob>(factory->downloads.get()));
    ASSERT_TRUE(app->isDownloading());
    EXPECT_FALSE(loader->needsData(kBrand));
    EXPECT_EQ(manager().areaQuestions, 2) << "not consulted while a job runs";
    EXPECT_EQ(factory->downloadControllersMade, 1);

    // Clearing the flag is enough: the job is not removed from the controller, yet the tile
    // manager is asked again.
    factory->downloads->job()->running = false;
    EXPECT_TRUE(loader->needsData(kBrand));
    EXPECT_EQ(manager().areaQuestions, 3);
}

TEST_F(DataLoaderAppTilesTest, ResetRemovesTheSearchDatabaseAndKeepsTheArea) {
    loader->prepare(kBrand);
    loader->reset();
    EXPECT_EQ(factory->searchDatabaseDeletes, 1);
    loader->prepare(kBrand);
    EXPECT_EQ(rebuilds(), 1u) << "only init forgets the area";
}

TEST(DataLoaderAppTilesOffline, AnAreaMissingFromTheOfflineStoreNeedsData) {
    const std::string dir = datatest::scratchDir("dataloader-offline");
    AppPaths::set(dir, dir + "/docs", dir + "/cache");
    // SQLite creates a missing database file but not its directory, so the directory must exist
    // before prepare(). The application paths must be set before that, as the path is derived from
    // them.
    std::filesystem::create_directories(
        std::filesystem::path(TileInfo::offlineAreasPath()).parent_path());
    auto factory = std::make_shared<Factory>();
    auto manager = std::make_shared<MercatorTileManagerOfflineApp>();
    // Replaced before the root is built, so that the root gets this manager instead of the
    // counting one; the assertion below confirms it.
    factory->manager = manager;
    MainApp app(factory);
    app.createPoiProvider();
    ASSERT_EQ(app.mercatorTileManager(), manager);
    manager->prepare();
    ASSERT_TRUE(std::filesystem::exists(TileInfo::offlineAreasPath()));
    // Brand lies in zoom-8 tile 134/90, Schruns in 135/90.
    manager->addOfflineAreas({OfflineDataArea(kBrand, "")});
    auto loader = app.dataLoader();
    EXPECT_FALSE(loader->needsData(kBrand));
    // Bludenz was never recorded itself. It is covered because it shares Brand's zoom-8 tile,
    // which is the unit the store works in.
    EXPECT_FALSE(loader->needsData(kBludenz));
    EXPECT_TRUE(loader->needsData(kSchruns));
    // A second store on the same file sees what the first recorded.
    EXPECT_TRUE(
        SqliteOfflineDataAreas(TileInfo::offlineAreasPath()).exists(OfflineDataArea(kBrand, "")));
}

TEST(DataLoaderAppTilesBare, WithoutComponentsNothingHappensAndNothingIsMissing) {
    // A root whose factory provides only the loader: no label texture, no
    // POI manager, no tile manager and no download controller.
    class OnlyLoader final : public ComponentFactory {
    public:
        std::shared_ptr<DataLoader> createDataLoader(MainApp& app) override {
            return std::make_shared<DataLoaderAppTiles>(app);
        }
    };
    MainApp app(std::make_shared<OnlyLoader>());
    app.createPoiProvider();
    auto loader = app.dataLoader();
    ASSERT_NE(loader, nullptr);
    loader->prepare(kBrand);
    // With no tile manager to ask, the answer is false, so a bare root never calls for a download.
    EXPECT_FALSE(loader->needsData(kBrand));
    loader->reset();
    // The area is remembered even though there was no label texture to rebuild, and reset() leaves
    // it in place.
    EXPECT_EQ(std::dynamic_pointer_cast<DataLoaderAppTiles>(loader)->lastArea(),
              latLngToTile(kBrand));
}

}  // namespace
