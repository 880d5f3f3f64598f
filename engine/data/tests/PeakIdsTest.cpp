// Peak ids from the tile builder are unique over the whole data set: the
// search and visible-peak stores key on them across tiles, so a list
// without ids must not number each tile from 1 again, and an id the input
// gives twice stops the build instead of merging two peaks into one.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "data/MetadataReader.h"
#include "tilekit/ContentTree.h"

namespace {

tilekit::PeakPoint peak(std::string name, double lat, double lng, int elevation,
                        uint32_t id = 0) {
    tilekit::PeakPoint p;
    p.id = id;
    p.name = std::move(name);
    p.latitude = lat;
    p.longitude = lng;
    p.elevation = elevation;
    return p;
}

TEST(PeakIds, AreUniqueAcrossTilesWhenTheListGivesNone) {
    // Everest and Kangchenjunga lie in different zoom-8 tiles; each is the
    // highest of its tile.
    const std::vector<tilekit::PeakPoint> points = {
        peak("Mount Everest", 27.98806, 86.92528, 8849),
        peak("Lhotse", 27.96167, 86.93306, 8516),
        peak("Kangchenjunga", 27.70250, 88.14750, 8586),
        peak("Jannu", 27.68167, 88.04417, 7710),
        peak("Kuhgrat", 47.1484, 9.5612, 2123, 2),  // a given id stays
    };
    ASSERT_NE(MercatorTile::fromLatLng(27.98806, 86.92528, 8),
              MercatorTile::fromLatLng(27.70250, 88.14750, 8));
    const tilekit::TileBlobs tiles = tilekit::buildMetTiles(points);
    ZstandardD zstd;
    std::map<int, std::string> seen;
    for (const auto& [tile, bytes] : tiles) {
        const MetadataReaderBuffer reader(bytes.data(), bytes.size(), zstd, false);
        for (int i = 0; i < reader.count(); ++i) {
            const auto [at, added] = seen.emplace(reader.entry(i)->id, reader.name(i));
            EXPECT_TRUE(added) << "id " << reader.entry(i)->id << " for " << reader.name(i)
                               << " and " << at->second;
        }
    }
    EXPECT_EQ(seen.size(), points.size());
    EXPECT_EQ(seen[2], "Kuhgrat");
    EXPECT_EQ(seen[1], "Mount Everest");
}

TEST(PeakIds, AnIdGivenTwiceIsReportedWithBothNames) {
    const std::vector<tilekit::PeakPoint> points = {
        peak("Vorder Grauspitz", 47.0527317, 9.5812795, 2599, 58562),
        peak("Falknis", 47.0411, 9.5486, 2562, 58562),
    };
    try {
        tilekit::buildMetTiles(points);
        FAIL() << "built tiles with one id for two peaks";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("duplicate peak id 58562"), std::string::npos) << text;
        EXPECT_NE(text.find("Vorder Grauspitz"), std::string::npos) << text;
        EXPECT_NE(text.find("Falknis"), std::string::npos) << text;
    }
}

TEST(PeakIds, FreshIdsSkipTheGivenOnes) {
    const auto points = tilekit::withUniqueIds({peak("a", 1, 1, 1), peak("b", 1, 1, 1, 1),
                                                peak("c", 1, 1, 1), peak("d", 1, 1, 1, 3)});
    std::vector<uint32_t> ids;
    for (const auto& p : points)
        ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 1, 4, 3}));
}

}  // namespace
