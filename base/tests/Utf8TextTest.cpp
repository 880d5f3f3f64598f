#include "base/Utf8Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

TEST(Utf8Text, InvalidSequencesBecomeOneReplacementEach) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"Säntis", "Säntis"},
        {"\xFF", r},
        {"\xC3", r},
        {"\xE2\x82", r},
        {"a\xE2\x82z", "a" + r + "z"},
        {"\xC0\xAF", r + r},                    // overlong
        {"\xED\xA0\x80", r + r + r},            // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},    // beyond U+10FFFF
        {"\xEF\xBF\xBE", r},                    // U+FFFE
        {"\xF0\x9F\x8F\x94", "\xF0\x9F\x8F\x94"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(validUnicodeText(in), out) << in;
}

TEST(Utf8Text, APrefixCountsCodePointsAndNeverCutsOneApart) {
    EXPECT_EQ(validUnicodePrefix("S\xC3\xA4ntis", 2), "S\xC3\xA4");
    EXPECT_EQ(validUnicodePrefix("\xFF\xFF\xFF", 2), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(validUnicodePrefix("abc", 3), "abc");
    EXPECT_EQ(validUnicodePrefix("abc", 0), "");
}

TEST(Utf8Text, JsonTextWritesWhatTheStrictDumpRefuses) {
    const nlohmann::json value = {{"name", "a\xFF"}, {"\xC3", {"x\xE2\x82", 1}}, {"ok", "Säntis"}};
    EXPECT_THROW((void)value.dump(), nlohmann::json::type_error);
    const nlohmann::json back = nlohmann::json::parse(jsonText(value));
    EXPECT_EQ(back["name"], "a\xEF\xBF\xBD");
    EXPECT_EQ(back["\xEF\xBF\xBD"][0], "x\xEF\xBF\xBD");
    EXPECT_EQ(back["ok"], "Säntis");
    // A valid value is written exactly as the library writes it.
    const nlohmann::json valid = {{"a", 1.5}, {"b", {true, nullptr}}};
    EXPECT_EQ(jsonText(valid, 2), valid.dump(2));
}

}  // namespace
