/*
 * Tests the two peak directories behind the bridge: the search database filled from installed
 * metadata tiles, and the list of visible peaks with its orders, searches and exports. Peaks are
 * written as encoded tiles into a scratch store, or handed to a POIManager as ready objects, and
 * then read back through the bridge classes. Where the sqlite3 program is installed, it reads the
 * search database file independently and its answers must agree. A search directory is filled in a
 * fixed order: clear it, insert each tile, then mark it complete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/SearchDatabase_Bridge.h"
#include "app/Common/bridge/VisiblePoisDatabase_Bridge.h"
#include "core/AppPaths.h"
#include "core/WorldMeters.h"
#include "data/TileInfo.h"
#include "poi/FtsQuery.h"
#include "poi/SearchDBAdapter.h"
#include "poi/VisiblePeaksDBAdapter.h"
#include "poi/tests/PoiTestSupport.h"
#include "testsupport/Skip.h"
#include "tilekit/MetEncoder.h"
#include "tilekit/ContentTree.h"

namespace {

// Test input for one tile point: position in degrees, elevation in metres.
struct Peak {
    std::uint32_t id;
    std::string name;
    double lat, lon;
    std::int16_t ele;
};

/// The peaks as installed Met tiles of zoom 8 in the local store.
void installMetTiles(const std::vector<Peak>& peaks) {
    std::map<MercatorTile, tilekit::MetTile, std::greater<MercatorTile>> tiles;
    for (const Peak& p : peaks) {
        const MercatorTile at = MercatorTile::fromLatLng(p.lat, p.lon, 8);
        // The first peak in a tile creates its entry and later ones append to it, so one tile can
        // carry many points. The tile numbers are written again each time with the same values. At
        // zoom 8 they run from 0 to 255 and fit 16 bits.
        tilekit::MetTile& tile = tiles[at];
        tile.z = 8;
        tile.x = static_cast<std::int16_t>(at.x());
        tile.y = static_cast<std::int16_t>(at.y());
        tilekit::MetPoint m;
        m.id = p.id;
        m.latitude = p.lat;
        m.longitude = p.lon;
        m.elevation = p.ele;
        m.calcElevation = p.ele;
        // Importance and type are equal for the whole set, so the peaks differ only in id, name,
        // position and elevation.
        m.importance = 10;
        m.type = 1;
        m.name = p.name;
        tile.points.push_back(m);
    }
    tilekit::TileBlobs blobs;
    for (const auto& [at, tile] : tiles)
        blobs[at] = tilekit::encodeMet(tile);
    tilekit::writeContainer(TileInfo::Met, blobs, TileInfo::containerPath(TileInfo::Met));
}

// Makes a text fit inside an SQL string literal, where an apostrophe is written twice: Piz d'Err
// becomes Piz d''Err.
std::string doubledQuotes(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

/// The ids the sqlite3 program gives for the statement.
std::vector<std::int64_t> cliIds(const std::string& database, const std::string& sql) {
    // The statement travels on standard input, so its quotes need no further escaping. A program
    // that fails yields an empty output and so an empty list, and reading stops at the first thing
    // that is not a number.
    const std::string out = bridgetest::run({"sqlite3", database}, sql + "\n");
    std::vector<std::int64_t> ids;
    std::istringstream in(out);
    for (std::int64_t id; in >> id;)
        ids.push_back(id);
    return ids;
}

// Gives each test a bridge on an emptied folder tree, so that no database or tile container of an
// earlier test is found. The paths must be set before paths_to_init is asked for the folders to
// create.
class DatabaseBridges : public ::testing::Test {
protected:
    void SetUp() override {
        root = bridgetest::scratch("databases");
        bridge.init_path_names(root + "/support", root + "/documents", root + "/caches");
        for (const auto& dir : bridge.paths_to_init())
            std::filesystem::create_directories(dir);
        std::filesystem::create_directories(root + "/caches");
    }
    std::string root;
    MainController_Bridge bridge;
};

/// A peak (south, east) metres from an observer in the Alps, so that its
/// position is a real one an export can write.
std::shared_ptr<POI> peakAt(std::uint32_t id, float south, float east, std::int16_t elevation,
                            std::string name) {
    // World metres grow to the south in y and to the east in x, so both offsets are added. The
    // engine's point holds the same offsets with the southward one first.
    const WorldMeters origin = latLngToMeters(LatLng(47.0, 9.5));
    return std::make_shared<POI>(id, WorldMeters(origin.y + south, origin.x + east),
                                 PointF(south, east), std::move(name), std::string(), elevation,
                                 elevation, (std::uint64_t{1} << 32) | 1u, 0);
}

}  // namespace

TEST_F(DatabaseBridges, SearchFilledFromTheInstalledMetadataTiles) {
    // The names carry what a search has to survive: an apostrophe, double quotes, a bracket, a
    // leading digit and umlauts.
    std::vector<Peak> peaks = {
        {1, "Piz d'Err", 46.5581, 9.7062, 3378}, {2, "Piz Buin", 46.8442, 10.1190, 3312},
        {3, "Säntis", 47.2494, 9.3433, 2502},    {4, "\"Quoted\" (Berg)", 46.9, 9.9, 2000},
        {5, "3000er Gipfel", 46.95, 9.8, 3000},  {6, "Üetliberg", 47.3494, 8.4917, 870},
    };
    // More peaks than one search lists, in a tile of their own.
    for (std::uint32_t i = 0; i < 1100; ++i)
        peaks.push_back({100 + i, "Gipfel " + std::to_string(i), 45.5 + i * 1e-4, 7.0,
                         static_cast<std::int16_t>(1000 + i)});
    installMetTiles(peaks);

    std::set<std::int64_t> tiles;
    // Peaks in the same tile collapse to one hash here, which gives the set of tiles the bridge
    // must report as installed.
    for (const Peak& p : peaks)
        tiles.insert(MercatorTile::fromLatLng(p.lat, p.lon, 8).hash());
    const auto hashes = bridge.dataController_allInstalledMetTiles();
    EXPECT_EQ(std::set<std::int64_t>(hashes.begin(), hashes.end()), tiles);
    SearchDatabase_Bridge search;
    EXPECT_TRUE(search.mustcreateDatabase());
    search.clearDatabase();
    std::int32_t inserted = 0;
    for (const auto hash : hashes)
        inserted += search.insertPois(hash);
    // Sums what each tile reported: 6 named peaks and 1100 numbered ones make 1106.
    EXPECT_EQ(inserted, static_cast<std::int32_t>(peaks.size()));
    EXPECT_TRUE(search.mustcreateDatabase()) << "not finished until marked so";
    search.databaseComplete();
    EXPECT_FALSE(search.mustcreateDatabase());
    EXPECT_EQ(search.insertPois(MercatorTile(8, 1, 1).hash()), 0);  // not installed

    // The limit and the order: the 1000 highest, highest first.
    const auto all = search.searchPOIIds("", true);
    // An empty text with the wildcard lists everything, so 1106 rows are cut to 1000. Piz d'Err
    // with 3378 m and Piz Buin with 3312 m lead the list.
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_EQ(all.front(), 1);
    EXPECT_EQ(all[1], 2);

    const std::string database = SearchDBAdapter::databasePath();
    const bool cli = bridgetest::hasProgram("sqlite3");
    if (cli) {
        // Several of these texts are operators or broken syntax in a full-text query, such as
        // NEAR, OR, a lone quote or an open bracket. They must be handled as typed words.
        for (const std::string text : {"piz", "Piz d'Err", "buin", "sä", "\"quoted\" (berg",
                                       "*", "\"", "(open", "NEAR", "a OR b", "gipfel 10",
                                       "üetliberg"}) {
            for (bool wildcard : {false, true}) {
                // Two layers of quoting, from the inside out: ftsPhrase builds the full-text
                // expression, then doubledQuotes makes it fit the SQL literal around it.
                const std::string sql = "SELECT DISTINCT id FROM PeakInfo WHERE name MATCH '" +
                                        doubledQuotes(ftsPhrase(text, wildcard)) +
                                        "' ORDER BY ele DESC LIMIT 1000;";
                EXPECT_EQ(search.searchPOIIds(text, wildcard), cliIds(database, sql))
                    << text << " " << wildcard;
            }
        }
    }
    EXPECT_EQ(search.searchPOIIds("piz", false), (std::vector<std::int64_t>{1, 2}));
    // Without the wildcard a word must match whole, so "pi" finds nothing; with it "pi" is a
    // prefix and finds both names with Piz.
    EXPECT_TRUE(search.searchPOIIds("pi", false).empty());
    EXPECT_EQ(search.searchPOIIds("pi", true), (std::vector<std::int64_t>{1, 2}));

    const auto found = search.searchPOI(3);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->dbid(), 3);
    EXPECT_EQ(found->name(), "Säntis");
    EXPECT_EQ(found->elevation(), 2502);
    // The tolerance of 0.00001 degrees is about 1.1 metres of latitude.
    EXPECT_NEAR(found->latitude(), 47.2494, 1e-5);
    EXPECT_NEAR(found->longitude(), 9.3433, 1e-5);
    EXPECT_NE(found->nameelevation().value_or("").find("Säntis"), std::string::npos);
    EXPECT_FALSE(search.searchPOI(99999).has_value());

    // Clearing also takes back the completed state, so the directory asks to be built again.
    search.clearDatabase();
    EXPECT_TRUE(search.mustcreateDatabase());
    // The skip stands at the end so that the checks that do not need sqlite3 have already run.
    if (!cli)
        ORVANTA_SKIP() << "sqlite3 is not installed: the search was not compared with its own";
}

TEST_F(DatabaseBridges, ABuildCutOffAfterOneTileIsBuiltAgainOnTheNextStart) {
    installMetTiles({{1, "Piz Buin", 46.8442, 10.1190, 3312}, {2, "Säntis", 47.2494, 9.3433, 2502},
                     {3, "Ama Dablam", 27.8617, 86.8614, 6812}});
    const auto hashes = bridge.dataController_allInstalledMetTiles();
    // The three peaks lie in three different tiles, so each hash brings exactly one row, whichever
    // comes first.
    ASSERT_EQ(hashes.size(), 3u);
    {
        // The first run stops after one tile (the program ended).
        SearchDatabase_Bridge search;
        // The block ends the life of this object without a call to databaseComplete, which leaves
        // the file as an interrupted run would.
        ASSERT_TRUE(search.mustcreateDatabase());
        search.clearDatabase();
        EXPECT_EQ(search.insertPois(hashes[0]), 1);
    }
    const std::string database = SearchDBAdapter::databasePath();
    const bool cli = bridgetest::hasProgram("sqlite3");
    if (cli) {
        EXPECT_EQ(bridgetest::run({"sqlite3", database}, "SELECT COUNT(*) FROM PeakInfo;\n"), "1\n");
        // The missing row in BuildState, and not an empty PeakInfo, is what tells an unfinished
        // directory from a finished one.
        EXPECT_EQ(bridgetest::run({"sqlite3", database}, "SELECT COUNT(*) FROM BuildState;\n"), "0\n");
    }
    {
        // The next run finds the directory unfinished although it has a row.
        SearchDatabase_Bridge search;
        EXPECT_TRUE(search.mustcreateDatabase());
        // Drops the row left by the interrupted run before the same tile is inserted again with
        // the others.
        search.clearDatabase();
        for (const auto hash : hashes)
            search.insertPois(hash);
        search.databaseComplete();
        EXPECT_FALSE(search.mustcreateDatabase());
    }
    // A new object has nothing in memory from the build, so its answer comes from what was stored.
    SearchDatabase_Bridge again;
    EXPECT_FALSE(again.mustcreateDatabase()) << "a finished build is kept";
    EXPECT_EQ(again.searchPOIIds("", true).size(), 3u);
    if (!cli)
        ORVANTA_SKIP() << "sqlite3 is not installed: the stored build state was not read with it";
    EXPECT_EQ(bridgetest::run({"sqlite3", database}, "SELECT complete FROM BuildState;\n"), "1\n");
}

TEST_F(DatabaseBridges, VisiblePoisSortedSearchedAndExported) {
    const auto terrain = poitest::terrain([](float, float) { return 0.0f; });
    std::vector<std::shared_ptr<POI>> pois;
    // Alpha and Beta share the elevation 2500, so the orders by elevation must fall back on the
    // name. "4 Gipfel" begins with a digit and is expected to be missing from the list.
    const struct {
        std::uint32_t id;
        const char* name;
        float south, east;
        std::int16_t ele;
    } rows[] = {{1, "O'Neil", -1234.6f, -55.4f, 1500}, {2, "Beta", 3000, 0, 2500},
                {3, "Alpha", 0, 5000, 2500},          {4, "4 Gipfel", 0, -6000, 900},
                {5, "\"Gamma\" (Süd)", -2500, 2500, 1800}};
    for (const auto& r : rows)
        pois.push_back(peakAt(r.id, r.south, r.east, r.ele, r.name));
    // Enough further points for the export's limit.
    for (std::uint32_t i = 0; i < 2520; ++i) {
        // One turn: every azimuth its own.
        const float angle = static_cast<float>(i) * 6.2831853f / 2520.0f;
        // Distances a few metres apart, so that the stored whole metres
        // keep their order.
        const float radius = 8000.0f + 3.0f * static_cast<float>(i);
        // Distances run from 8000 to 15557 metres, within the 50000 used below. Elevations repeat
        // every 700 points: Far 0, Far 700, Far 1400 and Far 2100 all have 100 m.
        pois.push_back(peakAt(1000 + i, radius * std::cos(angle), radius * std::sin(angle),
                              static_cast<std::int16_t>(100 + i % 700), "Far " + std::to_string(i)));
    }
    auto provider = std::make_shared<poitest::FixedProvider>(pois);
    POIManager manager(terrain.get(), nullptr);
    poitest::settleAtOrigin(manager, provider, 50000);
    auto adapter = std::make_shared<VisiblePeaksDBAdapter>();
    ASSERT_TRUE(adapter->load(manager, 2.0f, PointF(0, 0)));

    VisiblePoisDatabase_Bridge visible;
    EXPECT_FALSE(visible.loadVisiblePois(bridge));  // no live screen yet
    // With no screen to load from, the test hands over the adapter it filled from its own
    // POIManager.
    visible.set_searchDbAdapter(adapter);

    // The orders against a sort of the records written here.
    const auto ids = visible.visiblePOIIds("", true, 0);
    // More than 2500 entries are needed, or the export's limit further down would not be reached.
    ASSERT_GT(ids.size(), 2500u);
    struct Record {
        std::int64_t id;
        std::string name;
        int ele, dst, azi;
    };
    std::vector<Record> records;
    for (const auto id : ids) {
        const auto poi = adapter->findById(static_cast<std::int32_t>(id));
        ASSERT_TRUE(poi);
        // Keeps the values as the adapter gives them back, so the expected order rests on the
        // stored whole numbers and not on the exact distances the points were made from.
        records.push_back({id, poi->name(), poi->elevation(), poi->distance(), poi->azimuth()});
    }
    using Less = bool (*)(const Record&, const Record&);
    // Equal values fall back on the name, compared byte by byte: among the points of 100 m, Far 0
    // comes first, then Far 1400, Far 2100 and Far 700. Since no two names are equal, each order
    // is complete.
    const std::map<int, Less> orders = {
        {0, [](const Record& a, const Record& b) { return a.ele != b.ele ? a.ele > b.ele : a.name < b.name; }},
        {1, [](const Record& a, const Record& b) { return a.ele != b.ele ? a.ele < b.ele : a.name < b.name; }},
        {2, [](const Record& a, const Record& b) { return a.dst != b.dst ? a.dst > b.dst : a.name < b.name; }},
        {3, [](const Record& a, const Record& b) { return a.dst != b.dst ? a.dst < b.dst : a.name < b.name; }},
        {4, [](const Record& a, const Record& b) { return a.azi != b.azi ? a.azi < b.azi : a.name < b.name; }},
        {5, [](const Record& a, const Record& b) { return a.name < b.name; }},
        {6, [](const Record& a, const Record& b) { return a.name > b.name; }},
    };
    // Codes outside 1 to 6 fall back to order 0, highest first, which 7, -1 and 99 check.
    for (int sort : {0, 1, 2, 3, 4, 5, 6, 7, -1, 99}) {
        auto expected = records;
        std::stable_sort(expected.begin(), expected.end(), orders.at(sort >= 1 && sort <= 6 ? sort : 0));
        std::vector<std::int64_t> expectedIds;
        for (const auto& r : expected)
            expectedIds.push_back(r.id);
        EXPECT_EQ(visible.visiblePOIIds("", false, sort), expectedIds) << "sort " << sort;
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 4), 0);  // a name that begins with a digit

    EXPECT_EQ(visible.visiblePOIIds("O'Neil", false, 0), std::vector<std::int64_t>{1});
    EXPECT_EQ(visible.visiblePOIIds("\"gamma\" (süd", false, 0), std::vector<std::int64_t>{5});
    // Texts made of query or SQL syntax must neither throw nor match; the apostrophe in the last
    // one would end an SQL literal if it were pasted in unescaped.
    for (const std::string text : {"\"", "\"(", ")", "*", "NEAR", "a OR b", "' --"})
        EXPECT_NO_THROW(EXPECT_TRUE(visible.visiblePOIIds(text, true, 3).empty())) << text;

    const VisiblePOI_Bridge alpha = visible.visiblePOI(nullptr, 3);
    EXPECT_EQ(alpha.dbid(), 3);
    EXPECT_EQ(alpha.name(), "Alpha");
    EXPECT_FALSE(alpha.details().value_or("").empty());
    // An unknown id still returns an object: its id is 0, its details are an empty text and its
    // name has no value.
    const VisiblePOI_Bridge missing = visible.visiblePOI(nullptr, 424242);
    EXPECT_EQ(missing.details(), std::string());
    EXPECT_EQ(missing.dbid(), 0);
    EXPECT_FALSE(missing.name().has_value());

    // Exports: the first 2500 in the chosen order; any other format code an
    // empty file.
    const std::string gpx = root + "/visible.gpx";
    visible.exportVisiblePoisToFile(gpx, 1, "", 5);
    std::ifstream in(gpx);
    std::stringstream text;
    text << in.rdbuf();
    const std::string document = text.str();
    std::size_t count = 0;
    // Counts opening tags only, because a closing tag has a slash after the bracket and does not
    // match.
    for (auto at = document.find("<wpt"); at != std::string::npos; at = document.find("<wpt", at + 1))
        ++count;
    EXPECT_EQ(count, 2500u);
    EXPECT_LT(document.find("<name>Alpha</name>"), document.find("<name>Beta</name>"));
    // The last code equals 1 in its lower 32 bits, so cutting it to 32 bits would turn it into the
    // code used for the GPX export above. It must count as unknown.
    for (const std::uint64_t format : {0ull, 4ull, 99ull, (1ull << 32) + 1}) {
        const std::string path = root + "/visible-" + std::to_string(format);
        // The file starts with content, so a size of 0 proves that the export emptied it.
        std::ofstream(path) << "old content";
        visible.exportVisiblePoisToFile(path, format, "", 0);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u) << format;
    }
    // The marks' export takes the same codes.
    const std::string marks = root + "/marks-4";
    // Here no file exists beforehand, so the export must create the empty one itself.
    bridge.exportMarksToFile(marks, 4, "");
    EXPECT_TRUE(std::filesystem::exists(marks));
    EXPECT_EQ(std::filesystem::file_size(marks), 0u);
}
