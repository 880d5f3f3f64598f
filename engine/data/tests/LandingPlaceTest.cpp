// Where an install without a place of its own lands: on the highest named
// summit inside the elevation it installed, else amid that elevation,
// never where the data is absent.
#include <gtest/gtest.h>

#include "data/LandingPlace.h"

namespace {

// The elevation here ends at 9.6 E (as an .hgt file's edge would).
bool westOf96(LatLng at) { return at.longitude < 9.6; }

TEST(LandingPlace, ChoiceTable) {
    const LandingPlace::Peak grauspitz{"Grauspitz", LatLng(47.0553, 9.5807), 2599};
    const LandingPlace::Peak naafkopf{"Naafkopf", LatLng(47.0544, 9.6138), 2570};
    const LandingPlace::Peak beyond{"Beyond", LatLng(47.1, 9.9), 3000};
    const LandingPlace::Peak unnamed{"", LatLng(47.1, 9.5), 3100};
    const MercatorTile inside = MercatorTile::fromLatLng(LatLng(47.2, 9.5), 11);
    const MercatorTile outside = MercatorTile::fromLatLng(LatLng(47.2, 9.7), 11);
    const LatLng middle(47.2, 9.65);
    struct Case {
        const char* what;
        std::vector<LandingPlace::Peak> peaks;
        std::vector<MercatorTile> tiles;
        std::optional<std::string> name;  // none: no landing at all
        LatLng position;
    };
    const LatLng insideCentre((inside.bounds().south + inside.bounds().north) / 2,
                              (inside.bounds().west + inside.bounds().east) / 2);
    const Case cases[] = {
        {"the highest with data", {naafkopf, grauspitz}, {inside}, "Grauspitz", grauspitz.position},
        {"a higher one beyond the data is passed over", {beyond, naafkopf, grauspitz}, {inside},
         "Grauspitz", grauspitz.position},
        {"an unnamed one is no landing", {unnamed, naafkopf}, {inside}, "", insideCentre},
        {"no peak: the elevation nearest the middle that has data", {}, {outside, inside}, "",
         insideCentre},
        {"no peak with data: amid the elevation", {beyond}, {inside}, "", insideCentre},
        {"nothing with data", {beyond}, {outside}, std::nullopt, LatLng()},
    };
    for (const Case& c : cases) {
        const auto choice = LandingPlace::choose(c.peaks, c.tiles, middle, westOf96);
        ASSERT_EQ(choice.has_value(), c.name.has_value()) << c.what;
        if (!choice)
            continue;
        EXPECT_EQ(choice->name, *c.name) << c.what;
        EXPECT_DOUBLE_EQ(choice->position.latitude, c.position.latitude) << c.what;
        EXPECT_DOUBLE_EQ(choice->position.longitude, c.position.longitude) << c.what;
        EXPECT_TRUE(westOf96(choice->position)) << c.what;
    }
}

}  // namespace
