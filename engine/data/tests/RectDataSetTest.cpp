// The terrain grid set: fill values, addressing, loaded marks.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/RectDataSet.h"

TEST(RectDataSetTest, NewSetIsClearedAndAddressedFromTheCentre) {
    RectDataSet set;
    ASSERT_EQ(set.dems.size(), 4u);
    ASSERT_EQ(set.shadows.size(), 3u);
    EXPECT_FALSE(set.location.isValid());
    const int zooms[] = {11, 10, 9, 8};
    // Width of a cell in projected metres: the equator's 40,075,017 m divided by 2048 tiles of 512
    // cells gives 38.2185 at zoom 11. Each lower zoom doubles it.
    const float cells[] = {38.218513f, 76.437027f, 152.874054f, 305.748108f};
    for (std::size_t i = 0; i < 4; ++i) {
        const RectDemData& dem = *set.dems[i];
        EXPECT_EQ(dem.zoom, zooms[i]);
        EXPECT_NEAR(dem.cellSize, cells[i], 1e-4f);
        EXPECT_FALSE(dem.loaded);
        EXPECT_TRUE(std::all_of(dem.samples.begin(), dem.samples.end(),
                                [](int16_t s) { return s == 4096; }));
    }
    for (const auto& shadow : set.shadows) {
        EXPECT_TRUE(shadow->changed);
        EXPECT_TRUE(std::all_of(shadow->shade.begin(), shadow->shade.end(),
                                [](uint8_t s) { return s == 128; }));
    }
    const RectDemData& fine = *set.dems[0];
    EXPECT_FLOAT_EQ(fine.lookupTable[0], 0.0f);
    EXPECT_NEAR(fine.lookupTable[1], 10.0178f, 1e-4f);
    EXPECT_NEAR(fine.lookupTable[2], 20.0713f, 1e-4f);
    EXPECT_NEAR(fine.lookupTable[255], 3708.664f, 1e-3f);
    // The origin lies in the middle of a grid 2048 cells wide: 1024 * 2048 + 1024 = 2098176.
    EXPECT_EQ(fine.indexOf(0.0f, 0.0f), 2098176);
    EXPECT_EQ(fine.indexOf(-1024 * fine.cellSize, -1024 * fine.cellSize), 0);
    // Half a cell inside the far corner still belongs to the last cell, 2047 * 2048 + 2047 =
    // 4194303.
    EXPECT_EQ(fine.indexOf(1023.5f * fine.cellSize, 1023.5f * fine.cellSize), 4194303);
}

TEST(RectDataSetTest, MarkLoadedOnlyForTheFourZooms) {
    RectDataSet set;
    // The sets run from zoom 11 down to 8, so zoom 8 is index 3.
    set.markLoaded(8);
    EXPECT_TRUE(set.dems[3]->loaded);
    // Zooms on either side of the range have no grid and must not mark the finest one.
    set.markLoaded(7);
    set.markLoaded(12);
    EXPECT_FALSE(set.dems[0]->loaded);
    // Changes one value of each kind, so that reset has something to undo. The location must
    // survive it, while samples and marks return to their initial state.
    set.setLocation(LatLng(47.1, 9.7));
    set.dems[0]->samples[5] = 7000;
    set.shadows[1]->changed = false;
    set.reset();
    EXPECT_EQ(set.location, LatLng(47.1, 9.7));
    EXPECT_NEAR(set.tables().originLatitude, 47.1, 1e-12);
    EXPECT_EQ(set.dems[0]->samples[5], 4096);
    EXPECT_FALSE(set.dems[3]->loaded);
    EXPECT_TRUE(set.shadows[1]->changed);
}
