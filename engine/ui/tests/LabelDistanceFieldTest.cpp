// The label atlas's distance field over its glyph cells against scipy's exact
// Euclidean distance transform on binary masks.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "UiTestSupport.h"
#include "core/GlyphDistanceField.h"
#include "testsupport/Skip.h"
#include "ui/text/LabelTexture.h"

namespace {

constexpr int kSize = 64;

TEST(LabelDistanceField, CellsMatchScipyOnBinaryMasks) {
    if (!uitest::run(uitest::python() + " -c 'import scipy.ndimage' 2>/dev/null").ok)
        ORVANTA_SKIP() << "no python3 with scipy";
    // Two cells: a disc and a bar, binary coverage.
    std::vector<std::uint8_t> bitmap(kSize * kSize, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (std::hypot(x - 14.0, y - 14.0) < 7.5)
                bitmap[y * kSize + x] = 255;
            if (x >= 38 && x < 44 && y >= 36 && y < 56)
                bitmap[y * kSize + x] = 255;
        }
    LabelGlyphTable table;
    table.add('o', LabelGlyph{2, 2, 26, 26, 0, 0, 0, 0, 10, 0});
    table.add('l', LabelGlyph{30, 30, 50, 60, 0, 0, 0, 0, 10, 0});
    const float fontSize = 24, density = 1;
    const std::vector<std::uint8_t> input = bitmap;
    LabelTexture::makeDistanceField(bitmap, table, kSize, kSize, fontSize, density);

    const std::string in = testing::TempDir() + "sdf_in.raw";
    const std::string out = testing::TempDir() + "sdf_out.raw";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
    // Regions as the atlas forms them: x0, y0 rounded, ceil(2s + w) by ceil(h).
    const std::string script = testing::TempDir() + "sdf_reference.py";
    std::ofstream(script) << R"(import numpy as np, sys
from scipy.ndimage import distance_transform_edt as edt
n = 64
img = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(n, n).copy()
r = float(sys.argv[3])
for x, y, w, h in [(2, 2, 26, 24), (30, 30, 22, 30)]:
    cell = img[y:y+h, x:x+w]
    mask = cell == 255
    outer = edt(~mask)
    inner = edt(mask)
    v = np.clip(np.round(255 - 255 * ((outer - inner) / r + 0.25)), 0, 255)
    img[y:y+h, x:x+w] = v.astype(np.uint8)
img.tofile(sys.argv[2])
)";
    const float radius = fontSize * 3.5f / 24.0f * density;
    ASSERT_TRUE(uitest::run(uitest::python() + " " + script + " " + in + " " + out + " " +
                            std::to_string(radius)).ok);
    std::ifstream result(out, std::ios::binary);
    const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(result)),
                                             std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), bitmap.size());
    int differ = 0;
    for (std::size_t i = 0; i < bitmap.size(); ++i) {
        EXPECT_LE(std::abs(int(bitmap[i]) - int(expected[i])), 1) << "pixel " << i % kSize << ","
                                                                  << i / kSize;
        differ += bitmap[i] != input[i] ? 1 : 0;
    }
    EXPECT_GT(differ, 150) << "the field spreads around both shapes";
}

// At density 3 a cell's region reaches 2s = 6 columns past the cell, into the
// next cell of its row. Each cell is transformed from the drawn coverage, so
// the right cell's bytes are those it has alone (the left cell's fall-off is
// not read back as ink) and shared pixels are the later cell's (top to
// bottom, left to right), whatever order the table gives: for the drawer's
// packing (cells of a row side by side) and for a cell lower down as well.
TEST(LabelDistanceField, NeighbouringCellsReadOnlyTheDrawnCoverage) {
    const int width = 80, height = 24;
    const float fontSize = 48, density = 3;  // radius 21: bytes fall off over 15 pixels
    const float radius = fontSize * 3.5f / 24.0f * density;
    std::vector<std::uint8_t> drawn(width * height, 0);
    for (int y = 6; y < 18; ++y) {
        for (int x = 10; x < 18; ++x)
            drawn[y * width + x] = 255;
        for (int x = 56; x < 60; ++x)
            drawn[y * width + x] = 255;
    }
    // Regions: ceil(2s + 30) = 36 columns from a cell's start, its height.
    const auto alone = [&](int x0, int y0, int h) {
        std::vector<std::uint8_t> bitmap = drawn;
        GlyphDistanceField(36, 22, radius, 0.25f).transform(bitmap, {x0, y0, 36, h}, width);
        return bitmap;
    };
    for (const int rightTop : {0, 2}) {
        const LabelGlyph left{0, 0, 30, 22, 0, 0, 0, 0, 10, 0};
        const LabelGlyph right{32, float(rightTop), 62, float(rightTop) + 22, 0, 0, 0, 0, 10, 0};
        const auto leftAlone = alone(0, 0, 22), rightAlone = alone(32, rightTop, 22);
        ASSERT_GT(leftAlone[10 * width + 32], 0) << "the left cell's fall-off reaches the right cell";
        std::vector<std::uint8_t> expected = drawn;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int i = y * width + x;
                if (x >= 32 && x < 68 && y >= rightTop && y < rightTop + 22)
                    expected[i] = rightAlone[i];
                else if (x < 36 && y < 22)
                    expected[i] = leftAlone[i];
            }
        for (const bool leftFirst : {true, false}) {
            LabelGlyphTable table;
            table.add(leftFirst ? 'a' : 'b', leftFirst ? left : right);
            table.add(leftFirst ? 'b' : 'a', leftFirst ? right : left);
            std::vector<std::uint8_t> bitmap = drawn;
            LabelTexture::makeDistanceField(bitmap, table, width, height, fontSize, density);
            for (int i = 0; i < width * height; ++i)
                ASSERT_EQ(bitmap[i], expected[i])
                    << "pixel " << i % width << "," << i / width << ", right cell at row "
                    << rightTop << (leftFirst ? "" : ", added first");
        }
    }
}

}  // namespace
