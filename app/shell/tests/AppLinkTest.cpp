// Links of the orvanta:// scheme: the query split checked against Python's
// urllib.parse.urlsplit with a manual split on "&" and "=" (not parse_qsl,
// which turns "+" into a blank), and the viewpoint each link gives.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/AppLink.h"
#include "shell/ShellViewPoint.h"
#include "testsupport/Skip.h"

namespace {

// One link and what must come out of it. The numbers and the name are compared only when viewpoint
// is true. The default accuracy of -1 stands for a link without "acc"; a link with an unreadable
// one gives 0, so such a row has to spell out all fields up to accuracy.
struct LinkCase {
    const char* link;
    bool viewpoint;  // whether a viewpoint comes out
    double latitude = 0, longitude = 0;
    const char* name = "";
    float elevation = 0, offset = 0, accuracy = -1;
};

// clang-format off
const LinkCase kCases[] = {
    {"orvanta://?lat=47.1&lng=8.2", true, 47.1, 8.2},
    {"orvanta://?lat=abc&lng=8.2", false},
    {"orvanta://?lat=47.1&lng=8.2&lat=x", false},                       // the last latitude wins
    {"orvanta://?lat=47.1&lat=46.9&lng=8", true, 46.9, 8.0},
    {"orvanta://?lat=47.1&lng=8.2&acc=x", true, 47.1, 8.2, "", 0, 0, 0},  // not a number: 0
    {"orvanta://?lat=%2047.1&lng=8.2", false},                          // leading blank
    {"orvanta://?lat=47.1m&lng=8.2", false},                            // unit after the digits
    {"orvanta://?lat=47.1&lat&lng=8.2", true, 47.1, 8.2},               // no "=": no value
    {"orvanta://?lat=47.1&lat=&lng=8.2", false},                        // empty value: missing
    {"orvanta://?lat=47.1&lng=8.2&elev=900&fov=60", true, 47.1, 8.2},   // elev and fov ignored
    {"orvanta://?lat=47.1&lng=8.2&ele=900&off=2.5&name=%C3%9Cetliberg", true, 47.1, 8.2,
     "Üetliberg", 900, 2.5},
    {"orvanta://?lat=47.1&lng=8.2&name=a+b", true, 47.1, 8.2, "a+b"},   // plus stays a plus
    {"orvanta://?name=Vaduz", false},
    {"orvanta://?lat=91&lng=8", false},                                 // out of range
    {"orvanta://?lat=47&lng=-180.5", false},
    {"orvanta://?lat=-90&lng=180", true, -90, 180},
    {"orvanta://?lat=nan&lng=8", false},
    {"orvanta://?lat=inf&lng=8", false},
    {"orvanta://?lat=4.71e1&lng=8.2", true, 47.1, 8.2},
    {"orvanta://?lat=47.123456789012&lng=8.987654321098", true, 47.123456789012, 8.987654321098},
    {"orvanta://?image=true&lat=46.5&lng=7.25&azi=120&date=2024-05-01", true, 46.5, 7.25},
    {"orvanta://?lat=47.1&lng=8.2#lat=1", true, 47.1, 8.2},
    {"ORVANTA://?lat=47.1&lng=8.2", true, 47.1, 8.2},
    {"orvanta://x/y?&&lat=1.5&&lng=2.5&", true, 1.5, 2.5},
};
// clang-format on

class LinkTable : public ::testing::TestWithParam<LinkCase> {};

// Parsing the link and building the viewpoint are checked apart: each link in the table must
// parse, even where its coordinates are refused, so a false in the table means a refusal by
// fromQueryItems and not by AppLink::parse.
TEST_P(LinkTable, GivesTheViewpointOfItsQuery) {
    const LinkCase& c = GetParam();
    const auto link = AppLink::parse(c.link);
    ASSERT_TRUE(link) << c.link;
    EXPECT_EQ(link->scheme, "orvanta");
    const auto viewpoint = shell::ViewPoint::fromQueryItems(&link->queryItems);
    // Has to be fatal: if a viewpoint were expected but missing, or the other way round, the
    // comparisons below would have nothing valid to compare.
    ASSERT_EQ(viewpoint.has_value(), c.viewpoint) << c.link;
    if (!viewpoint)
        return;
    EXPECT_DOUBLE_EQ(viewpoint->latitude, c.latitude);
    EXPECT_DOUBLE_EQ(viewpoint->longitude, c.longitude);
    EXPECT_EQ(viewpoint->name, c.name);
    EXPECT_FLOAT_EQ(viewpoint->elevation, c.elevation);
    EXPECT_FLOAT_EQ(viewpoint->elevationOffset, c.offset);
    EXPECT_FLOAT_EQ(viewpoint->horizaccuracy, c.accuracy);
    // No link in the table carries a GPS altitude, so the value for "not given" is expected
    // throughout.
    EXPECT_FLOAT_EQ(viewpoint->gpsaltitude, -1.0f);
    EXPECT_EQ(viewpoint->source, shell::ViewPoint::kSourceLink);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTable, ::testing::ValuesIn(kCases));

// Writes a parsed link in the very format the Python script below prints, so both can be compared
// as text. "lat=" becomes "lat|=" and a bare "lat" becomes "lat|-", which keeps an empty value
// distinct from none. A change here needs the same change in the script.
std::string describe(const AppLink& link) {
    std::ostringstream out;
    out << link.scheme << "\n";
    for (const QueryItem& item : link.queryItems)
        out << item.name << "|" << (item.value ? "=" + *item.value : std::string("-")) << "\n";
    return out.str();
}

TEST(LinkTable, SplitsQueriesAsPythonsUrlsplitDoes) {
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python))
        ORVANTA_SKIP() << "python3 is not installed";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvanta-linktest";
    std::filesystem::create_directories(dir);
    const auto script = dir / "split.py";
    std::ofstream(script) << R"(import sys
from urllib.parse import urlsplit, unquote
for line in open(sys.argv[1], encoding='utf-8'):
    parts = urlsplit(line.rstrip('\n'))
    print(parts.scheme)
    if '?' in line:
        for piece in parts.query.split('&'):
            if '=' in piece:
                name, value = piece.split('=', 1)
                print(unquote(name) + '|=' + unquote(value))
            else:
                print(unquote(piece) + '|-')
    print('#')
)";
    // Filled from AppLink in the same loop that writes the links, so both sides see the same links
    // in the same order. The "#" line ends each link's block, as the script's last print does.
    std::string expected;
    {
        // The inner block closes the stream, and so flushes links.txt, before Python opens it.
        std::ofstream links(dir / "links.txt");
        for (const LinkCase& c : kCases) {
            links << c.link << "\n";
            expected += describe(*AppLink::parse(c.link)) + "#\n";
        }
    }
    // The encoding is fixed because Python's output would otherwise follow the locale, and the
    // decoded "Üetliberg" could fail to print or differ in its bytes.
    const std::string command = "PYTHONIOENCODING=utf-8 " + std::string(python) + " " + script.string() + " " +
                                (dir / "links.txt").string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string actual;
    char buffer[512];
    // A line longer than the buffer arrives in pieces, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe))
        actual += buffer;
    // pclose waits for Python and returns its exit status, so a script that stopped with an
    // exception fails here rather than as a puzzling text difference.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(actual, expected);
}

// Besides a missing scheme and one that starts with a digit, a broken percent escape makes the
// whole link fail: "%4" is cut short and "%zz" is not hexadecimal.
TEST(AppLink, RefusesTextsWithoutAScheme) {
    EXPECT_FALSE(AppLink::parse("?lat=1&lng=2"));
    EXPECT_FALSE(AppLink::parse("1orvanta://?lat=1"));
    EXPECT_FALSE(AppLink::parse("orvanta://?lat=%4"));
    EXPECT_FALSE(AppLink::parse("orvanta://?lat=%zz"));
}

// The bare "image" is passed over for the later "image=true", and of two dates the first counts.
// That is the opposite of the coordinates, where the last one wins. Names are matched with their
// case, and a null list simply has no value.
TEST(AppLink, QueryItemValueTakesTheFirstWithAValue) {
    const auto link = AppLink::parse("orvanta://?image&image=true&date=2024&date=2025");
    ASSERT_TRUE(link);
    EXPECT_EQ(queryItemValue(&link->queryItems, "image"), "true");
    EXPECT_EQ(queryItemValue(&link->queryItems, "date"), "2024");
    EXPECT_EQ(queryItemValue(&link->queryItems, "Date"), std::nullopt);
    EXPECT_EQ(queryItemValue(nullptr, "date"), std::nullopt);
}

// The last "azi" wins, so 130.5 replaces 120, while the unreadable "alt" gives 0 without spoiling
// the azimuth. A null list gives zero as well.
TEST(AziAlt, ReadsDirectionItemsWithZeroForOthers) {
    const auto link = AppLink::parse("orvanta://?azi=120&alt=x&azi=130.5");
    const auto direction = shell::AziAlt::fromQueryItems(&link->queryItems);
    EXPECT_DOUBLE_EQ(direction.azimut, 130.5);
    EXPECT_DOUBLE_EQ(direction.altitude, 0.0);
    EXPECT_DOUBLE_EQ(shell::AziAlt::fromQueryItems(nullptr).azimut, 0.0);
}

}  // namespace
