/*
 * Reads a ten-byte block through a std::istream placed on a MemoryBuffer and checks reading,
 * seeking and the state a refused seek leaves behind. The seek tables use a new Reader per row, so
 * position and error flags do not carry over. The stream flags need care: a read past the end or a
 * failed seek sets failbit, and clear() must come before the next seek or tellg.
 */
#include "core/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <istream>
#include <string>

namespace {

const std::string kBlock = "0123456789";

// buffer is declared before in because the stream takes its address; members are built in that
// order and destroyed in reverse.
struct Reader {
    explicit Reader(const std::string& block) : buffer(block.data(), block.size()), in(&buffer) {}
    MemoryBuffer buffer;
    std::istream in;
};

std::string readAll(std::istream& in) {
    std::string out;
    char c;
    while (in.get(c)) {
        out.push_back(c);
    }
    return out;
}

}  // namespace

TEST(MemoryBufferTest, ReadsTheBlockAndStopsAtItsEnd) {
    Reader r(kBlock);
    char bytes[32] = {};
    r.in.read(bytes, sizeof bytes);
    EXPECT_EQ(r.in.gcount(), 10);
    EXPECT_TRUE(r.in.eof());
    EXPECT_EQ(std::string(bytes, 10), kBlock);
}

TEST(MemoryBufferTest, SeeksInsideTheBlock) {
    struct Case {
        std::streamoff offset;
        std::ios_base::seekdir direction;
        std::streamoff expectedPosition;
        std::string expectedRest;
    } cases[] = {
        {0, std::ios_base::end, 10, ""},     {-4, std::ios_base::end, 6, "6789"},
        {0, std::ios_base::beg, 0, kBlock},  {10, std::ios_base::beg, 10, ""},
        {3, std::ios_base::cur, 5, "56789"},  // from position 2
        {-2, std::ios_base::cur, 0, kBlock},  // from position 2
    };
    for (const auto& c : cases) {
        Reader r(kBlock);
        // Starting at 2 gives the cur rows something to move from: 2 + 3 = 5. Offset 10 from beg
        // is legal, the end itself being a valid position.
        r.in.ignore(2);
        r.in.seekg(c.offset, c.direction);
        ASSERT_TRUE(r.in.good()) << c.offset << " dir " << c.direction;
        EXPECT_EQ(r.in.tellg(), c.expectedPosition);
        EXPECT_EQ(readAll(r.in), c.expectedRest);
    }
}

TEST(MemoryBufferTest, SeekToPositionZeroRewinds) {
    Reader r(kBlock);
    EXPECT_EQ(readAll(r.in), kBlock);
    r.in.clear();
    r.in.seekg(0);
    EXPECT_EQ(readAll(r.in), kBlock);
}

TEST(MemoryBufferTest, SeekOutsideTheBlockFailsAndKeepsThePosition) {
    // Tried from position 3: 9 lands on 12, past 10, and -4 on -1. The largest offset would
    // overflow if simply added to 3.
    struct Case {
        std::streamoff offset;
        std::ios_base::seekdir direction;
    } cases[] = {
        {11, std::ios_base::beg},
        {-1, std::ios_base::beg},
        {1, std::ios_base::end},
        {-11, std::ios_base::end},
        {9, std::ios_base::cur},
        {-4, std::ios_base::cur},
        {std::numeric_limits<std::streamoff>::max(), std::ios_base::cur},
        {std::numeric_limits<std::streamoff>::min(), std::ios_base::end},
    };
    for (const auto& c : cases) {
        Reader r(kBlock);
        r.in.ignore(3);
        r.in.seekg(c.offset, c.direction);
        EXPECT_TRUE(r.in.fail()) << c.offset << " dir " << c.direction;
        r.in.clear();
        EXPECT_EQ(r.in.tellg(), 3);
        EXPECT_EQ(readAll(r.in), "3456789");
    }
    Reader r(kBlock);
    // The one-argument seekg goes through seekpos, the rows above through seekoff.
    r.in.seekg(std::streampos(11));
    EXPECT_TRUE(r.in.fail());
}

TEST(MemoryBufferTest, EmptyBlock) {
    MemoryBuffer buffer(nullptr, 0);
    std::istream in(&buffer);
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    in.clear();
    in.seekg(0, std::ios_base::end);
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.tellg(), 0);
    in.seekg(1);
    EXPECT_TRUE(in.fail());
}
