// UTF-8 decoding against Python's codec and visual order against the fribidi
// command line tool.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "testsupport/Skip.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/TextCodepoints.h"
#include "base/Utf8Text.h"
#include "testsupport/HexText.h"

namespace {

/// Python's decoding with replacement of every text, as code points, U+0000
/// dropped; one line per text.
std::vector<std::vector<std::uint32_t>> pythonDecode(const std::vector<std::string>& texts) {
    // The script sits in shell double quotes, so its own strings use single quotes. The \n is a
    // real line break in it, because Python does not accept a for statement after "import sys;" on
    // the same line.
    std::string cmd = uitest::python() +
                      " -c \"import sys\nfor h in sys.argv[1:]: print(' '.join(str(ord(c)) for c in "
                      "bytes.fromhex(h).decode('utf-8','replace') if c!='\\0'))\"";
    // Hex digits carry any bytes through the shell unchanged, including U+0000, which a command
    // line argument cannot hold.
    for (const auto& t : texts)
        cmd += " '" + hexText(t) + "'";
    // The run's status is not looked at here; the caller compares the number of lines with the
    // number of texts instead.
    auto r = uitest::run(cmd);
    std::vector<std::vector<std::uint32_t>> out;
    std::istringstream in(r.output);
    std::string line;
    // An empty line still adds an empty vector, so entry i always belongs to text i.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::uint32_t> cps;
        std::uint32_t v;
        while (words >> v)
            cps.push_back(v);
        out.push_back(cps);
    }
    return out;
}

// Broken input must match in the number of replacements too: "cut \xe2\x82" ends in one U+FFFD,
// since E2 82 is a valid start of a sequence, while C0 AF gives two, since neither byte can start
// or continue one there.
TEST(TextCodepoints, DecodingMatchesPythonOnValidAndBrokenText) {
    // The text with U+0000 needs its length of 3 spelled out, or the string would end after "a".
    const std::vector<std::string> texts = {
        "Matterhorn",
        "Piz Bernina 4048 m",
        "\xc3\x89iger \xe2\x80\xa2 M\xc3\xb6nch",
        "\xd7\x94\xd7\xa8 \xd7\x9e\xd7\x99\xd7\xa8\xd7\x95\xd7\x9f",
        "\xe4\xb8\xad\xe5\x9b\xbd \xf0\x9f\x8f\x94",
        std::string("a\0b", 3),
        "cut \xe2\x82",
        "bad \xff\xfe end",
        "over \xf8\x88\x80\x80\x80 long",
        "surrogate \xed\xa0\x80 x",
        "\xc0\xaf overlong",
    };
    const auto expected = pythonDecode(texts);
    // Without a working python3 the counts differ and the test is skipped; past this check
    // expected[i] is in range.
    if (expected.size() != texts.size())
        ORVANTA_SKIP() << "no python3";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The trace shows hex because some texts are not printable UTF-8.
        SCOPED_TRACE(hexText(texts[i]));
        std::vector<std::uint32_t> got;
        ASSERT_NO_THROW(got = toCodepoints(texts[i]));
        // One U+FFFD per maximal subpart, as Python's codec writes.
        EXPECT_EQ(got, expected[i]);
    }
}

// The steps build on each other: the replacement character added first is what the later count
// finds.
TEST(TextCodepoints, BrokenTextNeverThrowsFromTheGlyphSet) {
    GlyphSet set;
    EXPECT_NO_THROW(set.addText("ok \xff\xfe"));
    EXPECT_TRUE(set.text().contains(0xfffd));
    // The cut sequence decodes to U+FFFD, which the set already holds, so nothing counts as
    // missing.
    EXPECT_NO_THROW(EXPECT_EQ(set.countMissing("\xe2\x82"), 0));
    // One past U+10FFFF, the last Unicode code point, so it is refused.
    EXPECT_FALSE(set.addCodepoint(0x110000));
}

TEST(TextCodepoints, VisualOrderMatchesFribidiCli) {
    if (!uitest::haveCommand("fribidi"))
        ORVANTA_SKIP() << "no fribidi command";
    // The texts mix directions, digits and brackets. In the one with (1-2), the two Hebrew letters
    // change places while the digits keep their order and the brackets are mirrored, so it still
    // reads as (1-2).
    const std::vector<std::string> texts = {
        "Mont Blanc 4808",
        "\xd7\x94\xd7\xa8 \xd7\x97\xd7\xa8\xd7\x9e\xd7\x95\xd7\x9f 2814",
        "\xd8\xac\xd8\xa8\xd9\x84 \xd8\xa7\xd9\x84\xd8\xb4\xd9\x8a\xd8\xae",
        "Peak \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 12 abc",
        "\xd7\x90 (1-2) \xd7\x91",
        "123 \xd8\xac\xd8\xa8\xd9\x84 456 km",
        "\xd7\x94\xd7\xa8 Hermon \xd8\xac\xd8\xa8\xd9\x84",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        // The text stands in single quotes, so no entry above may contain one. --nopad keeps
        // right-to-left lines from being padded to the right edge, and --nobreak keeps long ones
        // whole.
        auto cli = uitest::run("printf '%s\\n' '" + text + "' | fribidi --nopad --nobreak");
        ASSERT_TRUE(cli.ok);
        std::string expected = cli.output;
        // Trailing spaces are cut here and from our own result below, so that only the order of
        // the characters is compared.
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' '))
            expected.pop_back();
        std::string got;
        for (auto cp : bidiVisualOrder(toCodepoints(text)))
            got += utf8Of(cp);
        while (!got.empty() && got.back() == ' ')
            got.pop_back();
        EXPECT_EQ(got, expected);
    }
}

TEST(GlyphSet, DefaultsIconsAndReset) {
    GlyphSet set(true);
    EXPECT_EQ(set.textCount(), 105u);
    EXPECT_EQ(set.iconCount(), 12u);
    EXPECT_TRUE(set.text().contains(0x200e));
    EXPECT_EQ(set.debugText(), "std: 105, icomoon: 12");
    // Icon code points do not count as added text, so the call returns false and the text count
    // stays at 105.
    EXPECT_FALSE(set.addText("\xee\xa4\x80\xee\xa4\x8b"));  // U+E900, U+E90B only
    EXPECT_EQ(set.textCount(), 105u);
    EXPECT_TRUE(set.addText("\xc3\x96"));
    // Occurrences are counted, not distinct characters: U+00E4 stands there twice and gives 2,
    // while x and the icon U+E900 are already in the set.
    EXPECT_EQ(set.countMissing("\xc3\xa4\xc3\xa4x\xee\xa4\x80"), 2);
    // Passing false empties the text but leaves the icons in place.
    set.reset(false);
    EXPECT_EQ(set.textCount(), 0u);
    EXPECT_EQ(set.iconCount(), 12u);
    EXPECT_EQ(GlyphSet(true).countMissing(GlyphSet(true).allText()), 0);
}

}  // namespace
