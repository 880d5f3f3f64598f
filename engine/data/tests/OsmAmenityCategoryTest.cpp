// Which OSM tags make a grill place or a farm of the amenity tiles.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tilekit/OsmPoints.h"

namespace {

struct Tagged {
    std::map<std::string, std::string> tags;
    uint8_t category;
};

class OsmAmenityCategory : public ::testing::TestWithParam<Tagged> {};

TEST_P(OsmAmenityCategory, FollowsTheTags) {
    const auto& tags = GetParam().tags;
    const auto lookup = [&](const char* key) -> const char* {
        const auto it = tags.find(key);
        return it == tags.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(tilekit::amenityCategory(lookup), GetParam().category);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, OsmAmenityCategory,
    ::testing::Values(
        Tagged{{{"amenity", "bbq"}}, 99}, Tagged{{{"leisure", "firepit"}}, 99},
        Tagged{{{"tourism", "picnic_site"}, {"fireplace", "yes"}}, 99},
        Tagged{{{"fireplace", "no"}, {"tourism", "picnic_site"}}, 0},
        Tagged{{{"building", "farm"}}, 100}, Tagged{{{"building", "barn"}}, 100},
        Tagged{{{"building", "cowshed"}}, 100}, Tagged{{{"landuse", "farmyard"}}, 100},
        Tagged{{{"place", "farm"}}, 100},
        // Farmland is fields, not a farm; a restaurant is no grill place.
        Tagged{{{"landuse", "farmland"}}, 0}, Tagged{{{"amenity", "restaurant"}}, 0},
        Tagged{{{"natural", "peak"}, {"name", "Grill"}}, 0}, Tagged{{}, 0}));

}  // namespace
