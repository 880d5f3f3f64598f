// The vector tile format's conformance fixtures and real tiles from ../shared:
// valid tiles decode completely, invalid ones report an error, apart from an
// explicit list of deliberate differences.
#include "base/BuildTree.h"
#include "map/tile/VectorTile.h"

#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/common.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace map {
namespace {

namespace fs = std::filesystem;

fs::path sharedData() {
    return fs::path(buildtree::sharedDir()) / "data";
}

// Reads in binary mode so that no newline translation alters tile bytes. The stream state is not
// checked: a path that cannot be opened gives an empty string, which the JSON parser below rejects
// by throwing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Decodes every layer, feature, property and geometry; false (with the
/// error) when any step throws or logs an error.
bool decodesCompletely(const std::string& bytes, std::string& error) {
    // Geometry command errors empty the feature and are only logged.
    LogCapture log;
    // Opening a tile, finding a layer and reading a feature may each throw, so the whole walk sits
    // in one try block and the first exception ends it.
    try {
        VectorTileData tile(std::make_shared<const std::string>(bytes));
        for (const auto& name : tile.layerNames()) {
            auto layer = tile.getLayer(name);
            for (std::size_t i = 0; i < layer->featureCount(); ++i) {
                auto feature = layer->getFeature(i);
                // The results are thrown away on purpose. Decoding is lazy, so these calls are
                // what forces properties, id and geometry to be parsed; without them a broken
                // feature would pass unnoticed.
                feature->allProperties();
                feature->featureId();
                feature->geometries();
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // Reached only when nothing threw. A geometry error leaves an emptied feature behind and
    // raises nothing, so the captured log is the only sign of it. Error and critical entries
    // count, warnings do not.
    if (log.count("", spdlog::level::err) + log.count("", spdlog::level::critical) > 0) {
        error = "geometry error logged";
        return false;
    }
    return true;
}

/// Fixtures where this decoder deliberately differs from the fixture's
/// verdict, with the reason.
const std::map<std::string, std::string> kDeviations = {
    {"015", "two layers of one name: the first is kept, no error"},
    {"047", "the ClosePath count is ignored"},
    {"048", "the ClosePath count is ignored"},
    {"010", "decoding is lazy: a value no feature refers to is never decoded"},
    {"049", "points beyond the 16-bit tile range empty their feature"},
    {"050", "points beyond the 16-bit tile range empty their feature"},
    {"057", "a command count beyond the integers that follow is an error (the bytes of 051)"},
    {"003", "a missing geometry type reads as unknown"},
    {"004", "a feature without geometry has one empty ring"},
    {"006", "an unknown geometry type reads as unknown"},
    {"011", "value fields of unknown tags are skipped: the value is null"},
    {"012", "layer versions are not checked"},
    {"026", "value fields of unknown tags are skipped: the value is null"},
    {"030", "the last geometry field wins"},
    {"046", "repeated points are kept"},
};

// Each directory is named by its fixture id and holds the tile with its expected verdict. A
// mismatch in either direction counts: a valid tile that fails or an invalid one that decodes. Ids
// in the deviation table are excused, but the table must stay exact, since an entry that no longer
// deviates fails the test too.
TEST(MvtFixtures, ValidDecodeAndInvalidFailApartFromTheDeviations) {
    const fs::path dir = sharedData() / "conformance/mvt-fixtures/fixtures";
    if (!fs::exists(dir))
        ORVANTA_SKIP() << "mvt-fixtures not present";
    int checked = 0;
    std::vector<std::string> unexpected, unusedDeviations;
    std::set<std::string> deviated;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string id = entry.path().filename().string();
        const auto info = nlohmann::json::parse(readFile(entry.path() / "info.json"));
        // Only the v2 verdict is used. The parsed object is const, so both keys must be present:
        // const operator[] does not insert missing ones.
        const bool valid = info["validity"]["v2"].get<bool>();
        const std::string bytes = readFile(entry.path() / "tile.mvt");
        std::string error;
        const bool ok = decodesCompletely(bytes, error);
        ++checked;
        if (ok != valid) {
            if (kDeviations.count(id))
                deviated.insert(id);
            else
                unexpected.push_back(id + (ok ? " decoded" : " failed: " + error));
        }
    }
    // Catches stale entries: if a decoder change makes a listed fixture agree with its verdict, or
    // its directory disappears, the id ends up here and has to leave the table.
    for (const auto& [id, reason] : kDeviations)
        if (!deviated.count(id))
            unusedDeviations.push_back(id);
    // Without a lower bound, a nearly empty fixture directory would check almost nothing.
    EXPECT_GE(checked, 70);
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
    EXPECT_TRUE(unusedDeviations.empty()) << ::testing::PrintToString(unusedDeviations);
}

TEST(MvtFixtures, LiechtensteinTilesDecode) {
    const fs::path dir = sharedData() / "vector-tiles/liechtenstein-omt/tiles";
    if (!fs::exists(dir))
        ORVANTA_SKIP() << "Liechtenstein tiles not present";
    int tiles = 0;
    std::size_t features = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".pbf")
            continue;
        std::string error;
        // ASSERT stops at the first tile that fails, naming its path and the decoder's error.
        ASSERT_TRUE(decodesCompletely(readFile(entry.path()), error)) << entry.path() << error;
        // The tile decoded by the helper is gone when it returns, so the file is read and opened
        // again just to count features.
        VectorTileData tile(std::make_shared<const std::string>(readFile(entry.path())));
        for (const auto& name : tile.layerNames())
            features += tile.getLayer(name)->featureCount();
        ++tiles;
    }
    // The tile count is exact, so a missing or an added .pbf file fails here. The feature total is
    // only a lower bound that shows the tiles were not decoded as empty.
    EXPECT_EQ(tiles, 183);
    EXPECT_GT(features, 10000u);
}

}  // namespace
}  // namespace map
