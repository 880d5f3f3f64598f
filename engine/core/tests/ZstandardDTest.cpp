/*
 * Checks the zstd decoder against frames made by the command-line tool and against frames built
 * byte by byte. The fixture gives each test a temporary directory and swaps in a default logger
 * that writes to a string, so log lines can be compared exactly. Most tests compress a text,
 * decode it through the string form or the caller's buffer form, and compare bytes, error text and
 * log. The hand-built frames cover headers and blocks whose claimed sizes cannot be believed.
 */
#include "core/ZstandardD.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Exceptions.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

/// Frames in these tests come from the zstd command-line tool, so the
/// decoder is checked against an encoder nobody here wrote.
class ZstandardDTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("zstd --version >/dev/null 2>&1") != 0) {
            ORVANTA_SKIP() << "zstd command-line tool not installed";
        }
        char pattern[] = "/tmp/zstdtest.XXXXXX";
        // mkdtemp writes the unique name into its argument, so the pattern must be a writable
        // array and not a string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Saved before the swap, because the new logger writes into a member of this fixture and
        // must not stay the default after the test.
        previous_ = spdlog::default_logger();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
        // The pattern leaves out time and logger name, so a line depends only on its level and
        // message.
        sink->set_pattern("[%l] %v");
        auto logger = std::make_shared<spdlog::logger>("zstdtest", sink);
        // The decoder's success line is logged at debug level, which the usual info level would
        // drop.
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }
    // GoogleTest runs this even when SetUp ended early, so the logger and directory may never have
    // been set.
    void TearDown() override {
        if (previous_) {
            spdlog::set_default_logger(previous_);
        }
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    /// Compresses the bytes with the CLI and returns the frame.
    std::string compress(const std::string& bytes, const std::string& options = "") {
        const fs::path in = dir_ / "in.bin";
        const fs::path out = dir_ / "in.bin.zst";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool reads it.
        std::ofstream(in, std::ios::binary) << bytes;
        // The file names are the same on each call, so -f is needed to overwrite the frame left by
        // an earlier one.
        const std::string command =
            "zstd -q -f " + options + " '" + in.string() + "' -o '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream f(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    std::string log() const { return log_.str(); }

    fs::path dir_;
    std::ostringstream log_;
    std::shared_ptr<spdlog::logger> previous_;
};

// Repeatable, compressible text, starting "peak 0 peak 919 peak 838". The last word is cut so that
// the length is exact.
std::string sampleText(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) {
        text += "peak " + std::to_string(i * 7919 % 1000) + " ";
    }
    text.resize(length);
    return text;
}

// Lays out a frame that decoders pass over: four magic bytes, the payload length in four
// little-endian bytes, then the payload. The overhead is therefore 8 bytes.
std::string skippableFrame(const std::string& payload) {
    std::string frame = {'\x50', '\x2A', '\x4D', '\x18'};  // magic 0x184D2A50, little endian
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
        frame.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    }
    return frame + payload;
}

// Compared as whole messages, including the space at the end.
const std::string kUnknownSize = "Invalid format of 'zstd decoding: original size unknown!' file. ";
const std::string kNotZstd = "Invalid format of 'zstd decoding: not compressed by zstd!' file. ";

// Catches the named exception type and those derived from it; any other type escapes and fails the
// test. When nothing is thrown, the marker text makes the comparison fail readably.
template <typename Exception, typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace

TEST_F(ZstandardDTest, DecodesCliFramesAtAnyLevel) {
    ZstandardD zstd;
    const std::string text = sampleText(100000);
    // One decoder serves all the frames, so this also checks that its context can be reused. The
    // tool accepts level 22 only together with --ultra.
    for (const std::string options : {"-1", "-19", "--ultra -22", "--long"}) {
        const std::string frame = compress(text, options);
        EXPECT_EQ(zstd.contentSize(frame.data(), frame.size()), text.size()) << options;
        EXPECT_EQ(zstd.decompress(frame, true), text) << options;
    }
    EXPECT_EQ(log(), "");
}

TEST_F(ZstandardDTest, EmptyInputMakesAnEmptyFrame) {
    ZstandardD zstd;
    const std::string frame = compress("");
    // Even empty input yields a header, so a size of 0 here is a real answer and not the error an
    // empty string gives.
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(zstd.contentSize(frame.data(), frame.size()), 0u);
    EXPECT_EQ(zstd.decompress(frame, true), "");
}

// A frame with nothing to decode reports 0 and yields an empty string, rather than failing as
// unknown size.
TEST_F(ZstandardDTest, SkippableFrameHasSizeZero) {
    ZstandardD zstd;
    const std::string frame = skippableFrame("metadata the decoder skips");
    EXPECT_EQ(zstd.contentSize(frame.data(), frame.size()), 0u);
    EXPECT_EQ(zstd.decompress(frame, true), "");
}

TEST_F(ZstandardDTest, LogsOneDebugLineUnlessQuiet) {
    ZstandardD zstd;
    const std::string text = sampleText(3200);
    const std::string frame = compress(text);
    std::string out(text.size(), '\0');
    EXPECT_EQ(zstd.decompress(frame.data(), frame.size(), out.data(), out.size(), true), 3200u);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(zstd.decompress(frame.data(), frame.size(), out.data(), out.size(), false), 3200u);
    EXPECT_EQ(out, text);
    std::ostringstream ratio;
    // The logged figure is the decoded size as a percentage of the frame size. It is built through
    // a stream here so that both sides round alike.
    ratio << 3200.0 * 100 / frame.size();
    EXPECT_EQ(log(), "[debug] zstd decoding: " + ratio.str() + "% (" +
                         std::to_string(frame.size()) + "->3200)\n");
}

TEST_F(ZstandardDTest, RatioUsesDefaultStreamFormatting) {
    // 1024 bytes that decode to 3200 log the ratio 312.5: build such a frame
    // from a skippable frame padded to 1024 bytes followed by the CLI frame.
    ZstandardD zstd;
    const std::string text = sampleText(3200);
    const std::string frame = compress(text, "-1");
    // Guards the unsigned subtraction below, which would wrap to a huge length if the frame left
    // no room for the 8-byte header.
    ASSERT_LT(frame.size() + 8, 1024u);
    // The filler takes up whatever the tool's frame leaves, so the total is 1024 whatever the
    // compressed size, and 3200 * 100 / 1024 = 312.5.
    const std::string padded = skippableFrame(std::string(1024 - 8 - frame.size(), 'x')) + frame;
    ASSERT_EQ(padded.size(), 1024u);
    std::string out(3200, '\0');
    EXPECT_EQ(zstd.decompress(padded.data(), padded.size(), out.data(), out.size(), false), 3200u);
    EXPECT_EQ(log(), "[debug] zstd decoding: 312.5% (1024->3200)\n");
}

// The string form needs the size from the header to prepare its output, so it gives up before
// decoding and logs nothing, although logging is on.
TEST_F(ZstandardDTest, FrameWithoutContentSizeFailsBeforeDecoding) {
    ZstandardD zstd;
    const std::string frame = compress(sampleText(5000), "--no-content-size");
    EXPECT_EQ(messageOf<InvalidFileFormatException>([&] { zstd.decompress(frame, false); }),
              kUnknownSize);
    EXPECT_EQ(log(), "");
    // The buffer form still decodes it when the caller knows the size.
    std::string out(5000, '\0');
    EXPECT_EQ(zstd.decompress(frame.data(), frame.size(), out.data(), out.size(), true), 5000u);
}

TEST_F(ZstandardDTest, HeaderErrors) {
    ZstandardD zstd;
    const std::string frame = compress(sampleText(1000));
    std::string badMagic = frame;
    // One flipped bit in the first byte is enough to spoil the magic number.
    badMagic[0] ^= 0x01;
    // The four sources are no bytes at all, fewer bytes than the magic number, a wrong magic
    // number and ordinary text. All give the same message.
    for (const std::string& source :
         {std::string(), frame.substr(0, 3), badMagic, std::string("plain text, not a frame")}) {
        EXPECT_EQ(messageOf<InvalidFileFormatException>(
                      [&] { zstd.contentSize(source.data(), source.size()); }),
                  kNotZstd);
        // Caught here as IOException, the base type, so callers that handle only that type also
        // see header errors.
        EXPECT_EQ(messageOf<IOException>([&] { zstd.decompress(source, true); }), kNotZstd);
    }
}

TEST_F(ZstandardDTest, DecodingErrorsAreLoggedAndThrown) {
    ZstandardD zstd;
    const std::string text = sampleText(50000);
    const std::string frame = compress(text);
    std::string garbled = frame;
    // A zstd frame header takes at most 18 bytes, so starting at 20 leaves it intact and the
    // damage shows up only while decoding.
    for (std::size_t i = 20; i < garbled.size(); i += 7) {
        garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
    }
    for (const std::string& source :
         {frame.substr(0, frame.size() / 2), frame.substr(0, frame.size() - 1), garbled}) {
        // Cleared for each source so that the comparison below proves exactly one line was logged
        // for this failure.
        log_.str("");
        const std::string message = messageOf<IOException>([&] { zstd.decompress(source, false); });
        // rfind from position 0 tests for a prefix; the rest of the message is the reason and
        // differs between sources.
        ASSERT_EQ(message.rfind("zstd error: ", 0), 0u) << message;
        EXPECT_EQ(log(), "[error] " + message + "\n");
    }
    // The context stays usable.
    EXPECT_EQ(zstd.decompress(frame, true), text);
}

TEST_F(ZstandardDTest, SmallDestinationIsADecodingError) {
    ZstandardD zstd;
    const std::string frame = compress(sampleText(4000));
    // One byte short of the decoded size, the smallest shortfall there can be.
    std::string out(3999, '\0');
    EXPECT_EQ(messageOf<IOException>([&] {
                  zstd.decompress(frame.data(), frame.size(), out.data(), out.size(), true);
              }),
              "zstd error: Destination buffer is too small");
}

TEST_F(ZstandardDTest, ForgedContentSizeDoesNotAllocateIt) {
    // Single-segment frame header claiming 2^40 bytes, followed by one raw
    // block of five bytes. Allocating the claimed size would exhaust memory.
    std::string frame = {'\x28', '\xB5', '\x2F', '\xFD', '\xE0'};
    const std::uint64_t claimed = std::uint64_t(1) << 40;
    for (int i = 0; i < 8; ++i) {
        frame.push_back(static_cast<char>((claimed >> (8 * i)) & 0xFF));
    }
    // The three header bytes form the little-endian number 41, binary 101001: the lowest bit marks
    // the last block, the next two give type 0 (raw), and 41 >> 3 is the length 5.
    frame += std::string{'\x29', '\x00', '\x00'} + "hello";
    ZstandardD zstd;
    // contentSize() reports the header's claim as it stands, so the refusal has to come from
    // decompress().
    EXPECT_EQ(zstd.contentSize(frame.data(), frame.size()), claimed);
    const std::string message = messageOf<IOException>([&] { zstd.decompress(frame, true); });
    EXPECT_EQ(message.rfind("zstd error: ", 0), 0u) << message;
}

TEST_F(ZstandardDTest, RunBlocksAboveTheBlockMaximumAreNotAllocated) {
    // Single-segment frame claiming 64 MiB of run-length blocks of 1.9 MiB
    // each, 4 bytes apiece: above the 128 KiB block maximum, so the frame is
    // malformed, yet libzstd would expand them. Found by the map tile fuzzer.
    std::string frame = {'\x28', '\xB5', '\x2F', '\xFD', '\xE0'};
    const std::uint64_t claimed = std::uint64_t(64) << 20;
    for (int i = 0; i < 8; ++i) {
        frame.push_back(static_cast<char>((claimed >> (8 * i)) & 0xFF));
    }
    // A block header keeps the size above bit 3 and the type in bits 1 and 2, where 1 means
    // run-length. 2000000 << 3 still fits the 24 bits available.
    const std::uint32_t run = (std::uint32_t{2000000} << 3) | (1 << 1);
    for (int block = 0; block < 40; ++block) {
        // Only the final block carries the last-block bit; without it a decoder would expect
        // another header after the end.
        const std::uint32_t word = run | (block == 39 ? 1 : 0);
        frame += std::string{static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                             static_cast<char>(word >> 16), 'x'};
    }
    ZstandardD zstd;
    // The runs add up to 80,000,000 bytes, more than the 67,108,864 claimed, so comparing totals
    // would not reject the frame. The result is 0 because of the oversized blocks.
    EXPECT_EQ(zstd.producibleSize(frame.data(), frame.size()), 0u);
    const std::string message = messageOf<IOException>([&] { zstd.decompress(frame, true); });
    EXPECT_EQ(message.rfind("zstd error: ", 0), 0u) << message;
    // At the block maximum the same frame is sound and decodes.
    std::string sound = frame.substr(0, 5);
    // The claim must equal what the blocks produce: 40 runs of 131072 bytes make 5,242,880.
    const std::uint64_t total = 40 * (std::uint64_t{128} << 10);
    for (int i = 0; i < 8; ++i) {
        sound.push_back(static_cast<char>((total >> (8 * i)) & 0xFF));
    }
    for (int block = 0; block < 40; ++block) {
        // The same header layout with a run of exactly 128 KiB, the largest block the format
        // allows.
        const std::uint32_t word = (std::uint32_t{128 << 10} << 3) | (1 << 1) | (block == 39);
        sound += std::string{static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                             static_cast<char>(word >> 16), 'x'};
    }
    EXPECT_EQ(zstd.decompress(sound, true), std::string(total, 'x'));
}

TEST_F(ZstandardDTest, EveryTruncationOfAMultiBlockFrameFailsCleanly) {
    // Noise (stored as raw blocks), text (compressed blocks) and a long run
    // of one byte (a run-length block): every block type the size bound
    // reads. Each prefix must fail with one of the two errors, never read
    // past its end (ASan) and never allocate what the header claims.
    std::string bytes;
    // A fixed seed gives the same noise on every run. The top byte is used because the low bits of
    // this kind of generator repeat after short cycles.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    bytes += sampleText(150000);
    bytes += std::string(140000, 'z');
    const std::string frame = compress(bytes, "--check");
    ZstandardD zstd;
    // The whole frame must decode first, otherwise the failures below would prove nothing about
    // truncation.
    ASSERT_EQ(zstd.decompress(frame, true), bytes);
    std::size_t headerErrors = 0;
    std::size_t decodingErrors = 0;
    // Every length up to 64 is tried, which covers the cuts inside the header; after that steps of
    // 61 keep the run short. The full length is never reached.
    for (std::size_t length = 0; length < frame.size(); length += length < 64 ? 1 : 61) {
        const std::string prefix = frame.substr(0, length);
        try {
            zstd.decompress(prefix, true);
            ADD_FAILURE() << "prefix of " << length << " bytes decoded";
        } catch (const InvalidFileFormatException& e) {
            EXPECT_EQ(e.what(), kNotZstd) << length;
            // Counted for cuts that leave too little for a header. This handler stands first
            // because the IOException one would catch these errors too.
            ++headerErrors;
        } catch (const IOException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("zstd error: ", 0), 0u) << length;
            ++decodingErrors;
        }
    }
    // Both counts must be above zero, which shows that the cuts reached the header check as well
    // as the decoding stage.
    EXPECT_GT(headerErrors, 0u);
    EXPECT_GT(decodingErrors, 0u);
    EXPECT_EQ(zstd.decompress(frame, true), bytes);  // the context stays usable
}
