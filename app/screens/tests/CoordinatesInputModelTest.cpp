// Coordinates input: pre-filling from the engine or the clipboard, the
// switches' signs, decimal fields read as 32-bit floats, degree fields
// with minutes and seconds clamped and unreadable fields counted as 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/BuildTree.h"
#include "screens/CoordinatesInputModel.h"

namespace {

// Answers with preset values and records the viewpoints it is told to load. parseCoords ignores
// its text: the test decides through parsed whether a clipboard counts as coordinates.
struct FakeEngine : CoordinatesInputEngine {
    bool there = true;
    shell::LatLng target{-1000, -1000};  // no viewpoint yet
    // 1 shows the decimal fields, 0 the degree fields.
    int format = 1;
    // Empty unless a test sets it, which means the text is refused.
    std::optional<shell::LatLng> parsed;
    std::vector<shell::ViewPoint> loaded;
    bool present() const override { return there; }
    shell::LatLng targetViewpointCoords() override { return target; }
    std::optional<shell::LatLng> parseCoords(const std::string&) override { return parsed; }
    void startLoadingViewpoint(const shell::ViewPoint& v) override { loaded.push_back(v); }
    int coordinateFormat() const override { return format; }
};

// Wires a model to the fake engine and records what it tells the screen. The model comes last
// because its initialiser uses the members above it. The callbacks capture this, so a harness must
// stay where it was made.
struct Harness {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::string clipboard;
    std::vector<std::string> toasts, refusals;
    int pops = 0;
    LocalizedStrings strings;  // no table: the English texts
    // The clipboard is read when the model asks, so a test may set it after construction.
    CoordinatesInputModel model{engine, strings, {[this] { return clipboard; },
                                         [this](const std::string& key) { toasts.push_back(key); },
                                         [this] { ++pops; },
                                         [this](const std::string& text) { refusals.push_back(text); }}};
};

// The sign goes into the switch and the minus label, not the fields: -0.5 shows as south with "0",
// "30", "0". For the built-in place, 0.53722 degrees are 32.2332 minutes, and 0.2332 minutes are
// 13.99 seconds, which truncate to 13.
TEST(CoordinatesInputModel, PrefillTable) {
    const struct {
        shell::LatLng target;
        int format;
        // ns is 0 for north and 1 for south; ew is 0 for west and 1 for east.
        int ns, ew;
        bool latMinus, lngMinus;
        std::vector<std::string> fields;  // decimal: lat, lng; degrees: six
    } cases[] = {
        // No viewpoint: the built-in place.
        {{-1000, -1000}, 1, 0, 1, false, false, {"46.53722", "8.12611"}},
        {{-1000, -1000}, 0, 0, 1, false, false, {"46", "32", "13", "8", "7", "33"}},
        {{-0.5, 10}, 0, 1, 1, true, false, {"0", "30", "0", "10", "0", "0"}},
        {{12.5, -70.25}, 1, 0, 0, false, true, {"12.50000", "70.25000"}},
        // Seconds are truncated: 59.999 s shows 59, never 60.
        {{10 + 59.0 / 60 + 59.999 / 3600, 5}, 0, 0, 1, false, false, {"10", "59", "59", "5", "0", "0"}},
    };
    for (const auto& c : cases) {
        // A new harness for each row, so fields filled by one case cannot satisfy the next.
        Harness h;
        h.engine->target = c.target;
        h.engine->format = c.format;
        h.model.viewWillAppear();
        EXPECT_EQ(h.model.switchLatNS, c.ns);
        EXPECT_EQ(h.model.switchLngEW, c.ew);
        EXPECT_EQ(h.model.latMinusVisible, c.latMinus);
        EXPECT_EQ(h.model.lngMinusVisible, c.lngMinus);
        EXPECT_EQ(h.model.decimalViewVisible, c.format == 1);
        EXPECT_EQ(h.model.degreeViewVisible, c.format == 0);
        if (c.format == 1) {
            EXPECT_EQ((std::vector<std::string>{h.model.latDecimal, h.model.lngDecimal}), c.fields);
            EXPECT_EQ(h.model.latHour, "");  // the hidden fields are not touched
        } else {
            EXPECT_EQ((std::vector<std::string>{h.model.latHour, h.model.latMin, h.model.latSec,
                                                h.model.lngHour, h.model.lngMin, h.model.lngSec}),
                      c.fields);
            EXPECT_EQ(h.model.latDecimal, "");
        }
    }
}

// Both halves have a viewpoint at 47, 9, so the latitude field tells which source won: 46.10000 is
// the clipboard, 47.00000 the viewpoint.
TEST(CoordinatesInputModel, ClipboardWinsWithAToastAndIsIgnoredWhenRefused) {
    Harness h;
    h.engine->target = {47, 9};
    h.clipboard = "46.1 7.2";
    h.engine->parsed = shell::LatLng(46.1, 7.2);
    h.model.viewWillAppear();
    // The callback gets the key of the text, not its translation.
    EXPECT_EQ(h.toasts, std::vector<std::string>{"pasted_clipboard"});
    EXPECT_EQ(h.model.latDecimal, "46.10000");

    // parsed stays empty here, so the clipboard text is refused and the viewpoint is used without
    // a toast.
    Harness r;
    r.engine->target = {47, 9};
    r.clipboard = "hello";
    r.model.viewWillAppear();
    EXPECT_TRUE(r.toasts.empty());
    EXPECT_EQ(r.model.latDecimal, "47.00000");
}

// Rows that are not accepted carry 0, 0 as filler, which is never compared. The limits themselves
// are allowed: "90" and "180" with both switches turned load as -90 and -180, while "180.5" is
// refused.
TEST(CoordinatesInputModel, DecimalInputTable) {
    const struct {
        const char* lat;
        const char* lng;
        int ns, ew;
        bool accepted;
        double latitude, longitude;
    } cases[] = {
        {"46,5", "8.25", 0, 1, true, 46.5, 8.25},         // a comma is a separator too
        {"46.5x", "8", 0, 1, false, 0, 0},                // refused: the screen stays
        {"abc", "9.5", 0, 1, false, 0, 0},
        {"47 8 24", "9.5", 0, 1, false, 0, 0},            // degrees, minutes, seconds
        {"47.1", "", 0, 1, false, 0, 0},
        {"-46.5", "8", 0, 1, true, 46.5, 8},              // a typed minus has no effect
        {"46.5", "8", 1, 0, true, -46.5, -8},             // south and west from the switches
        {"46.537222", "8.126111", 0, 1, true, 46.53722381591797, 8.126111030578613},
        // Beyond the poles and the date line, as a link with them is refused.
        {"446.5197", "9", 0, 1, false, 0, 0},
        {"46", "180.5", 0, 0, false, 0, 0},
        {"90", "180", 1, 0, true, -90, -180},
        {"1e39", "8", 0, 1, false, 0, 0},  // beyond a float: infinite
    };
    for (const auto& c : cases) {
        Harness h;
        h.engine->format = 1;
        // viewWillAppear is not called, so the fields hold just what the row gives.
        h.model.latDecimal = c.lat;
        h.model.lngDecimal = c.lng;
        h.model.switchLatNS = c.ns;
        h.model.switchLngEW = c.ew;
        h.model.gotoPressed();
        // An ASSERT, because loaded[0] is read below and must exist.
        ASSERT_EQ(h.engine->loaded.size(), c.accepted ? 1u : 0u) << c.lat;
        EXPECT_EQ(h.pops, c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_EQ(h.refusals.size(), 1u) << "a refusal is told: " << c.lat;
            continue;
        }
        EXPECT_TRUE(h.refusals.empty()) << c.lat;
        // Compared exactly on purpose: "46.537222" passes through a 32-bit float and arrives as
        // 46.53722381591797. Reading it as a double would fail here.
        EXPECT_EQ(h.engine->loaded[0].latitude, c.latitude) << c.lat;
        EXPECT_EQ(h.engine->loaded[0].longitude, c.longitude) << c.lng;
        EXPECT_EQ(h.engine->loaded[0].source, 5u);
        EXPECT_EQ(h.engine->loaded[0].name, "");
    }
}

// In the first row 75 minutes and 80 seconds are both cut to 59, giving about 47.99972. In the
// second the empty field, the "x" and the number too long to read count as 0 rather than 59, while
// "+8" and "30" make 8.5.
TEST(CoordinatesInputModel, DegreeInputTable) {
    const struct {
        std::vector<std::string> fields;
        int ns, ew;
        double latitude, longitude;
    } cases[] = {
        {{"47", "75", "80", "8", "0", "0"}, 0, 1, 47 + 59.0 / 60 + 59.0 / 3600, 8},
        {{"", "x", "99999999999999999999", "+8", "30", "0"}, 0, 1, 0, 8.5},
        {{"46", "30", "0", "8", "0", "0"}, 1, 0, -46.5, -8},
        {{"1", "-5", "0", "0", "0", "0"}, 0, 1, 1, 0},  // minutes below 0 count as 0
    };
    for (const auto& c : cases) {
        Harness h;
        h.engine->format = 0;
        h.model.latHour = c.fields[0];
        h.model.latMin = c.fields[1];
        h.model.latSec = c.fields[2];
        h.model.lngHour = c.fields[3];
        h.model.lngMin = c.fields[4];
        h.model.lngSec = c.fields[5];
        h.model.switchLatNS = c.ns;
        h.model.switchLngEW = c.ew;
        h.model.gotoPressed();
        // Each row loads: an unreadable degree field does not cause a refusal, unlike an
        // unreadable decimal one.
        ASSERT_EQ(h.engine->loaded.size(), 1u);
        // Allows a few last-place units, since the sum of degrees, minutes and seconds may be
        // rounded in another order than in the table.
        EXPECT_DOUBLE_EQ(h.engine->loaded[0].latitude, c.latitude) << c.fields[0];
        EXPECT_DOUBLE_EQ(h.engine->loaded[0].longitude, c.longitude) << c.fields[3];
    }
}

// Checks the range in both views. A refusal must leave the screen open, load nothing and give one
// message.
TEST(CoordinatesInputModel, APlaceBeyondThePolesIsRefusedWithAMessage) {
    Harness decimal;
    decimal.model.latDecimal = "446.5197";
    decimal.model.lngDecimal = "9.5";
    decimal.model.gotoPressed();
    EXPECT_TRUE(decimal.engine->loaded.empty());
    EXPECT_EQ(decimal.pops, 0);  // the screen stays, the fields as typed
    ASSERT_EQ(decimal.refusals.size(), 1u);
    // Looks for a part of the message only, because the number may be printed with more decimals
    // than were typed.
    EXPECT_NE(decimal.refusals[0].find("446.5197"), std::string::npos) << decimal.refusals[0];
    EXPECT_NE(decimal.refusals[0].find("90"), std::string::npos);
    // Degrees are read as typed, and 95 of them are refused too.
    Harness degrees;
    degrees.engine->format = 0;
    // The minutes and seconds stay empty and count as 0, so it is the 95 that causes the refusal.
    degrees.model.latHour = "95";
    degrees.model.lngHour = "8";
    degrees.model.gotoPressed();
    EXPECT_TRUE(degrees.engine->loaded.empty());
    EXPECT_EQ(degrees.refusals.size(), 1u);
}

// Only the latitude is unreadable; the message has to quote it as typed and name the form that is
// expected.
TEST(CoordinatesInputModel, TypedTextThatIsNoNumberIsNamedInTheRefusal) {
    Harness h;
    h.engine->format = 1;
    h.model.latDecimal = "47 8 24";
    h.model.lngDecimal = "9.5";
    h.model.gotoPressed();
    ASSERT_EQ(h.refusals.size(), 1u);
    EXPECT_NE(h.refusals[0].find("\"47 8 24\" is not a number"), std::string::npos) << h.refusals[0];
    EXPECT_NE(h.refusals[0].find("decimal degrees"), std::string::npos) << h.refusals[0];
}

// Uses a table of its own with a single key, so the expected sentence does not depend on the
// shipped translations.
TEST(CoordinatesInputModel, ARefusalIsToldInThePersonsLanguage) {
    Harness h;
    // The process id keeps test runs going on at the same time from writing the same file.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("coordinates-de-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before load reads it.
    std::ofstream(folder / "de.json") << R"({"coordinates_no_such_place": "Kein Ort: Breite %@, Länge %@."})";
    // Assigned after the model was built: the German text can appear only if the model refers to
    // h.strings instead of a copy.
    h.strings = LocalizedStrings::load(folder.string(), "de");
    ASSERT_EQ(h.strings.language(), "de");
    h.model.latDecimal = "95.5";
    h.model.lngDecimal = "9.5";
    h.model.gotoPressed();
    ASSERT_EQ(h.refusals.size(), 1u);
    // Latitude fills the first placeholder and longitude the second, each with five decimals.
    EXPECT_EQ(h.refusals[0], "Kein Ort: Breite 95.50000, Länge 9.50000.");
}

// The switches' letters as the person's language writes them: German
// writes east "O" (Ost).
TEST(CoordinatesInputModel, TheHemispheresAreLetteredInThePersonsLanguage) {
    const struct {
        const char* language;
        const char* letters;  // N, S, W, E
    } cases[] = {{"en", "NSWE"}, {"de", "NSWO"}};
    for (const auto& c : cases) {
        Harness h;
        // Reads the locale files of the source tree, so a letter changed there fails this test.
        h.strings =
            LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", c.language);
        ASSERT_EQ(h.strings.language(), c.language);
        // Collected in the order of the table's strings, north, south, west, east, so one
        // comparison covers all four.
        std::string letters;
        for (const char hemisphere : {'N', 'S', 'W', 'E'})
            letters += h.model.hemisphereLetter(hemisphere);
        EXPECT_EQ(letters, c.letters) << c.language;
    }
}

// Turns the switches to south and west and back again, because the minus signs must disappear as
// well as appear.
TEST(CoordinatesInputModel, SwitchesShowTheMinusSignsAndNoEngineDoesNothing) {
    Harness h;
    h.model.switchLatNS = 1;
    h.model.switchLngEW = 0;
    h.model.switchChanged();
    EXPECT_TRUE(h.model.latMinusVisible);
    EXPECT_TRUE(h.model.lngMinusVisible);
    h.model.switchLatNS = 0;
    h.model.switchLngEW = 1;
    h.model.switchChanged();
    EXPECT_FALSE(h.model.latMinusVisible);
    EXPECT_FALSE(h.model.lngMinusVisible);

    // Without an engine neither call may load anything, and the typed "1" must still be in its
    // field afterwards.
    Harness none;
    none.engine->there = false;
    none.model.viewWillAppear();
    none.model.latDecimal = "1";
    none.model.lngDecimal = "2";
    none.model.gotoPressed();
    EXPECT_TRUE(none.engine->loaded.empty());
    EXPECT_EQ(none.model.latDecimal, "1");
}

}  // namespace
