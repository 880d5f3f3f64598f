// The cached viewpoint label and GPS altitude texts: what each renderer state
// shows, when the cache is kept and when it is rebuilt.

#include <gtest/gtest.h>

#include "core/DataLoader.h"
#include "core/EngineSettings.h"
#include "core/ViewPoint.h"
#include "core/ViewpointInfo.h"

namespace {

// U+200E, the invisible left-to-right mark. The expected labels carry it straight after the name
// or coordinates, before any altitude.
const std::string kMark = "\u200e";
// U+2006, a narrow space between a number and its unit; it differs from the ordinary space before
// the number, so both must match exactly.
const std::string kSpace = "\u2006";

// Gives the flying label the non-null loader it requires, while never asking for or preparing
// data.
class NoDataLoader final : public DataLoader {
public:
    void prepare(const LatLng&) override {}
    bool needsData(const LatLng&) override { return false; }
};

class ViewpointInfoTest : public ::testing::Test {
protected:
    // Both settings are static and outlive a test, so a case that leaves feet or the GPS text
    // switched on would change the results of the next test.
    void TearDown() override {
        EngineSettings::distanceUnit.set(0);
        ViewpointInfo::showGpsAltitude = false;
    }
    // Builds a viewpoint at the one position that the fixture's coordinate text also describes, so
    // the two must be changed together.
    static std::shared_ptr<ViewPoint> place(const char* name, float elevation) {
        auto viewpoint = std::make_shared<ViewPoint>(name, 1, 46.5, 7.25);
        viewpoint->setElevation(elevation);
        return viewpoint;
    }
    const std::string coordinates = LatLng(46.5, 7.25).toString(1);
};

// In state 1 the label is name or coordinates, then altitude, then eye offset. Altitudes round to
// the nearest unit: 2000.4 gives 2000 and 2000.5 gives 2001. An elevation of 0 falls back to the
// terrain height, so 1500.6 gives 1501, and a terrain of -10 shows no altitude. An eye offset of
// 2.0 is left out while 2.6 shows as +3. In feet, 1000 m becomes 3281 and 10 m becomes 33.
TEST_F(ViewpointInfoTest, ActiveLabel) {
    struct Case {
        const char* name;
        float elevation, terrain, eyeOffset;
        int unit;
        std::string expected;  // "@" stands for the coordinate text
    } const cases[] = {
        {"", 0, 0, 2, 0, "@" + kMark},
        {"Hut", 2000.4f, 1500, 2, 0, "Hut" + kMark + " 2000" + kSpace + "m"},
        {"Hut", 2000.5f, 1500, 2, 0, "Hut" + kMark + " 2001" + kSpace + "m"},
        {"Hut", 0, 1500.6f, 2, 0, "Hut" + kMark + " 1501" + kSpace + "m"},
        {"Hut", 0, -10, 2, 0, "Hut" + kMark},
        {"Hut", 2000, 0, 2.6f, 0, "Hut" + kMark + " 2000" + kSpace + "m +3" + kSpace + "m"},
        {"Hut", 2000, 0, 2.0f, 0, "Hut" + kMark + " 2000" + kSpace + "m"},
        {"Hut", 1000, 0, 10, 1, "Hut" + kMark + " 3281" + kSpace + "ft +33" + kSpace + "ft"},
        {"", 100, 0, 2, 0, "@" + kMark + " 100" + kSpace + "m"},
    };
    // Each case gets a new ViewpointInfo, so no text cached for an earlier case or unit can be
    // returned.
    for (const auto& c : cases) {
        EngineSettings::distanceUnit.set(c.unit);
        ViewpointInfo info;
        info.setViewpoint(place(c.name, c.elevation), nullptr, {});
        std::string expected = c.expected;
        // Reading the first character needs a non-empty expected text, which each case has because
        // the mark is always present.
        if (expected.front() == '@')
            expected = coordinates + expected.substr(1);
        EXPECT_EQ(info.labelText(1, {0, 0}, c.terrain, c.eyeOffset), expected) << c.name;
    }
}

// State 0 shows nothing. State 2 shows the camera's own place and height instead of the
// viewpoint's name, and needs a loader.
TEST_F(ViewpointInfoTest, PausedAndFlying) {
    ViewpointInfo info;
    info.setViewpoint(place("Hut", 2000), nullptr, latLngToMeters(LatLng(46.5, 7.25)));
    EXPECT_EQ(info.labelText(0, {0, 0}, 0, 2), "");
    EXPECT_EQ(info.labelText(2, {0, 0}, 1000, 2), "") << "no data loader while flying";

    info.setViewpoint(place("Hut", 2000), std::make_shared<NoDataLoader>(),
                      latLngToMeters(LatLng(46.5, 7.25)));
    // 1000 world metres south and east of the destination, 1000 m terrain + 2.4 m eye.
    const WorldMeters camera(1000, 1000);
    // World Y grows southwards and X eastwards, so the same positive offset lowers the latitude
    // and raises the longitude. The height is one sum, 1000 + 2.4 = 1002.4, shown as 1002 without
    // a separate eye offset.
    const LatLng expectedPlace(46.5 - 1000 * kDegreesPerMeter, 7.25 + 1000 * kDegreesPerMeter);
    EXPECT_EQ(info.labelText(2, camera, 1000, 2.4f),
              expectedPlace.toString(1) + " 1002" + kSpace + "m");
}

// The steps build on each other: each expected text depends on the name, elevation and unit left
// by the calls before it.
TEST_F(ViewpointInfoTest, CacheKeptUntilAnInputChanges) {
    ViewpointInfo info;
    auto viewpoint = place("Hut", 2000);
    info.setViewpoint(viewpoint, nullptr, {});
    const std::string first = info.labelText(1, {5, 5}, 100, 2);
    viewpoint->setName("Renamed");
    EXPECT_EQ(info.labelText(1, {5, 5}, 100, 2), first) << "the name was copied";
    info.setName("Hut");
    EXPECT_EQ(info.labelText(1, {5, 5}, 100, 2), first);
    info.setName("Cabin");
    EXPECT_EQ(info.labelText(1, {5, 5}, 100, 2), "Cabin" + kMark + " 2000" + kSpace + "m");
    info.setElevation(2100);
    EXPECT_EQ(info.labelText(1, {5, 5}, 100, 2), "Cabin" + kMark + " 2100" + kSpace + "m");
    EngineSettings::distanceUnit.set(1);
    EXPECT_EQ(info.labelText(1, {5, 5}, 100, 2), "Cabin" + kMark + " 2100" + kSpace + "m")
        << "kept until the renderer clears the texts";
    // Dropping the texts lets the unit change take effect: 2100 m is 6889.8 ft, shown as 6890.
    info.clearTexts();
    EXPECT_EQ(info.labelText(1, {5, 5}, 100, 2), "Cabin" + kMark + " 6890" + kSpace + "ft");
    EXPECT_EQ(info.labelText(1, {5, 5}, 100, 5), "Cabin" + kMark + " 6890" + kSpace + "ft +17" +
                                                     kSpace + "ft")
        << "a new eye offset rebuilds";
}

// The name stays empty rather than being filled with the coordinates; callers get those from
// coordinatesText(), which is itself empty when no viewpoint is set.
TEST_F(ViewpointInfoTest, UnnamedViewpointShowsItsCoordinates) {
    ViewpointInfo info;
    info.setViewpoint(std::make_shared<ViewPoint>(LatLng(46.5, 7.25), "", 1), nullptr, {});
    EXPECT_FALSE(info.hasName());
    EXPECT_EQ(info.name(), "");
    EXPECT_EQ(info.coordinatesText(), coordinates);
    ViewpointInfo none;
    EXPECT_EQ(none.coordinatesText(), "");
}

// The text needs the flag, the GPS source and an altitude that is not negative: 0 is shown, -3 is
// not. Altitude and accuracy round separately, 1234.4 to 1234 and 4.6 to 5, and the elevation of
// 2000 plays no part.
TEST_F(ViewpointInfoTest, GpsAltitude) {
    struct Case {
        bool shown;
        int source;
        float altitude, accuracy;
        const char* expected;
    } const cases[] = {
        {false, ViewPointSource::GPS, 1234.4f, 5, ""},
        {true, ViewPointSource::GPS, 1234.4f, 4.6f, "1234m (±5m)"},
        {true, ViewPointSource::GPS, 0, 12, "0m (±12m)"},
        {true, ViewPointSource::GPS, -3, 5, ""},
        {true, ViewPointSource::Default, 1234, 5, ""},
    };
    for (const auto& c : cases) {
        ViewpointInfo::showGpsAltitude = c.shown;
        EngineSettings::distanceUnit.set(1);  // metres whatever the unit
        auto viewpoint = place("Hut", 2000);
        viewpoint->setSource(c.source);
        viewpoint->setGpsAltitude(c.altitude);
        viewpoint->setVertAccuracy(c.accuracy);
        ViewpointInfo info;
        info.setViewpoint(viewpoint, nullptr, {});
        EXPECT_EQ(info.gpsAltitudeText(), c.expected) << c.altitude;
    }
    ViewpointInfo empty;
    // The flag is switched on so that the empty text can only come from the absent viewpoint.
    ViewpointInfo::showGpsAltitude = true;
    EXPECT_EQ(empty.gpsAltitudeText(), "");
}

}  // namespace
