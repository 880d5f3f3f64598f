/*
 * Checks two peak stores against independent answers. The search table, built from a Met tile, is
 * compared with what the sqlite3 program reads from the same file; the table of peaks visible from
 * a viewpoint is compared with hand-worked orders and with the details sheet's text. The first
 * group runs from kPeaks through metTile and a metadata reader into the adapter. The second must
 * settle a POIManager before load, because the rows come from the manager's points.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PoiTestSupport.h"
#include "core/AppPaths.h"
#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "data/MetadataReader.h"
#include "core/EngineSettings.h"
#include "poi/FtsQuery.h"
#include "poi/POIManager.h"
#include "poi/PoiTexts.h"
#include "poi/SearchDBAdapter.h"
#include "poi/VisiblePeaksDBAdapter.h"
#include "tilekit/MetEncoder.h"

namespace {

struct Peak {
    uint32_t id;
    const char* name;
    double lat, lon;
    int16_t ele;
};

// Each row serves a case: 2 and 4 tie at 3312 m, 5 holds quotes and brackets, 6 starts with a
// digit, 7 is not Latin, 8 has no name and 9 lies south of the equator. The expected id lists
// below depend on these names and heights, so a changed row changes them too.
const Peak kPeaks[] = {
    {1, "Piz d'Err", 46.5581, 9.7062, 3378},       {2, "Piz Buin", 46.8442, 10.1190, 3312},
    {3, "Säntis", 47.2494, 9.3433, 2502},          {4, "Grosser Buin", 46.8440, 10.1180, 3312},
    {5, "\"Quoted\" (Berg)", 46.9, 9.9, 2000},     {6, "3000er Gipfel", 46.95, 9.8, 3000},
    {7, "Δ Ελληνικό", 46.97, 9.85, 1999},          {8, "", 46.91, 9.81, 2999},
    {9, "Schesaplana", -46.0000049, 9.7075, 2964},
};

/// One Met tile holding the peaks (positions kept as long ones).
std::vector<uint8_t> metTile() {
    tilekit::MetTile tile;
    tile.flags.shortPosition = false;
    tile.flags.tileFraction = false;
    tile.flags.longPosition = true;
    // The points already carry world metres in first and second, so the encoder is told not to
    // take them as latitude and longitude.
    tile.positionsFromLatLng = false;
    for (const Peak& p : kPeaks) {
        tilekit::MetPoint point;
        point.id = p.id;
        point.name = p.name;
        point.elevation = p.ele;
        point.calcElevation = p.ele;
        point.importance = 10;
        point.type = 1;
        const WorldMeters world = latLngToMeters(LatLng(p.lat, p.lon));
        point.first = static_cast<int64_t>(std::llround(world.x));
        point.second = static_cast<int64_t>(std::llround(world.y));
        tile.points.push_back(point);
    }
    return tilekit::encodeMet(tile);
}

/// The ids the sqlite3 program gives for the query text (empty on error).
std::vector<int32_t> cliIds(const std::string& database, const std::string& sql) {
    const std::string file = database + ".sql";
    std::ofstream(file) << sql << "\n";
    const std::string command = "sqlite3 '" + database + "' < '" + file + "' 2>/dev/null";
    std::vector<int32_t> ids;
    FILE* pipe = popen(command.c_str(), "r");
    char line[64];
    while (pipe && std::fgets(line, sizeof line, pipe))
        ids.push_back(std::atoi(line));
    if (pipe)
        pclose(pipe);
    return ids;
}

// Escapes text for an SQL string literal, where a quote is written twice: Piz d'Err becomes Piz
// d''Err.
std::string doubledQuotes(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

// Points the process-wide AppPaths at an emptied folder before each test, so no database is left
// from the test before. The cache folder is made here because scratch creates only the root.
class SearchDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = poitest::scratch("searchdb");
        std::filesystem::create_directories(root + "/cache");
        AppPaths::set(root, root + "/docs", root + "/cache");
    }
};

}  // namespace

TEST_F(SearchDatabase, MatchesTheSqliteProgram) {
    // A leftover file that is no database: constructing the adapter must remove and log it. The
    // log capture therefore has to exist before the adapter does.
    std::ofstream(AppPaths::cachePath("/searchdb.db")) << "old";
    poitest::LogCapture log;
    SearchDBAdapter adapter;
    EXPECT_FALSE(std::filesystem::exists(AppPaths::cachePath("/searchdb.db")));
    EXPECT_TRUE(log.contains("Delete '" + AppPaths::cachePath("/searchdb.db") + "'"));
    EXPECT_TRUE(adapter.isEmpty());
    const auto blob = metTile();
    ZstandardD decompressor;
    MetadataReaderBuffer reader(blob.data(), blob.size(), decompressor, false);
    ASSERT_EQ(reader.count(), 9);
    EXPECT_EQ(adapter.insertPois(reader), 9);
    EXPECT_EQ(adapter.insertPois(reader), 9);  // twice: ids still come once
    EXPECT_FALSE(adapter.isEmpty());

    const std::string path = SearchDBAdapter::databasePath();
    for (const std::string text :
         {"", "piz", "Piz d'Err", "d'e", "buin", "Säntis", "sä", "\"quoted\"", "(berg)", "*",
          "\"unbalanced", "(open", "Ελληνικό", "NEAR", "a OR b", "-piz", "3000er"}) {
        // The shell's query is built with ftsPhrase as well, so this loop compares how the two run
        // a query; what a phrase means is pinned by the literal ids further down. DISTINCT is
        // needed because the peaks were inserted twice.
        for (bool wildcard : {false, true}) {
            std::vector<int32_t> ids;
            adapter.searchIds(ids, text, wildcard, 1000);
            std::string sql = "SELECT DISTINCT id FROM PeakInfo";
            if (text.empty())
                sql += " WHERE name NOT GLOB '[0-9]*'";
            else
                sql += " WHERE name MATCH '" + doubledQuotes(ftsPhrase(text, wildcard)) + "'";
            sql += " ORDER BY ele DESC LIMIT 1000;";
            EXPECT_EQ(ids, cliIds(path, sql)) << "'" << text << "' " << wildcard;
        }
    }
    // Operators and quotes in a search text are plain characters: the
    // whole text is one phrase.
    const std::vector<std::pair<std::string, std::vector<int32_t>>> phrases = {
        {"a OR b", {}}, {"piz OR säntis", {}}, {"buin NEAR piz", {}}, {"piz buin", {2}},
        {"\"quoted\" (berg", {5}}, {"*", {}}, {"\"unbalanced", {}}, {"-piz", {1, 2}}};
    for (const auto& [text, expected] : phrases) {
        std::vector<int32_t> ids;
        adapter.searchIds(ids, text, false, 1000);
        EXPECT_EQ(ids, expected) << text;
    }
    std::vector<int32_t> all;
    adapter.searchIds(all, "", true, 1000);
    EXPECT_EQ(all, (std::vector<int32_t>{1, 2, 4, 9, 3, 5, 7}));  // no digit first, no unnamed

    const auto found = adapter.findById(9);
    ASSERT_TRUE(found);
    // In units of 1e-5 degree the latitude is about -4600000.49, so rounding down would give
    // -4600001. A southern peak is needed to tell the two apart.
    EXPECT_EQ(found->latitude(), -4600000);  // truncated towards zero
    EXPECT_EQ(found->name(), "Schesaplana");
    EXPECT_EQ(adapter.findById(77), nullptr);
    EXPECT_TRUE(log.contains("Could not find dao of id: 77"));
    EXPECT_TRUE(adapter.clear());
    EXPECT_TRUE(adapter.isEmpty());
    EXPECT_TRUE(SearchDBAdapter::deleteDatabase());
    EXPECT_FALSE(SearchDBAdapter::databaseExists());
}

// A download deletes the file to have it built again while the adapter
// is open; a folder that is made only after the adapter was created is used
// once it is there. Either way the next build writes and is found.
TEST_F(SearchDatabase, BuildsAgainAfterItsFileWasDeletedOrItsFolderMade) {
    const auto blob = metTile();
    ZstandardD decompressor;
    MetadataReaderBuffer reader(blob.data(), blob.size(), decompressor, false);
    // The order a build follows: empty the table, insert, then mark it complete. The search for
    // "buin" proves that the rows can be found afterwards, 2 before 4.
    auto rebuild = [&](SearchDBAdapter& adapter) {
        EXPECT_TRUE(adapter.clear());
        EXPECT_EQ(adapter.insertPois(reader), 9);
        EXPECT_TRUE(adapter.markComplete());
        std::vector<int32_t> ids;
        adapter.searchIds(ids, "buin", true, 1000);
        EXPECT_EQ(ids, (std::vector<int32_t>{2, 4}));
        EXPECT_TRUE(adapter.isComplete());
    };
    {
        SearchDBAdapter adapter;
        rebuild(adapter);
        // Deletes the file under the open adapter, which must then report an empty, incomplete
        // store instead of the rows it wrote before.
        ASSERT_TRUE(SearchDBAdapter::deleteDatabase());
        EXPECT_TRUE(adapter.isEmpty());
        EXPECT_FALSE(adapter.isComplete());
        rebuild(adapter);
        // A second program opens the path afresh, so finding peak 3 shows that the new rows are in
        // the file now at that path and not in the deleted one.
        EXPECT_EQ(cliIds(SearchDBAdapter::databasePath(), "SELECT id FROM PeakInfo WHERE id = 3;"),
                  std::vector<int32_t>{3});
    }
    // Here the folder is missing while the adapter is constructed and appears only before the
    // rebuild, so the adapter has to open its database later than in its constructor.
    std::filesystem::remove_all(AppPaths::cacheDirectory());
    SearchDBAdapter adapter;
    EXPECT_TRUE(adapter.isEmpty());
    std::filesystem::create_directories(AppPaths::cacheDirectory());
    rebuild(adapter);
    EXPECT_TRUE(SearchDBAdapter::databaseExists());
}

// Loads a settled manager's peaks for the observer at the origin, then checks sort orders, odd
// search texts, the row limit and the values of a stored row.
TEST(VisiblePeaksDatabase, LoadSearchSortAndReadBack) {
    const auto terrain = poitest::terrain([](float, float) { return 0.0f; });
    std::vector<std::shared_ptr<POI>> pois;
    const struct {
        uint32_t id;
        const char* name;
        float south, east;
        int16_t ele;
    } rows[] = {{1, "O'Neil", -1234.6f, -55.4f, 1500},
                {2, "Beta", 3000, 0, 2500},
                {3, "Alpha", 0, 5000, 2500},
                {4, "4 Gipfel", 0, -6000, 900},
                {5, "", 2000, 2000, 3000}};
    for (const auto& r : rows)
        pois.push_back(poitest::poiAt(r.id, r.south, r.east, r.ele, 1, 1, r.name));
    // At 100 km this point lies beyond the 50 km range given to settleAtOrigin, so it must not
    // reach the table; findById(6) below confirms it.
    const auto hidden = poitest::poiAt(6, 100000, 0, 10, 1, 1, "Hidden");
    pois.push_back(hidden);
    auto provider = std::make_shared<poitest::FixedProvider>(pois);
    POIManager manager(terrain.get(), nullptr);
    poitest::settleAtOrigin(manager, provider, 50000);
    VisiblePeaksDBAdapter database;
    EXPECT_TRUE(database.load(manager, 2.0f, PointF(0, 0)));
    struct Case {
        int32_t sort;
        std::vector<int32_t> ids;
    };
    // By name, distance or azimuth the three listed peaks come out as 3, 2, 1 or the reverse. Only
    // height, where 2 and 3 tie at 2500 m, can give the 1, 3, 2 of sort 1. Sort 7 is outside the
    // known values and gives the order of sort 0. Peaks 4 and 5 stay out because an empty text
    // skips leading digits and missing names.
    for (const Case& c :
         {Case{0, {3, 2, 1}}, Case{7, {3, 2, 1}}, Case{1, {1, 3, 2}}, Case{2, {3, 2, 1}},
          Case{3, {1, 2, 3}}, Case{4, {3, 2, 1}}, Case{5, {3, 2, 1}}, Case{6, {1, 2, 3}}}) {
        std::vector<int32_t> ids;
        database.searchIds(ids, "", true, c.sort, 0);
        EXPECT_EQ(ids, c.ids) << "sort " << c.sort;
    }
    std::vector<int32_t> ids;
    poitest::LogCapture log;
    database.searchIds(ids, "O'Neil", false, 0, 0);
    EXPECT_EQ(ids, std::vector<int32_t>{1});
    // A text without a single letter or digit must give an empty list, which also replaces the id
    // found just before.
    database.searchIds(ids, "\"(", true, 0, 0);
    EXPECT_TRUE(ids.empty());
    // The last argument limits the rows; 0, as used above, means no limit.
    database.searchIds(ids, "", true, 0, 2);
    EXPECT_EQ(ids.size(), 2u);

    const auto first = database.findById(1);
    ASSERT_TRUE(first);
    // Stored from the observer to the summit, read back in whole metres;
    // the distance keeps the whole metres of the exact offset.
    const PointF summit = manager.findPoi(1)->position();
    const PointF whole(std::round(summit.first), std::round(summit.second));
    EXPECT_NE(summit, whole);
    EXPECT_EQ(first->localPosition(), whole);
    // Peak 1 tells the two ways apart: the exact offset (-1234.6, -55.4) is 1235.8 m long and
    // gives 1235, while the rounded one (-1235, -55) is 1236.2 m long and would give 1236.
    EXPECT_EQ(first->distance(), static_cast<int32_t>(summit.length()));
    EXPECT_EQ(first->azimuth(), whole.azimuthUnits());
    // A repeated lookup returns the same object until the next searchIds, which drops it, so the
    // lookup after that builds a new one.
    EXPECT_EQ(database.findById(1), first);
    database.searchIds(ids, "", true, 0, 0);
    EXPECT_NE(database.findById(1), first);
    EXPECT_EQ(database.findById(6), nullptr);

    // Half the map's width on both axes is the point at 0° N 0° E, so world metres count from a
    // corner of the map and not from its centre.
    const VisiblePOI centre(1, "x", "", WorldMeters(40075016.68557849 / 2, 40075016.68557849 / 2),
                            PointF(0, 0), 0);
    EXPECT_NEAR(centre.latLng().latitude, 0.0, 1e-12);
    EXPECT_NEAR(centre.latLng().longitude, 0.0, 1e-12);
}

TEST(VisiblePeaksDatabase, ListsThePeakAtTheDistanceItsSheetShows) {
    // The sight line meets a flat summit at its nearest sample, 1.5 cells
    // short of the peak: 9420 m reads 5.9 mi, the sample 5.8 mi. The sheet
    // measures from where the camera stands to the peak; so does the list,
    // also after the camera walked away from where the points were loaded.
    const auto terrain = poitest::terrain([](float, float) { return 0.0f; });
    // 9420 / 1609.344 = 5.853 reads 5.9, and anything below about 9414.7 m reads 5.8. The gap of
    // more than 20 m asserted below is thus enough to change the digit.
    const auto peak = poitest::poiAt(1, -9420.0f, 0.0f, 3000, 1, 1, "Cholatse");
    auto provider = std::make_shared<poitest::FixedProvider>(std::vector{peak});
    POIManager manager(terrain.get(), nullptr);
    poitest::settleAtOrigin(manager, provider, 50000);
    ASSERT_TRUE(peak->isVisibleAtHeight(2.0f));
    ASSERT_GT(PointF(peak->visiblePosition().first - peak->position().first,
                     peak->visiblePosition().second - peak->position().second).length(), 20.0f);
    const auto unit = EngineSettings::distanceUnit.get();
    for (const int imperial : {1, 0}) {
        EngineSettings::distanceUnit = imperial;
        for (const PointF observer : {PointF(0, 0), PointF(0, 60), PointF(-250, 400)}) {
            VisiblePeaksDBAdapter database;
            database.load(manager, 2.0f, observer);
            std::vector<int32_t> ids;
            database.searchIds(ids, "", true, 0, 0);
            ASSERT_EQ(ids, std::vector<int32_t>{1});
            const auto row = database.findById(1);
            ASSERT_TRUE(row);
            // The sheet's text adds the visible height after the azimuth.
            const std::string sheet = formatPoiDetails(peak, observer);
            const std::string list = row->details("");
            // The list's text must be the beginning of the sheet's, since the sheet goes on with
            // the visible height.
            EXPECT_EQ(sheet.substr(0, list.size()), list)
                << "from " << observer.first << "/" << observer.second;
            // For the observer at (-250, 400) the offset is (-9170, -400), 9178.7 m long, stored
            // as 9178.
            EXPECT_EQ(row->distance(),
                      static_cast<int32_t>(PointF(peak->position().first - observer.first,
                                                  peak->position().second - observer.second)
                                               .length()));
        }
    }
    // The loop ends in metric, so miles are chosen again for the literal check; the setting saved
    // above is put back afterwards.
    EngineSettings::distanceUnit = 1;
    VisiblePeaksDBAdapter database;
    database.load(manager, 2.0f, PointF(0, 0));
    EXPECT_EQ(database.findById(1)->details("").substr(0, 3), "5.9");
    EngineSettings::distanceUnit = unit;
}
