/*
 * Checks which labels arrangeSector admits within a sector of the panorama. The helpers place
 * visible peaks on a circle around the observer, index them by azimuth and read back the admitted
 * ids. Azimuths are counted in units of which 16384 make a full turn, so distances between labels
 * have to work across the jump from 16383 to 0. Admission and hiding are recorded on the POI
 * objects themselves, not in the index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PoiTestSupport.h"
#include "poi/LabelAdmission.h"

using poitest::poiAt;

namespace {

/// A visible peak at an azimuth (units) and distance.
std::shared_ptr<POI> visiblePeak(uint32_t id, int azimuth, float distance, int16_t importance,
                                 uint32_t type = 1, std::string name = "peak") {
    // Azimuth 0 points to negative first coordinates and 4096, a quarter turn, to positive second
    // ones.
    const double angle = azimuth * 2.0 * M_PI / 16384.0;
    auto poi = poiAt(id, static_cast<float>(-std::cos(angle) * distance),
                     static_cast<float>(std::sin(angle) * distance), 1000, type, importance,
                     std::move(name));
    // Only the part above 900 m counts as visible, 100 m of the peak's 1000.
    poi->setVisibilityResult(0, 1000, poi->position(), 900);
    return poi;
}

// The key is the azimuth the POI works out from its position, not the number given to visiblePeak.
POIIndex indexOf(const std::vector<std::shared_ptr<POI>>& pois) {
    POIIndex index;
    for (const auto& poi : pois)
        index.emplace(poi->azimuth(), poi);
    return index;
}

// The ids come in the order of the candidate list, not sorted by id.
std::vector<uint32_t> admitted(const POICandidates& list) {
    std::vector<uint32_t> ids;
    for (const auto& c : list) {
        if (c->poi->isLabelAdmitted())
            ids.push_back(c->poi->id());
    }
    return ids;
}

}  // namespace

TEST(LabelAdmission, SpacingWindowIncludesItsEnds) {
    struct Case {
        int azimuthA, azimuthB, spacing;
        std::vector<uint32_t> admitted;
    };
    // 1000 and 1100 lie 100 apart: a spacing of 100 still blocks the second label, 99 lets it in.
    // 16380 and 20 are 24 apart across zero, so 50 blocks and 23 does not. Peak 1 wins because of
    // its higher importance.
    for (const Case& c : {Case{1000, 1100, 100, {1}}, Case{1000, 1100, 99, {1, 2}},
                          Case{16380, 20, 50, {1}}, Case{16380, 20, 23, {1, 2}}}) {
        // New peaks for each case, as the last one left its admission on them.
        const auto a = visiblePeak(1, c.azimuthA, 5000, 50);
        const auto b = visiblePeak(2, c.azimuthB, 5000, 10);
        POIIndex index = indexOf({a, b});
        std::vector<uint32_t> hidden;
        const auto list = arrangeSector(POIManagerToDisplayPeakLabel(), index, hidden, c.spacing,
                                        AziSector(), LabelSettings(), 0.0f, 0.0f);
        EXPECT_EQ(admitted(list), c.admitted)
            << c.azimuthA << " " << c.azimuthB << " " << c.spacing;
    }
}

TEST(LabelAdmission, RankingTiesFallToPositionXThenY) {
    const auto a = visiblePeak(1, 4000, 5000, 10);
    const auto b = visiblePeak(2, 12000, 5000, 10);
    POIImportance ia(a, 0.0f);
    POIImportance ib(b, 0.0f);
    // Equal distance, importance and visible height have to give equal scores, or the tie would
    // not be reached.
    ASSERT_EQ(ia.score, ib.score);
    // b lies west (smaller x) and ranks first.
    EXPECT_TRUE(POIImportance::ranksBefore(ib, ia, 0));
    EXPECT_FALSE(POIImportance::ranksBefore(ia, ib, 0));
}

TEST(LabelAdmission, ScoreGrowsWithVisibleHeight) {
    const auto poi = visiblePeak(1, 0, 5000, 9);
    poi->setVisibilityResult(0, 1000, poi->position(), 750);  // 250 m visible
    EXPECT_FLOAT_EQ(POIImportance(poi, 0.0f).score, 15.0f);
    // Now 600 m are visible instead of 250, and the score rises from 15 to 20.
    poi->setVisibilityResult(0, 1000, poi->position(), 400);
    EXPECT_FLOAT_EQ(POIImportance(poi, 0.0f).score, 20.0f);
}

TEST(LabelAdmission, HiddenIdsAreConsumedOnce) {
    const auto a = visiblePeak(1, 1000, 5000, 10);
    const auto far = visiblePeak(2, 9000, 5000, 10);
    POIIndex index = indexOf({a, far});
    // Id 1 is listed twice and 77 belongs to no peak. A match uses up one entry, so the second 1
    // and the 77 stay in the list.
    std::vector<uint32_t> hidden{1, 1, 77};
    arrangeSector(POIManagerToDisplayPeakLabel(), index, hidden, 10, AziSector(500, 1000),
                  LabelSettings(), 0.0f, 0.0f);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(hidden, (std::vector<uint32_t>{1, 77}));
}

TEST(LabelAdmission, NamelessPeaksNeverAmenitiesMay) {
    const auto peak = visiblePeak(1, 1000, 5000, 10, 1, "");
    const auto amenity = visiblePeak(2, 3000, 5000, 10, 99, "");
    // One index serves both passes: the peak label pass admits neither, the POI pass only the
    // amenity.
    POIIndex index = indexOf({peak, amenity});
    std::vector<uint32_t> hidden;
    EXPECT_TRUE(admitted(arrangeSector(POIManagerToDisplayPeakLabel(), index, hidden, 10,
                                       AziSector(), LabelSettings(), 0, 0))
                    .empty());
    EXPECT_EQ(admitted(arrangeSector(POIManagerToDisplayPOI(), index, hidden, 10, AziSector(),
                                     LabelSettings(), 0, 0)),
              std::vector<uint32_t>{2});
}

TEST(LabelAdmission, AmenitiesApartInElevationAngleBothAdmitted) {
    // Same azimuth: 1000 m high and 100 m high at 5 km, far apart in angle.
    const auto high = visiblePeak(1, 2000, 5000, 10, 99);
    // Seen from height zero at 5 km, 1000 m stand about 11.3 degrees up and 100 m about 1.1. A
    // spacing of 50 would block the second label if only the azimuth counted.
    const auto low = poiAt(2, high->position().first, high->position().second, 100, 100, 5);
    low->setVisibilityResult(0, 100, low->position(), 0);
    POIIndex index = indexOf({high, low});
    std::vector<uint32_t> hidden;
    EXPECT_EQ(admitted(arrangeSector(POIManagerToDisplayPOI(), index, hidden, 50, AziSector(),
                                     LabelSettings(), 0, 0))
                  .size(),
              2u);
    // With the same elevation they collide.
    const auto twin = visiblePeak(3, 2000, 5000, 5, 100);
    POIIndex crowded = indexOf({high, twin});
    EXPECT_EQ(admitted(arrangeSector(POIManagerToDisplayPOI(), crowded, hidden, 50, AziSector(),
                                     LabelSettings(), 0, 0)),
              std::vector<uint32_t>{1});
}

TEST(LabelAdmission, WideSectorsArrangeTheWholeCircle) {
    EXPECT_EQ(arrangedRange(AziSector()), AziSector(0, 16384));
    EXPECT_EQ(arrangedRange(AziSector(1000, 12604)), AziSector(0, 16384));
    // The start moves back by 300 units and the end stays at 2000, which makes the width 1300.
    const AziSector narrow = arrangedRange(AziSector(1000, 1000));
    EXPECT_EQ(narrow.start, 700);
    EXPECT_EQ(narrow.width, 1300);
    const AziSector wrapping = arrangedRange(AziSector(100, 1000));
    // 100 - 300 is below zero and wraps round to 16184.
    EXPECT_EQ(wrapping.start, 16384 - 200);
    EXPECT_EQ(wrapping.width, 1300);
}
