// The one repair of outside text, against Python's codec ("replace" follows
// the same maximal-subpart practice), with U+FFFE and U+FFFF replaced on top.

#include "base/Utf8Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "testsupport/HexText.h"
#include "testsupport/Skip.h"

namespace {

// Checks the repair of malformed UTF-8 against a table of worked cases, then against Python's
// decoder on the same table and 3000 random texts. Further tests cover the related calls that
// encode one code point, cut a prefix and write JSON. The comparison with Python hands the texts
// over as hex lines in a temporary file and is skipped if the answers don't match the inputs in
// number. This constant is U+FFFD in UTF-8, from which the expected results are built.
const std::string r = "\xEF\xBF\xBD";

/// Python's repair of each text, or nothing when python3 is missing.
std::vector<std::string> pythonRepair(const std::vector<std::string>& texts) {
    // The process id keeps two test processes that run at once from overwriting each other's
    // input.
    const auto input = std::filesystem::temp_directory_path() /
                       ("utf8text-" + std::to_string(::getpid()) + ".txt");
    {
        // The inner scope closes and flushes the stream before the shell opens the file. Hex lets
        // newlines and NULs travel within a line; an empty text becomes an empty line.
        std::ofstream out(input);
        for (const auto& text : texts)
            out << hexText(text) << "\n";
    }
    const std::string command =
        "python3 -c \"import sys\n"
        "for line in sys.stdin:\n"
        "    t = bytes.fromhex(line.strip()).decode('utf-8', 'replace')\n"
        "    print(t.replace('\\ufffe', '\\ufffd').replace('\\uffff', '\\ufffd').encode().hex())\" < " +
        input.string() + " 2>/dev/null";
    std::vector<std::string> repaired;
    // popen starts a shell, so a missing python3 shows as empty output, not as a null pipe. The
    // pointer calls pclose at the end of this if, which waits for the script before the input file
    // is removed.
    if (std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose); pipe) {
        std::string output;
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
            output.append(buffer, n);
        std::istringstream lines(output);
        // An empty line still adds an empty text, so the results stay in step with the inputs.
        for (std::string line; std::getline(lines, line);) {
            std::string bytes;
            for (std::size_t i = 0; i + 1 < line.size(); i += 2)
                bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
            repaired.push_back(bytes);
        }
    }
    std::filesystem::remove(input);
    return repaired;
}

// The texts are strings with their own length, not pointers, because one of them holds a NUL byte.
struct Case {
    const char* what;
    std::string in;
    std::string out;
};

// A sequence cut short counts once, however many of its bytes were right: E1 80 | E2 | F0 91 92 |
// F1 BF | 41 gives four replacements and an A. Where the second byte is already impossible, each
// byte counts alone, so the surrogate ED A0 80 gives three.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"ascii and umlaut", "Säntis", "Säntis"},
        {"four bytes", "\xF0\x9F\x8F\x94", "\xF0\x9F\x8F\x94"},
        {"nul passes", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"stray byte", "\xFF", r},
        {"stray continuation", "\x80\x80", r + r},
        {"cut two-byte", "\xC3", r},
        {"cut three-byte", "a\xE2\x82z", "a" + r + "z"},
        {"cut four-byte", "\xF0\x9F\x8F", r},
        {"overlong two-byte", "\xC0\xAF", r + r},
        {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
        {"overlong four-byte", "\xF0\x80\x80\xAF", r + r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"five-byte form", "\xF8\x88\x80\x80\x80", r + r + r + r + r},
        {"mixed subparts", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", r + r + r + r + "A"},
        {"U+FFFE", "\xEF\xBF\xBE", r},
        {"U+FFFF", "x\xEF\xBF\xBFy", "x" + r + "y"},
        {"U+FDD0 passes", "\xEF\xB7\x90", "\xEF\xB7\x90"},
        {"U+1FFFE passes", "\xF0\x9F\xBF\xBE", "\xF0\x9F\xBF\xBE"},
        {"U+FFFD itself", r, r},
        {"last scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    return table;
}

TEST(Utf8Text, EachMaximalSubpartBecomesOneReplacement) {
    for (const Case& c : cases()) {
        // Compared as hex, so that a failure shows the exact bytes.
        EXPECT_EQ(hexText(validUnicodeText(c.in)), hexText(c.out)) << c.what;
        // The code points are the repaired text's, one by one.
        std::string joined;
        for (const std::uint32_t codepoint : unicodeCodepoints(c.in))
            joined += utf8Of(codepoint);
        EXPECT_EQ(hexText(joined), hexText(c.out)) << c.what;
    }
}

TEST(Utf8Text, TheTableAndRandomBytesAgreeWithPythonsCodec) {
    std::vector<std::string> texts;
    for (const Case& c : cases())
        texts.push_back(c.in);
    // Random bytes, mostly from the ranges where sequences start and break.
    std::mt19937 random(20240611);
    const unsigned char pool[] = {0x41, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xbe, 0xc0, 0xc1, 0xc2,
                                  0xdf, 0xe0, 0xed, 0xee, 0xef, 0xf0, 0xf4, 0xf5, 0xff, 0x00};
    // The generator's fixed seed makes these the same texts in every run. Lengths run from 0 to 8,
    // enough for two whole four-byte sequences.
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 9);
        // About one byte in three can have any value; the others come from the pool.
        for (int i = 0; i < length; ++i)
            text += static_cast<char>(random() % 3 == 0 ? random() % 256 : pool[random() % sizeof pool]);
        texts.push_back(text);
    }
    const std::vector<std::string> expected = pythonRepair(texts);
    // Also keeps the loop below from reading past the end of a short result.
    if (expected.size() != texts.size())
        ORVANTA_SKIP() << "no python3";
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(hexText(validUnicodeText(texts[i])), hexText(expected[i])) << hexText(texts[i]);
}

TEST(Utf8Text, EncodingACodePointFollowsTheSameRule) {
    EXPECT_EQ(utf8Of('A'), "A");
    EXPECT_EQ(utf8Of(0xe4), "\xC3\xA4");
    EXPECT_EQ(utf8Of(0x1f3d4), "\xF0\x9F\x8F\x94");
    // Both ends of the surrogate range, the two noncharacters the repair replaces, and the first
    // value past U+10FFFF.
    for (const std::uint32_t refused : {0xd800u, 0xdfffu, 0xfffeu, 0xffffu, 0x110000u})
        EXPECT_EQ(utf8Of(refused), r) << refused;
}

TEST(Utf8Text, APrefixCountsCodePointsAndNeverCutsOneApart) {
    EXPECT_EQ(validUnicodePrefix("S\xC3\xA4ntis", 2), "S\xC3\xA4");
    // The limit counts the repaired text: three stray bytes would give three replacements, and two
    // of them fit.
    EXPECT_EQ(validUnicodePrefix("\xFF\xFF\xFF", 2), r + r);
    EXPECT_EQ(validUnicodePrefix("abc", 3), "abc");
    EXPECT_EQ(validUnicodePrefix("abc", 0), "");
}

TEST(Utf8Text, JsonTextWritesWhatTheStrictDumpRefusesAsTheRepairMakesIt) {
    // The library takes a brace list for an object only if each element is a pair that starts with
    // a string, so the inner list with the 1 becomes an array.
    const nlohmann::json value = {{"name", "a\xFF"}, {"\xC3", {"x\xE2\x82", 1}}, {"ok", "Säntis"}};
    EXPECT_THROW((void)value.dump(), nlohmann::json::type_error);
    const nlohmann::json back = nlohmann::json::parse(jsonText(value));
    EXPECT_EQ(back["name"], "a" + r);
    // The key was a cut two-byte sequence and is now one replacement, so r finds the array.
    EXPECT_EQ(back[r][0], "x" + r);
    EXPECT_EQ(back["ok"], "Säntis");
    // The library passes U+FFFE and U+FFFF; the repair does not.
    const nlohmann::json nonCharacters = {{"\xEF\xBF\xBE", "\xEF\xBF\xBF"}};
    EXPECT_EQ(jsonText(nonCharacters), "{\"" + r + "\":\"" + r + "\"}");
    // A valid value is written exactly as the library writes it.
    const nlohmann::json valid = {{"a", 1.5}, {"b", {true, nullptr, "\xEF\xB7\x90"}}};
    EXPECT_EQ(jsonText(valid, 2), valid.dump(2));
}

}  // namespace
