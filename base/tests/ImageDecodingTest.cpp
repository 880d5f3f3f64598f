#include "base/ImageDecoding.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

/// A folder for one test's files, removed afterwards.
class Folder {
public:
    explicit Folder(const std::string& name)
        : dir_(fs::temp_directory_path() /
               ("orvanta_images_" + name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Folder() { fs::remove_all(dir_); }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

/// A 7 x 5 picture of distinct colours and greys as a binary PPM, the
/// input ImageMagick turns into each kind of PNG and JPEG.
constexpr int kWidth = 7, kHeight = 5;
std::uint8_t channel(int x, int y, int c) { return static_cast<std::uint8_t>((x * 37 + y * 53 + c * 91) % 256); }

Bytes ppm(bool grey) {
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                bytes.push_back(channel(x, y, grey ? 0 : c));
    return bytes;
}

/// A PNG chunk with its length and CRC.
void appendChunk(Bytes& png, const char* type, const Bytes& data) {
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    be32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

/// A PNG whose header declares `width` x `height` RGBA pixels, followed by
/// a few bytes of image data and the end: what a forged file looks like.
Bytes pngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(v >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00});
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace

// Every kind of PNG ImageMagick writes (palette, grey, 16 bits, alpha,
// interlaced) decodes to the same 8-bit RGBA pixels.
TEST(ImageDecoding, EveryKindOfPngGivesTheSamePixels) {
    if (!haveConvert())
        ORVANTA_SKIP() << "ImageMagick's convert is not installed";
    const Folder folder("png");
    writeFile(folder / "colour.ppm", ppm(false));
    writeFile(folder / "grey.ppm", ppm(true));
    struct Row {
        const char* name;
        bool grey;
        const char* flags;
        const char* format;
    };
    const Row rows[] = {
        {"rgb", false, "", "PNG24"},
        {"rgba", false, "-alpha on", "PNG32"},
        {"palette", false, "", "PNG8"},
        {"rgb16", false, "", "PNG48"},
        {"rgba16", false, "-alpha on", "PNG64"},
        {"interlaced", false, "-interlace PNG", "PNG24"},
        {"grey", true, "-define png:color-type=0 -define png:bit-depth=8", "PNG"},
        {"grey16", true, "-define png:color-type=0 -define png:bit-depth=16", "PNG"},
        {"grey-alpha", true, "-alpha on -define png:color-type=4", "PNG"},
    };
    for (const Row& row : rows) {
        const fs::path out = folder / (std::string(row.name) + ".png");
        const std::string command = "convert " + (folder / (row.grey ? "grey.ppm" : "colour.ppm")).string() +
                                    " " + row.flags + " " + row.format + ":" + out.string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string error;
        const DecodedImage image = decodeImage(readFile(out), {}, &error);
        ASSERT_EQ(image.width, kWidth) << row.name << ": " << error;
        ASSERT_EQ(image.height, kHeight) << row.name;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = &image.rgba[(y * kWidth + x) * 4];
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(p[c], channel(x, y, row.grey ? 0 : c)) << row.name << " " << x << "," << y;
                ASSERT_EQ(p[3], 255) << row.name;
            }
    }
}

// JPEG through libjpeg-turbo, close to the source, and scaled in the DCT to
// no less than asked.
TEST(ImageDecoding, JpegDecodesAndScales) {
    if (!haveConvert())
        ORVANTA_SKIP() << "ImageMagick's convert is not installed";
    const Folder folder("jpeg");
    writeFile(folder / "colour.ppm", ppm(false));
    const std::string command = "convert " + (folder / "colour.ppm").string() +
                                " -scale 1600% -quality 100 " + (folder / "big.jpg").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes bytes = readFile(folder / "big.jpg");
    EXPECT_EQ(imageFormatOf(bytes), ImageFormat::Jpeg);
    EXPECT_EQ(readImageSize(bytes), (ImageSize{kWidth * 16, kHeight * 16}));
    const DecodedImage whole = decodeImage(bytes);
    ASSERT_EQ(whole.width, kWidth * 16);
    ASSERT_EQ(whole.height, kHeight * 16);
    // The middle of each source pixel's 16 x 16 block, within JPEG's loss.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(whole.rgba[((y * 16 + 8) * whole.width + x * 16 + 8) * 4 + c], channel(x, y, c), 12);
    ImageDecodeOptions quarter;
    quarter.atLeastWidth = kWidth * 4;
    quarter.atLeastHeight = kHeight * 4;
    const DecodedImage scaled = decodeImage(bytes, quarter);
    EXPECT_EQ(scaled.width, kWidth * 4);  // 2/8
    EXPECT_EQ(scaled.height, kHeight * 4);
}

// Forged and damaged files are refused with a reason, before the size their
// header declares is allocated.
TEST(ImageDecoding, RefusesForgedAndDamagedFilesWithAReason) {
    Bytes dht = {0xff, 0xff, 0xd8, 0xff, 0xc4, 0x00, 0x13, 0x00};  // fill bytes, SOI, DHT
    dht.insert(dht.end(), 16, 0xff);                              // 16 x 255 codes
    Bytes dhtAtStart(dht.begin() + 1, dht.end());                 // the same after a plain SOI
    ASSERT_EQ(dht.size(), 24u);
    const Bytes pngGiB = pngDeclaring(16384, 16384);  // 1 GiB of RGBA
    // SOF0 of 65500 x 65500 (libjpeg's largest side), three components, SOS.
    const Bytes jpegHuge = {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08, 0xff, 0xdc, 0xff, 0xdc, 0x03,
                            0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xff, 0xda, 0x00,
                            0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00};
    struct Row {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Row rows[] = {
        {"empty", {}, "no JPEG or PNG"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "no JPEG or PNG"},
        {"fill bytes before the DHT", dht, "no JPEG or PNG"},
        {"DHT of 16 x 255 codes", dhtAtStart, "Huffman"},
        {"PNG header asking 1 GiB", pngGiB, "16384x16384 is too large"},
        {"JPEG frame asking 4 G pixels", jpegHuge, "65500x65500 is too large"},
        {"PNG signature alone", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, ""},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_TRUE(decodeImage(row.bytes, {}, &error).empty()) << row.name;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
        EXPECT_FALSE(error.empty()) << row.name;
    }
    // A forged size still reads as what it claims: the callers decide.
    EXPECT_EQ(readImageSize(pngGiB), (ImageSize{16384, 16384}));
    // A smaller limit refuses what the default takes.
    ImageDecodeOptions small;
    small.maxPixels = 999;
    std::string error;
    EXPECT_TRUE(decodeImage(pngDeclaring(100, 10), small, &error).empty());
    EXPECT_EQ(error, "100x10 is too large to decode");
}

// A PNG cut short or with a broken checksum is an error, not the end of
// the program.
TEST(ImageDecoding, CutAndCorruptPngsAreErrors) {
    const Bytes png = pngDeclaring(4, 4);
    for (std::size_t cut : {9u, 20u, 33u, 40u}) {
        std::string error;
        EXPECT_TRUE(decodeImage(Bytes(png.begin(), png.begin() + cut), {}, &error).empty()) << cut;
        EXPECT_FALSE(error.empty()) << cut;
    }
    Bytes corrupt = png;
    corrupt[20] ^= 0x01;  // the header's checksum no longer matches
    std::string error;
    EXPECT_TRUE(decodeImage(corrupt, {}, &error).empty());
    EXPECT_FALSE(error.empty());
}

// A JPEG cut short is an error too: the decoder would fill what is missing
// with grey, a picture nobody took. The whole file decodes.
TEST(ImageDecoding, CutJpegsAreErrors) {
    if (!haveConvert())
        ORVANTA_SKIP() << "ImageMagick's convert is not installed";
    const Folder folder("cutjpeg");
    writeFile(folder / "colour.ppm", ppm(false));
    for (const char* mode : {"", "-interlace JPEG "}) {
        const std::string command = "convert " + (folder / "colour.ppm").string() +
                                    " -scale 1600% " + mode + (folder / "photo.jpg").string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Bytes bytes = readFile(folder / "photo.jpg");
        EXPECT_FALSE(decodeImage(bytes).empty()) << mode;
        for (const std::size_t cut : {bytes.size() / 3, bytes.size() / 2}) {
            std::string error;
            EXPECT_TRUE(decodeImage(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)),
                                    {}, &error)
                            .empty())
                << mode << cut;
            EXPECT_NE(error.find("incomplete"), std::string::npos) << mode << cut << ": " << error;
        }
    }
    // A file without its end marker holds its whole picture.
    ASSERT_EQ(std::system(("convert " + (folder / "colour.ppm").string() + " -scale 1600% " +
                           (folder / "baseline.jpg").string())
                              .c_str()),
              0);
    const Bytes baseline = readFile(folder / "baseline.jpg");
    EXPECT_FALSE(decodeImage(Bytes(baseline.begin(), baseline.end() - 2)).empty());
}

// The file reader refuses what is too large from its size alone, and what
// is no regular file without blocking on it.
TEST(ImageDecoding, FileReaderBoundsTheSize) {
    const Folder folder("files");
    const fs::path big = folder / "big.jpg";
    {
        std::ofstream(big, std::ios::binary) << "x";
    }
    fs::resize_file(big, kMaxPhotoBytes + 1);  // sparse: nothing is written
    std::string error;
    EXPECT_TRUE(readImageFile(big.string(), &error).empty());
    EXPECT_NE(error.find("is larger than 128 MB"), std::string::npos) << error;
    fs::resize_file(big, 1000);
    EXPECT_EQ(readImageFile(big.string(), &error).size(), 1000u);
    EXPECT_TRUE(readImageFile(big.string(), &error, 999).empty());

    const fs::path pipe = folder / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(readImageFile(pipe.string(), &error).empty());
    EXPECT_NE(error.find("is no file"), std::string::npos) << error;
    EXPECT_TRUE(readImageFile((folder / "missing.jpg").string(), &error).empty());
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    writeFile(folder / "empty.jpg", {});
    EXPECT_TRUE(readImageFile((folder / "empty.jpg").string(), &error).empty());
    EXPECT_NE(error.find("is empty"), std::string::npos) << error;
}
