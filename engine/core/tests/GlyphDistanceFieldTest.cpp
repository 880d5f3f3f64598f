/*
 * Checks the bytes that GlyphDistanceField writes when it turns a cell of glyph coverage into a
 * distance field in place. Expected bytes come from three sources: small cells worked out by hand,
 * the unbounded distanceTransform2d, and scipy through a helper script and temporary files. They
 * share one formula, 255 - 255 * ((outer - inner) / radius + cutoff), rounded and clamped to a
 * byte. Many cells sit in a larger bitmap filled with 77, so a write outside the cell is noticed.
 */
#include "base/BuildTree.h"
#include "core/GlyphDistanceField.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "core/Exceptions.h"
#include "testsupport/Skip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The cell is its own bitmap, with a row length equal to its width, and each call uses a new field
// of exactly that size. This gives results free of earlier state, which the reuse test relies on.
// Radius 8 and cutoff 0.25 are the values behind the expected bytes below.
Bytes transformed(Bytes cell, int width, int height) {
    GlyphDistanceField field(width, height, 8.0f, 0.25f);
    field.transform(cell, {0, 0, width, height}, width);
    return cell;
}

}  // namespace

TEST(GlyphDistanceFieldTest, SmallCells) {
    struct Case {
        const char* name;
        int width;
        int height;
        Bytes input;
        Bytes expected;
    } cases[] = {
        // Outer distances 0, 1; inner distances 1, 0.
        {"edge pair", 2, 1, {255, 0}, {223, 159}},
        {"edge pair vertical", 1, 2, {0, 255}, {159, 223}},
        // Inner distances stay near sqrt(FLT_MAX): clamped to 255.
        {"all glyph", 3, 2, Bytes(6, 255), Bytes(6, 255)},
        {"all background", 3, 2, Bytes(6, 0), Bytes(6, 0)},
        // a = 0.50196: outer 0, inner 0.00196; no parabola step at all.
        {"single half pixel", 1, 1, {128}, {191}},
        {"single glyph pixel", 1, 1, {255}, {255}},
        {"single empty pixel", 1, 1, {0}, {0}},
        // Three pixels away from the glyph: 255 - 255 * (3/8 + 0.25) = 95.6.
        {"fall-off", 4, 1, {255, 0, 0, 0}, {223, 159, 128, 96}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transformed(c.input, c.width, c.height), c.expected) << c.name;
    }
}

TEST(GlyphDistanceFieldTest, TransformsOnlyItsCellOfTheBitmap) {
    // A 6 x 4 bitmap with a 2 x 1 cell at column 3, row 2; everything else
    // must keep its bytes.
    Bytes bitmap(24, 77);
    bitmap[2 * 6 + 3] = 255;
    bitmap[2 * 6 + 4] = 0;
    GlyphDistanceField field(4, 4, 8.0f, 0.25f);
    field.transform(bitmap, {3, 2, 2, 1}, 6);
    for (int i = 0; i < 24; ++i) {
        // Bytes 15 and 16 are row 2, columns 3 and 4. They get the values of the edge pair, as the
        // 77s around the cell must not count as coverage.
        const int expected = i == 15 ? 223 : i == 16 ? 159 : 77;
        EXPECT_EQ(bitmap[i], expected) << "byte " << i;
    }
}

TEST(GlyphDistanceFieldTest, ReusedInstanceGivesFreshResults) {
    // A large cell first leaves its grids behind; a smaller cell afterwards
    // must not see them (its row length is its own width).
    Bytes big(8 * 6, 0);
    // Fills row 2 of the 8-wide cell, bytes 16 to 23, the same bytes the expected cell below sets
    // with std::fill.
    for (int i = 0; i < 8; ++i) {
        big[2 * 8 + i] = 255;
    }
    Bytes small = {0, 255, 0, 0, 0, 0};
    GlyphDistanceField field(8, 6, 8.0f, 0.25f);
    field.transform(big, {0, 0, 8, 6}, 8);
    field.transform(small, {0, 0, 3, 2}, 3);
    // The reused field has to agree with a field that has never held another cell.
    EXPECT_EQ(small, transformed({0, 255, 0, 0, 0, 0}, 3, 2));
    EXPECT_EQ(big, transformed(
                       [] {
                           Bytes b(48, 0);
                           std::fill(b.begin() + 16, b.begin() + 24, 255);
                           return b;
                       }(),
                       8, 6));
}

TEST(GlyphDistanceFieldTest, TransformAllocatesNothing) {
    Bytes bitmap(16 * 12, 0);
    for (int i = 40; i < 120; i += 3) {
        bitmap[i] = 255;
    }
    // The field and the bitmap are built before the counter so that their own allocations stay out
    // of the count.
    GlyphDistanceField field(16, 12, 8.0f, 0.25f);
    AllocationCounter counter;
    field.transform(bitmap, {0, 0, 16, 12}, 16);
    // A smaller cell at an offset, run on the already transformed bytes, so it also meets partial
    // coverage.
    field.transform(bitmap, {2, 3, 7, 5}, 16);
    EXPECT_EQ(counter.count(), 0u);
}

// The transform looks only as far as a byte can tell distances apart; it
// must give the bytes of the unbounded transform (the exact distances of
// distanceTransform2d) on anti-aliased shapes, noise and empty or full cells,
// for fall-offs short and long, in cells placed inside a larger bitmap, both
// with the processor's vector extensions and without them.
TEST(GlyphDistanceFieldTest, BoundedTransformGivesTheBytesOfTheExactOne) {
    // Rebuilds the expected bytes from full distances. Both grids start as squared distances and
    // distanceTransform2d replaces them in place by distances. An edge pixel starts with its
    // offset from half coverage: byte 200 is a = 0.784, which gives outer 0 and inner 0.284
    // squared, about 0.081.
    const auto exactBytes = [](const Bytes& cell, int w, int h, float radius, float cutoff) {
        std::vector<float> outer(cell.size()), inner(cell.size());
        for (std::size_t i = 0; i < cell.size(); ++i) {
            const float a = static_cast<float>(cell[i] / 255.0);
            const float far = std::numeric_limits<float>::max();
            outer[i] = a == 1.0f ? 0.0f : a == 0.0f ? far
                                                    : static_cast<float>(std::pow(std::max(0.5 - a, 0.0), 2.0));
            inner[i] = a == 0.0f ? 0.0f : a == 1.0f ? far
                                                    : static_cast<float>(std::pow(std::max(a - 0.5, 0.0), 2.0));
        }
        GlyphDistanceField field(w, h, radius, cutoff);
        field.distanceTransform2d(outer.data(), w, h);
        field.distanceTransform2d(inner.data(), w, h);
        Bytes out(cell.size());
        for (std::size_t i = 0; i < cell.size(); ++i) {
            // The same order of operations in single precision matters here, since the test
            // demands equal bytes and not merely close ones.
            const float v = std::round(255.0f - 255.0f * ((outer[i] - inner[i]) / radius + cutoff));
            out[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
        return out;
    };
    // A fixed seed makes the noise repeat from run to run. The low bits of such a generator have
    // short periods, so next drops the lowest eight.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    struct Shape {
        const char* name;
        int w, h;
        std::function<std::uint8_t(int, int)> byte;
    };
    const std::vector<Shape> shapes = {
        {"ring", 41, 37,
         [](int x, int y) {
             // Coverage is full for radii from 5.5 to 12.5 and falls to 0 at 4.5 and 13.5. The
             // off-grid centre gives the edge pixels many different partial values.
             const float r = std::hypot(x - 19.3f, y - 17.8f);
             return std::uint8_t(std::clamp(4.5f - std::abs(r - 9.0f), 0.0f, 1.0f) * 255.0f);
         }},
        {"bar at the edge", 23, 30,
         [](int x, int y) { return std::uint8_t(x < 3 && y > 4 ? (x == 2 ? 140 : 255) : 0); }},
        {"sparse noise", 33, 19, [&next](int, int) {
             // Of the draws, about 90 % are empty, 5 % full and 5 % take a second draw for a
             // random byte.
             const auto r = next() % 100;
             return std::uint8_t(r < 90 ? 0 : r < 95 ? 255 : next() % 256);
         }},
        {"dense noise", 17, 29, [&next](int, int) { return std::uint8_t(next() % 256); }},
        {"empty", 12, 9, [](int, int) { return std::uint8_t(0); }},
        {"full", 12, 9, [](int, int) { return std::uint8_t(255); }},
        {"one corner pixel", 15, 15, [](int x, int y) { return std::uint8_t(x == 14 && y == 0 ? 200 : 0); }},
        {"ink against the far corner", 37, 26,
         [](int x, int y) { return std::uint8_t(x > 30 && y > 9 ? (y == 10 ? 90 : 255) : 0); }},
    };
    for (const bool baseline : {false, true}) {
        for (const float radius : {1.0f, 6.708333f, 10.5f, 29.0f, 40.0f}) {
            for (const float cutoff : {0.25f, 0.0f, 0.6f}) {
                for (const auto& shape : shapes) {
                    // The noise shapes advance the shared generator on each call, so the cell is
                    // drawn once and stored. Calling shape.byte again for the comparison would
                    // give other bytes.
                    Bytes cell(std::size_t(shape.w) * shape.h);
                    for (int y = 0; y < shape.h; ++y)
                        for (int x = 0; x < shape.w; ++x)
                            cell[std::size_t(y) * shape.w + x] = shape.byte(x, y);
                    const Bytes expected = exactBytes(cell, shape.w, shape.h, radius, cutoff);
                    // This leaves 4 columns to the left, 3 to the right, 2 rows above and 3 below
                    // the cell to catch stray writes.
                    const int rowLength = shape.w + 7, left = 4, top = 2;
                    Bytes bitmap(std::size_t(rowLength) * (shape.h + 5), 77);
                    for (int y = 0; y < shape.h; ++y)
                        std::copy_n(cell.begin() + std::ptrdiff_t(y) * shape.w, shape.w,
                                    bitmap.begin() + std::ptrdiff_t(top + y) * rowLength + left);
                    // The field is larger than the cell, so its own size cannot stand in for the
                    // cell's width and height.
                    GlyphDistanceField field(shape.w + 5, shape.h + 1, radius, cutoff);
                    GlyphDistanceField::useBaselineInstructions(baseline);
                    field.transform(bitmap, {left, top, shape.w, shape.h}, rowLength);
                    // The switch is static and outlives this field. It is reset before the
                    // comparisons because a failing ASSERT leaves the test at once and would carry
                    // the baseline setting into later tests.
                    GlyphDistanceField::useBaselineInstructions(false);
                    for (int y = 0; y < shape.h + 5; ++y)
                        for (int x = 0; x < rowLength; ++x) {
                            const bool inCell = y >= top && y < top + shape.h && x >= left &&
                                                x < left + shape.w;
                            // Inside the cell, bitmap coordinates are shifted back by left and top
                            // to index the expected bytes.
                            const int want = inCell ? expected[std::size_t(y - top) * shape.w + x - left] : 77;
                            ASSERT_EQ(bitmap[std::size_t(y) * rowLength + x], want)
                                << shape.name << ", radius " << radius << ", cutoff " << cutoff
                                << (baseline ? ", baseline" : "") << " at " << x - left << ","
                                << y - top;
                        }
                }
            }
        }
    }
}

TEST(GlyphDistanceFieldTest, RejectsCellsItCannotHold) {
    GlyphDistanceField field(4, 3, 8.0f, 0.25f);
    // Apart from the named fault, the sizes are meant to fit. Past the row end: 6 + 3 = 9 exceeds
    // a row of 8. Past the bitmap end: rows 6 to 8 need 9 * 8 = 72 bytes, but there are 64.
    struct Case {
        const char* name;
        GlyphDistanceField::Rect rect;
        int rowLength;
        std::size_t bitmapSize;
    } cases[] = {
        {"wider than the field", {0, 0, 5, 1}, 8, 64},
        {"taller than the field", {0, 0, 1, 4}, 8, 64},
        {"past the row end", {6, 0, 3, 1}, 8, 64},
        {"past the bitmap end", {0, 6, 4, 3}, 8, 64},
        {"negative left", {-1, 0, 2, 2}, 8, 64},
        {"negative top", {0, -1, 2, 2}, 8, 64},
        {"no row length", {0, 0, 2, 2}, 0, 64},
        {"empty bitmap", {0, 0, 1, 1}, 1, 0},
    };
    for (const auto& c : cases) {
        Bytes bitmap(c.bitmapSize, 9);
        EXPECT_THROW(field.transform(bitmap, c.rect, c.rowLength), ArgumentOutOfRangeException)
            << c.name;
        // The arguments have to be checked before the first write, so a rejected call leaves the
        // bitmap as it was.
        EXPECT_EQ(bitmap, Bytes(c.bitmapSize, 9)) << c.name;
    }
    Bytes bitmap(4, 9);
    field.transform(bitmap, {0, 0, 0, 2}, 2);  // an empty cell is nothing to do
    EXPECT_EQ(bitmap, Bytes(4, 9));
}

// ---------------------------------------------------------------------------
// Against an exact Euclidean distance transform nobody here wrote (scipy).

namespace {

// A glyph of fully set or fully empty pixels, with no partial coverage; pixel (x, y) is on[y *
// width + x].
struct Glyph {
    std::string name;
    int width;
    int height;
    std::vector<bool> on;  // row-major
};

// The width comes from the first row, so there must be at least one row and all must have the same
// length; otherwise on no longer holds width * height pixels.
Glyph fromRows(std::string name, const std::vector<std::string>& rows) {
    Glyph g{std::move(name), int(rows[0].size()), int(rows.size()), {}};
    for (const auto& row : rows) {
        for (char c : row) {
            g.on.push_back(c == '#');
        }
    }
    return g;
}

Glyph ring(int size, double outerRadius, double innerRadius) {
    Glyph g{"ring", size, size, {}};
    // For size 31 the centre is 15, a pixel centre, so the ring is symmetric. Its outer radius of
    // 12.5 leaves an empty border.
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - c, y - c);
            g.on.push_back(r <= outerRadius && r >= innerRadius);
        }
    }
    return g;
}

Glyph speckles(int width, int height, std::uint32_t seed) {
    Glyph g{"speckles", width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        seed = seed * 1664525u + 1013904223u;  // fixed LCG: same glyph everywhere
        // The top byte is below 20 in about 20 of 256 draws, so close to 8 % of the pixels are
        // set.
        g.on.push_back((seed >> 24) < 20);
    }
    return g;
}

// A glyph added here needs both set and empty pixels, or distances stay near the square root of
// FLT_MAX. It should also stay below 64 pixels, the size the tolerance of the comparison is meant
// for.
std::vector<Glyph> testGlyphs() {
    return {
        fromRows("letter L", {"..........", ".##.......", ".##.......", ".##.......", ".##.......",
                              ".##.......", ".#######..", ".#######..", ".........."}),
        fromRows("diagonal", {"#...........", ".#..........", "..##........", "....##......",
                              "......##....", "........##..", "..........#.", "...........#"}),
        fromRows("dot", {".............", ".............", ".............", "......#......",
                         ".............", "............."}),
        ring(31, 12.5, 8.0),
        speckles(40, 23, 12345u),
    };
}

// A Python with scipy, or empty: the pyenv shim on PATH may lack it, Debian's
// interpreter has it once python3-scipy is installed.
std::string findScipyPython() {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        const std::string probe =
            std::string(candidate) + " -c 'import scipy.ndimage' >/dev/null 2>&1";
        // A missing interpreter and a failed import both give a nonzero status, so either moves on
        // to the next candidate.
        if (std::system(probe.c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

// Distances in pixels for one glyph, row by row: outer is 0 on set pixels and inner is 0 on empty
// ones.
struct Reference {
    std::vector<double> outer;
    std::vector<double> inner;
};

// Writes the glyphs as text, runs the script on them and reads back, for each glyph, its size, all
// outer distances and then all inner ones. On failure the result has fewer entries than glyphs,
// which the caller must check before indexing.
std::vector<Reference> runReference(const std::string& python, const std::vector<Glyph>& glyphs) {
    // The process id keeps test processes that run at the same time out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvanta_edt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto input = dir / "glyphs.txt";
    const auto output = dir / "distances.txt";
    {
        // The stream lives in its own block so that it is flushed and closed before the script
        // reads the file.
        std::ofstream out(input);
        for (const auto& g : glyphs) {
            out << g.width << ' ' << g.height << '\n';
            for (int y = 0; y < g.height; ++y) {
                for (int x = 0; x < g.width; ++x) {
                    out << (g.on[y * g.width + x] ? '#' : '.');
                }
                out << '\n';
            }
        }
    }
    const std::string script = buildtree::sourceDir() + "/engine/core/tests/edt_reference.py";
    const std::string command =
        python + " '" + script + "' '" + input.string() + "' '" + output.string() + "'";
    std::vector<Reference> result;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(output);
        for (const auto& g : glyphs) {
            int w = 0, h = 0;
            in >> w >> h;
            Reference r;
            r.outer.resize(std::size_t(w) * h);
            r.inner.resize(std::size_t(w) * h);
            for (auto& v : r.outer)
                in >> v;
            for (auto& v : r.inner)
                in >> v;
            // Checked after both grids, so a short or malformed file and a glyph out of order are
            // both caught. Stopping here leaves the result short.
            if (!in || w != g.width || h != g.height) {
                break;
            }
            result.push_back(std::move(r));
        }
    }
    std::filesystem::remove_all(dir);
    return result;
}

}  // namespace

// Tolerance: on binary glyphs every squared distance is a whole number that
// single precision holds exactly, and the lower envelope picks the exact
// minimum, so the distances differ from the reference only by the rounding
// of a float square root (relative 2^-24; 1e-5 absolute is ample below 64
// pixels). A distance-field byte is a rounding of those distances, so it may
// differ by 1 where the value lies within float rounding of a half.
TEST(GlyphDistanceFieldTest, MatchesExactEuclideanDistanceTransform) {
    const std::string python = findScipyPython();
    if (python.empty()) {
        ORVANTA_SKIP() << "python3 with scipy not available";
    }
    const auto glyphs = testGlyphs();
    const auto reference = runReference(python, glyphs);
    ASSERT_EQ(reference.size(), glyphs.size()) << "reference script failed";

    const float radius = 8.0f, cutoff = 0.25f;
    for (std::size_t gi = 0; gi < glyphs.size(); ++gi) {
        const Glyph& g = glyphs[gi];
        const Reference& ref = reference[gi];
        const std::size_t n = std::size_t(g.width) * g.height;
        GlyphDistanceField field(g.width + 3, g.height + 2, radius, cutoff);

        // The distance stage alone, on the outside and the inside.
        std::vector<float> outer(n), inner(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The distance stage takes squared distances: 0 at the pixels to measure to and the
            // largest float elsewhere. It overwrites them with plain distances, which are compared
            // directly below.
            outer[i] = g.on[i] ? 0.0f : std::numeric_limits<float>::max();
            inner[i] = g.on[i] ? std::numeric_limits<float>::max() : 0.0f;
        }
        field.distanceTransform2d(outer.data(), g.width, g.height);
        field.distanceTransform2d(inner.data(), g.width, g.height);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(outer[i], ref.outer[i], 1e-5) << g.name << " outer pixel " << i;
            ASSERT_NEAR(inner[i], ref.inner[i], 1e-5) << g.name << " inner pixel " << i;
        }

        // The whole transform, on a cell inside a larger bitmap.
        const int rowLength = g.width + 5, left = 2, top = 1;
        Bytes bitmap(std::size_t(rowLength) * (g.height + 3), 77);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                bitmap[(top + y) * rowLength + left + x] = g.on[y * g.width + x] ? 255 : 0;
            }
        }
        field.transform(bitmap, {left, top, g.width, g.height}, rowLength);
        int exact = 0;
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const std::size_t i = std::size_t(y) * g.width + x;
                // Worked out in double from the reference alone. In the dot glyph, a diagonal
                // neighbour of the set pixel has outer 1.41421 and inner 0, so 255 - 255 *
                // (0.17678 + 0.25) = 146.2 and the byte is 146.
                const double value =
                    255.0 - 255.0 * ((ref.outer[i] - ref.inner[i]) / radius + cutoff);
                const int expected = int(std::clamp(std::round(value), 0.0, 255.0));
                const int got = bitmap[(top + y) * rowLength + left + x];
                ASSERT_LE(std::abs(got - expected), 1) << g.name << " at " << x << "," << y;
                exact += got == expected;
            }
        }
        // Being off by one is allowed for at most a twentieth of the pixels, so a constant bias of
        // 1 fails. The letter L has 90 pixels, 90 / 20 is 4, and at least 86 must match exactly.
        EXPECT_GE(exact, int(n) - int(n) / 20) << g.name << ": too many off-by-one bytes";
        for (int y = 0; y < g.height + 3; ++y) {
            for (int x = 0; x < rowLength; ++x) {
                // Covers the margin of 2 columns to the left, 3 to the right, 1 row above and 2
                // below.
                if (y < top || y >= top + g.height || x < left || x >= left + g.width) {
                    ASSERT_EQ(bitmap[y * rowLength + x], 77) << "outside the cell";
                }
            }
        }
    }
}
