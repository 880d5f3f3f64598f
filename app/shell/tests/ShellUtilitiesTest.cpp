/*
 * Checks the shell's small helper functions with literal inputs and expected results: coordinate
 * text, number parsing, mark colours, regular expression groups and pixel conversion. The cases
 * use no fixture and pass nothing on to each other.
 */
#include <gtest/gtest.h>

#include "shell/ShellUtilities.h"

namespace {

TEST(CoordinatesFormatter, WritesBothForms) {
    EXPECT_EQ(CoordinatesFormatter::formatLatLng(true, 1, -33.9, 151.2), "33.90000°S 151.20000°E");
    EXPECT_EQ(CoordinatesFormatter::formatLatLng(false, 1, 47.3508, -8.4908), "47.35°N 8.49°W");
    // The parts are cut, not rounded: 0.4908 of a degree is 29.448 minutes, and the remaining
    // 0.448 is 26.88 seconds, written as 26.
    EXPECT_EQ(CoordinatesFormatter::format("E", false, 0, 8.4908), "8°29'E");
    EXPECT_EQ(CoordinatesFormatter::format("E", true, 0, 8.4908), "8°29'26\"E");
    const auto dms = CoordinatesFormatter::toDegreesMinutesSeconds(-8.4908);
    EXPECT_TRUE(dms.negative);
    EXPECT_EQ(dms.degrees, 8);
    EXPECT_EQ(dms.minutes, 29);
    EXPECT_EQ(dms.seconds, 26);
    // Minutes above 59 are held at 59, so 75 does not carry into the degrees; seconds below zero
    // count as 0.
    EXPECT_DOUBLE_EQ(CoordinatesFormatter::fromDegreesMinutesSeconds(false, 8, 75, 0), 8 + 59 / 60.0);
    EXPECT_DOUBLE_EQ(CoordinatesFormatter::fromDegreesMinutesSeconds(true, 8, 30, -5), -8.5);
}

TEST(DecimalNumbers, AcceptPointAndComma) {
    EXPECT_TRUE(isDecimalNumber("3.5"));
    EXPECT_TRUE(isDecimalNumber("3,5"));
    EXPECT_FALSE(isDecimalNumber("abc"));
    EXPECT_FALSE(isDecimalNumber("3.5.1"));
    EXPECT_FLOAT_EQ(parseDecimalFloat("3,5"), 3.5f);
    // Unreadable text gives 0, the same as a real zero; isDecimalNumber is what tells them apart.
    EXPECT_FLOAT_EQ(parseDecimalFloat("abc"), 0.0f);
}

TEST(WholeNumbers, MustCoverTheWholeText) {
    double value = 0;
    EXPECT_TRUE(parseWholeNumber("-12.5e1", value));
    EXPECT_DOUBLE_EQ(value, -125);
    // C's strtod would skip leading blanks and take "nan" and "inf"; here these fail too, as do
    // trailing characters and a value too large for a double.
    for (const char* text : {"", " 1", "\t1", "1 ", "1m", "nan", "inf", "1e999", "0x"})
        EXPECT_FALSE(parseWholeNumber(text, value)) << text;
}

TEST(MarkColors, AreExactByName) {
    EXPECT_EQ(markColor("blue", false), (ShellColor{0, 193 / 255.0f, 246 / 255.0f}));
    EXPECT_EQ(markColor("Blue", false), (ShellColor{0.2f, 0.2f, 0.2f}));
    EXPECT_EQ(markColor("violet", true), (ShellColor{1, 1, 1}));
    EXPECT_EQ(markGroupNames(), (std::vector<std::string>{"favorite", "star", "bookmark", "home"}));
}

TEST(CapturedGroups, SkipGroupsThatTookNoPart) {
    // The result is not indexed by group number: "c" comes first here because (b) matched nothing,
    // but second in the next case.
    EXPECT_EQ(capturedGroups("ac", "a(b)?(c)"), std::vector<std::string>{"c"});
    EXPECT_EQ(capturedGroups("abc", "a(b)?(c)"), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(capturedGroups("xyz", "a(b)?(c)").empty());
    // A pattern that does not compile gives an empty result, not an exception.
    EXPECT_TRUE(capturedGroups("abc", "a(b").empty());
    // Characters outside the basic plane are searched to the end.
    EXPECT_EQ(capturedGroups("\xF0\x9F\x8F\x94 name=\xF0\x9F\x97\xBB", "name=(.*)"),
              std::vector<std::string>{"\xF0\x9F\x97\xBB"});
}

TEST(PixelImages, SwapBlueAndRedAndAreOpaque) {
    // The fourth byte of a source pixel is ignored: both 0 and 7 come out as alpha 255.
    const std::uint8_t bgrx[8] = {10, 20, 30, 0, 40, 50, 60, 7};
    const RgbaImage image = makeImageFromPixels(bgrx, 2, 1);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 255}));
    EXPECT_TRUE(makeImageFromPixels(nullptr, 2, 1).empty());
}

}  // namespace
