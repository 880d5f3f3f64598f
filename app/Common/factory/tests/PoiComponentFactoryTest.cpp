/*
 * Builds real roots from the POI factory and checks what they hold, then which POI provider and
 * data format they settle on for the files found on the device. For each case the second test
 * prepares a scratch folder, the format setting and perhaps an earlier provider, calls
 * `createPoiProvider` and compares the outcome. The application paths and the format setting are
 * global, so they are set before each root is made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "poi/tests/PoiTestSupport.h"
#include "astro/AstroManager.h"
#include "core/AppPaths.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "poi/CloudManagerApp.h"
#include "poi/POIManagerApp.h"
#include "poi/POIProviderApp.h"
#include "data/TileInfo.h"
#include "app/Common/factory/PoiComponentFactory.h"

TEST(PoiComponentFactory, RootHoldsThePoiComponents) {
    const std::string root = poitest::scratch("factory");
    AppPaths::set(root, root + "/docs", root + "/cache");
    MainApp app(std::make_shared<PoiComponentFactory>());
    ASSERT_NE(app.terrainGrids(), nullptr);
    auto* cloud = dynamic_cast<CloudManagerApp*>(app.cloudManager());
    ASSERT_NE(cloud, nullptr);
    auto* pois = dynamic_cast<POIManagerApp*>(app.poiManager());
    ASSERT_NE(pois, nullptr);
    // Compares addresses: the POI manager must work on the cloud manager's own mark manager, as a
    // second one would hold a separate set of marks.
    EXPECT_EQ(pois->poiMarkManager(), &cloud->markManager());
    EXPECT_NE(dynamic_cast<AstroManager*>(app.astroManager()), nullptr);
}

namespace {

/// Every value the data-format setting announces, from the first test that
/// asks on (observers are never removed, so the list outlives the tests).
std::vector<int>& announcedFormats() {
    // Initialised on the first call only, so the observer is registered once however often the
    // list is asked for. The observer keeps the raw pointer, which is why the list is never freed.
    static std::vector<int>* formats = [] {
        auto* list = new std::vector<int>;
        EngineSettings::dataFormat.observe(
            [list](const DataFormat& format) { list->push_back(format._to_integral()); });
        return list;
    }();
    return *formats;
}

/// Puts the marker of legacy elevation files into the application folder.
void writeLegacyMarker() {
    // The folder follows from the application paths, so these must be set first. The name is
    // appended without a separator and relies on `directory` ending in one.
    const std::string dir = LegacyTileInfo::directory(TileInfo::Dem);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "map.png") << "marker";
}

}  // namespace

TEST(PoiComponentFactory, ProviderAndDataFormatFollowTheDataOnTheDevice) {
    // The first fields describe the device before the call, the others the expected format, the
    // values announced, the provider's kind and whether the earlier provider is kept.
    struct Case {
        const char* name;
        bool legacyFiles;
        DataFormat before;
        bool providerBefore;
        DataFormat after;
        std::vector<int> announced;
        bool legacyProvider;
        bool sameProvider;
    };
    // Legacy files decide the format, and a change is announced once: 1 for Mercator, 0 for
    // legacy. An existing provider survives only if it already fits, so "legacy files, mercator
    // format" announces {0} and replaces it, while the last case announces nothing and keeps it.
    const Case cases[] = {
        {"mercator tiles only", false, DataFormat::LegacyTiles, false, DataFormat::MercatorTiles,
         {1}, false, false},
        {"after a migration", false, DataFormat::LegacyTiles, true, DataFormat::MercatorTiles,
         {1}, false, false},
        {"mercator tiles, mercator format and provider", false, DataFormat::MercatorTiles, true,
         DataFormat::MercatorTiles, {}, false, true},
        {"legacy files, mercator format", true, DataFormat::MercatorTiles, true,
         DataFormat::LegacyTiles, {0}, true, false},
        {"legacy files, legacy format, no provider", true, DataFormat::LegacyTiles, false,
         DataFormat::LegacyTiles, {}, true, false},
        {"legacy files, legacy format and provider", true, DataFormat::LegacyTiles, true,
         DataFormat::LegacyTiles, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = poitest::scratch("provider-choice");
        AppPaths::set(root, root + "/docs", root + "/cache");
        if (c.legacyFiles)
            writeLegacyMarker();
        // Set before the list is cleared below, so this change is not mistaken for one made by the
        // call under test.
        EngineSettings::dataFormat.set(c.before);
        MainApp app(std::make_shared<PoiComponentFactory>());
        auto* pois = dynamic_cast<POIManagerApp*>(app.poiManager());
        ASSERT_NE(pois, nullptr);
        if (c.providerBefore) {
            // What the root attached before, of the kind the format named.
            if (c.before == DataFormat::LegacyTiles)
                pois->attachProvider(std::make_shared<POIProviderAppLegacyTiles>(
                    app.terrainGrids().get(), app.legacyTileManager()));
            else
                pois->attachProvider(std::make_shared<POIProviderAppMercatorTiles>(
                    app.terrainGrids().get(), app.mercatorTileManager()));
        }
        // Holding the earlier provider keeps its address taken, which makes the comparison with
        // the new one reliable. It is null in the cases without one, so those expect
        // `sameProvider` to be false.
        const auto before = pois->poiProvider();
        announcedFormats().clear();

        app.createPoiProvider();

        EXPECT_EQ(EngineSettings::dataFormat.get(), c.after);
        EXPECT_EQ(announcedFormats(), c.announced);
        const auto provider = pois->poiProvider();
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(std::dynamic_pointer_cast<POIProviderAppLegacyTiles>(provider) != nullptr,
                  c.legacyProvider);
        EXPECT_EQ(provider == before, c.sameProvider);
        EXPECT_NE(app.dataLoader(), nullptr);
    }
    // Puts the global setting back, because the last case leaves it at legacy tiles.
    EngineSettings::dataFormat.set(DataFormat::MercatorTiles);
}
