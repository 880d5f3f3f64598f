// Colours and the theme palette, checked against Python's re.fullmatch and
// "#{:02x}" formatting where a reference helps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UiTestSupport.h"

#include "testsupport/Skip.h"
#include "ui/data/Color.h"
#include "ui/data/ThemePalette.h"

namespace {

// The checks are non-fatal, so one call reports every channel that differs. EXPECT_FLOAT_EQ allows
// four units in the last place.
void expectColor(const Color& got, const Color& want) {
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
    EXPECT_FLOAT_EQ(got.a, want.a);
}

struct TextCase {
    const char* text;
};

// Names in mixed case, six and eight hex digits with and without "#", and texts that must fall
// back: wrong lengths, a non-hex digit, surrounding spaces, empty. The texts go to a shell inside
// single quotes, so a new entry must not contain one.
const TextCase kTexts[] = {{"Pink"},      {"black"},     {"RED"},       {"#ff000080"},
                           {"00ff00"},    {"#00ff0"},    {"#00ff000"},  {"#0a0B0c"},
                           {"0a0b0c0d"},  {"#12345"},    {"1234567"},   {"#gg0000"},
                           {" #ff0000"},  {"#ff0000 "},  {""},          {"#"},
                           {"blue"},      {"yellow"},    {"green"},     {"#ABCDEF12"}};

/// Python's reading of every text, one "r g b a" line each (empty: no Python).
std::vector<std::string> pythonColours() {
    // Names are looked up first, then the hex pattern, and whatever matches neither becomes the
    // 0.2 grey of "black". "#ff000080" gives alpha 128/255, about 0.502, while "#00ff0" has five
    // digits and falls back.
    std::string script =
        "import re,sys\n"
        "names={'pink':(0.95686275,0.05882353,0.45882353,1),'red':(0.9882353,0.25882354,0.3529412,1),"
        "'black':(0.2,0.2,0.2,1),'yellow':(1,0.7529412,0,1),'green':(0.4862745,0.83137256,0.003921569,1),"
        "'blue':(0,0.75686276,0.9647059,1)}\n"
        "for t in sys.argv[1:]:\n"
        " t=t.lower()\n"
        " m=re.fullmatch(r'#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})?',t)\n"
        " c=names.get(t) or ((int(m[1],16)/255,int(m[2],16)/255,int(m[3],16)/255,"
        "int(m[4],16)/255 if m[4] else 1) if m else (0.2,0.2,0.2,1))\n"
        " print(' '.join('%.7f'%v for v in c))\n";
    const std::string path = testing::TempDir() + "colour_reference.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python reads it.
    std::ofstream(path) << script;
    std::string cmd = uitest::python() + " " + path;
    for (const auto& c : kTexts)
        cmd += " '" + std::string(c.text) + "'";
    auto result = uitest::run(cmd + " 2>/dev/null");
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(Color, FromTextMatchesPythonRegexTable) {
    const auto expected = pythonColours();
    // A missing interpreter leaves no lines, so the sizes differ and the test is skipped. The
    // check also keeps expected[i] in range in the loop below.
    if (expected.size() != std::size(kTexts))
        ORVANTA_SKIP() << "no python3";
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        // A fresh string for each case, because fromText lowers the string it is given in place.
        std::string text = kTexts[i].text;
        const Color got = Color::fromText(text);
        float r, g, b, a;
        // Fatal on purpose: after a short read some of the four floats would be uninitialised.
        ASSERT_EQ(std::sscanf(expected[i].c_str(), "%f %f %f %f", &r, &g, &b, &a), 4);
        SCOPED_TRACE(kTexts[i].text);
        EXPECT_NEAR(got.r, r, 1e-6);
        EXPECT_NEAR(got.g, g, 1e-6);
        EXPECT_NEAR(got.b, b, 1e-6);
        EXPECT_NEAR(got.a, a, 1e-6);
    }
}

TEST(Color, FromTextLowersTheCallersText) {
    std::string text = "Pink";
    expectColor(Color::fromText(text), colors::pink);
    EXPECT_EQ(text, "pink");
    std::string black = "black";
    expectColor(Color::fromText(black), {0.2f, 0.2f, 0.2f, 1});
}

// Channels are cut, not rounded: 0.999 * 255 = 254.7 gives fe, and 0.5 * 255 = 127.5 gives 7f.
// Alpha does not appear in the text, as the first case with alpha 0 shows.
TEST(Color, HexTextTruncatesLikePythonFormat) {
    struct Case {
        Color color;
        const char* hex;
    } cases[] = {{{1, 1, 1, 0}, "#ffffff"},
                 {{0.999f, 0, 0, 1}, "#fe0000"},
                 {{0.5f, 0.5f, 0.5f, 1}, "#7f7f7f"},
                 {{0, 0.75686276f, 0.9647059f, 1}, "#00c1f6"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.toHexString(), c.hex);
        char python[16];
        std::snprintf(python, sizeof python, "#%02x%02x%02x", int(c.color.r * 255.0f),
                      int(c.color.g * 255.0f), int(c.color.b * 255.0f));
        EXPECT_EQ(c.color.toHexString(), python);
    }
}

TEST(Color, PackingPutsBytesInOrder) {
    const Color c{1, 0.5f, 0, 1};
    // Red ff, green 7f (127.5 cut), blue 00 and alpha ff, read from the highest byte down. The
    // ARGB form moves alpha to the top and keeps the order of the rest.
    EXPECT_EQ(c.toRgba8(), 0xff7f00ffu);
    EXPECT_EQ(c.toArgb32(), 0xffff7f00u);
}

TEST(Color, MixIsNotClampedAndEqualityIsExact) {
    // A factor of 1.5 extrapolates past the second colour: 0 + 1.5 * (1 - 0) = 1.5 in every
    // channel, alpha included.
    expectColor(Color::mix({0, 0, 0, 0}, {1, 1, 1, 1}, 1.5f), {1.5f, 1.5f, 1.5f, 1.5f});
    EXPECT_TRUE(Color(0.1f, 0.2f, 0.3f, 1) == Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_FALSE(Color(0.1f, 0.2f, 0.3f, 1) == Color(0.1f, 0.2f, 0.3f, 0.99999f));
}

TEST(Color, HueSectors) {
    // Angles are in radians, with blue at 0, red a third of the turn on and green at two thirds.
    expectColor(Color::fromHue(0), {0, 0, 1, 1});
    const Color red = Color::fromHue(2 * M_PI / 3);
    EXPECT_NEAR(red.r, 1, 1e-6);
    EXPECT_NEAR(red.b, 0, 1e-6);
    const Color green = Color::fromHue(4 * M_PI / 3);
    EXPECT_NEAR(green.g, 1, 1e-6);
    EXPECT_NEAR(green.r, 0, 1e-6);
    // A negative angle is not wrapped round the circle, so red runs below 0.
    EXPECT_LT(Color::fromHue(-0.1).r, 0.0f);
}

TEST(ThemePalette, MixAllBlendsEveryMemberAndMarksPickTheirEntry) {
    ThemePalette palette;
    palette.mixAll(0.5f);
    expectColor(palette.foreground, {0.54f, 0.54f, 0.54f, 1});
    EXPECT_FLOAT_EQ(palette.contrast.r, 0.5f);
    // Blending to 0 after 0.5 must give the exact end colour again, so a blend has to start from
    // the stored light and dark colours and not from the last result.
    palette.mixAll(0);
    expectColor(palette.panoramaBackground, Color::grey(0.99f, 1));
    // Addresses are compared, so markColor must return a reference to the palette's own entry. An
    // unknown name such as "purple" gets the black one.
    EXPECT_EQ(&palette.markColor("green"), &palette.markGreen);
    EXPECT_EQ(&palette.markColor("black"), &palette.markBlack);
    EXPECT_EQ(&palette.markColor("purple"), &palette.markBlack);
    EXPECT_EQ(palette.members().size(), 31u);
    EXPECT_EQ(palette.members()[30], &palette.contrast);
}

TEST(ThemePalette, SemanticEqualityComparesLightAndDarkOnly) {
    SemanticColor a{Color::grey(0.1f, 1), Color::grey(0.9f, 1)};
    SemanticColor b{Color::grey(0.1f, 1), Color::grey(0.9f, 1)};
    // The factor changes the current blended colour of b but not its two ends. The casts below
    // choose Color's own comparison, which sees that difference.
    b.setFactor(1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(static_cast<const Color&>(a) == static_cast<const Color&>(b));
}

TEST(ThemePalette, ThemeColoursGiveTheClearColourOfTheBlend) {
    ThemeColours colours;
    colours.setBlend(1);
    EXPECT_EQ(colours.clearColour(), Color::grey(0.15f, 1).toRgba8());
    colours.setBlend(0);
    EXPECT_EQ(colours.clearColour(), Color::grey(0.99f, 1).toRgba8());
}

TEST(Color, FormatStringCutsAt4095) {
    EXPECT_EQ(formatString("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(formatString(nullptr), "");
    std::string big(5000, 'a');
    // Longer output is cut without an error: 5000 characters go in and 4095 come out.
    EXPECT_EQ(formatString("%s", big.c_str()).size(), 4095u);
}

}  // namespace
