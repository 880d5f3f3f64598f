/*
 * Checks percentEncode and percentDecode byte by byte, on sample texts and on malformed escapes,
 * then compares the encoder with Python's urllib. Bytes are encoded singly with lower-case hex, so
 * a space becomes %20 and a two-byte UTF-8 letter two escapes.
 */
#include "core/PercentEncoding.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// RFC 3986 section 2.3: unreserved = ALPHA / DIGIT / "-" / "." / "_" / "~".
bool rfc3986Unreserved(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

TEST(PercentEncodingTest, EveryByteFollowsRfc3986WithLowerCaseHex) {
    for (int c = 0; c < 256; ++c) {
        // The count-and-character constructor keeps byte 0 as a one-character string.
        const std::string in(1, static_cast<char>(c));
        const std::string out = percentEncode(in);
        if (rfc3986Unreserved(c)) {
            EXPECT_EQ(out, in) << c;
        } else {
            // Three characters and the terminator: 0x2b gives %2b.
            char expected[4];
            std::snprintf(expected, sizeof expected, "%%%02x", c);
            EXPECT_EQ(out, expected) << c;
        }
        EXPECT_EQ(percentDecode(out), in) << c;
    }
}

TEST(PercentEncodingTest, Examples) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"Z\xc3\xbcrich See", "Z%c3%bcrich%20See"},
        {"a+b&c=d", "a%2bb%26c%3dd"},
        {"~user_name-1.0", "~user_name-1.0"},
        {"100%", "100%25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentEncode(c.in), c.out);
        EXPECT_EQ(percentDecode(c.out), c.in);
    }
}

TEST(PercentEncodingTest, DecodeKeepsMalformedEscapes) {
    EXPECT_EQ(percentDecode("%"), "%");
    EXPECT_EQ(percentDecode("%4"), "%4");
    // The bad escape is copied as it is and decoding goes on after it, so %41 still becomes A.
    EXPECT_EQ(percentDecode("%zz%41"), "%zzA");
    // Decoding takes upper-case hex too, though the encoder writes lower case.
    EXPECT_EQ(percentDecode("%C3%BC"), "\xc3\xbc");
    EXPECT_EQ(percentDecode("a+b"), "a+b");
}

TEST(PercentEncodingTest, MatchesPythonUrllibQuote) {
    if (std::system("python3 -c 'import urllib.parse' >/dev/null 2>&1") != 0) {
        ORVANTA_SKIP() << "python3 not available";
    }
    const std::string input = "Fr\xc3\xa6nkeltoppen (SV) a/b?c=d&e#f~g_h.i-j!*'();:@+$,[]";
    // The shell argument repeats input, with its single quote written as '\'', so change both
    // together. safe='~' replaces urllib's default, which would leave the slash unescaped, and
    // surrogateescape gives back the original bytes where Python could not decode the argument.
    FILE* pipe = popen(
        "python3 -c \"import sys, urllib.parse; "
        "sys.stdout.write(urllib.parse.quote(sys.argv[1].encode('utf-8', 'surrogateescape'), "
        "safe='~').lower())\" 'Fr\xc3\xa6nkeltoppen (SV) a/b?c=d&e#f~g_h.i-j!*'\\''();:@+$,[]'",
        "r");
    ASSERT_NE(pipe, nullptr);
    std::string reference;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        reference += buffer;
    pclose(pipe);
    ASSERT_FALSE(reference.empty());
    // Python writes upper-case hex; the letters outside escapes are lower-cased
    // there too, so compare against our text lower-cased.
    std::string ours = percentEncode(input);
    for (char& c : ours)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ours, reference);
}

}  // namespace
