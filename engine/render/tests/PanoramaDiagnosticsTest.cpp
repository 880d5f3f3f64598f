// Diagnostics texts of the panorama renderer: vertex counts, tile statistics
// with the detail factor, the sampled CPU line, the visible-tile log and the
// projection names.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/Display.h"
#include "render/LocalCoordsTile.h"
#include "render/PanoramaDiagnostics.h"
#include "render/Renderer.h"
#include "testsupport/LogCapture.h"

namespace {

// Checks the exact texts and numbers that the panorama renderer's diagnostics give for fixed
// inputs. Most cases call a free function and compare its string. The CPU line instead needs a
// renderer that has run one update, and the log cases read back what a LogCapture collected. The
// renderer stub draws nothing, so the timings stay at 0.00ms.
class TestRenderer : public Renderer {
public:
    TestRenderer() : Renderer(true) {}
    int render() override { return 0; }
};

TEST(PanoramaDiagnosticsTest, VertexCountsInThousandsAboveFourDigits) {
    // The division truncates: 12345 gives 12k, not 12.3k. panoramaDebugText() shortens small
    // counts as well, so 999 becomes 0k there.
    EXPECT_EQ(vertexCountText(9999), "vc:9999");
    EXPECT_EQ(vertexCountText(12345), "vc:12k");
    EXPECT_EQ(vertexCountText(0), "vc:0");
    EXPECT_EQ(panoramaDebugText("fps:60", 12345), "fps:60, vc:12k");
    EXPECT_EQ(panoramaDebugText("fps:60", 999), "fps:60, vc:0k");
}

TEST(PanoramaDiagnosticsTest, TileDetailFactorFromTheScreenWidthInPoints) {
    struct Case {
        int width;
        float density;
        float factor;
    };
    // The factor is proportional to the clamped width: 540, 800 and 700 points times 0.01484375
    // give the three values.
    const Case cases[] = {
        {1170, 3.0f, 8.015625f},  // 390 points, raised to 540
        {2700, 3.0f, 11.875f},    // 900 points, lowered to 800
        {1400, 2.0f, 10.390625f}, // 700 points
    };
    for (const Case& c : cases) {
        const Display screen(c.width, 1000, c.density, 1.0f);
        EXPECT_FLOAT_EQ(tileDetailFactor(screen), c.factor) << c.width;
    }
}

TEST(PanoramaDiagnosticsTest, TileStatisticsTexts) {
    const Display screen(1170, 2532, 3.0f, 1.0f);
    const float t = tileDetailFactor(screen);
    // The factor 8.015625 is cut to one decimal, while the last number drops a trailing zero, so
    // 2.0f prints as 2.
    EXPECT_EQ(tileStatsText("f:60", 123456, t, 42, 17, 1.9f), "f:60, vc:123k, t:8.0 42, m:17, 1.9");
    EXPECT_EQ(tileStatsText("f:30", 500, t, 0, 0, 2.0f), "f:30, vc:500, t:8.0 0, m:0, 2");
    EXPECT_EQ(tileStatsShortText(500, t, 42), "vc:500, t:8.0 m:42");
}

TEST(PanoramaDiagnosticsTest, CpuLoadIsSampledEveryTwentiethCall) {
    TestRenderer renderer;
    renderer.update(0.016, false);
    int calls = 0;
    float load = 37.8f;
    CpuLoadText cpu([&] {
        ++calls;
        return load;
    });
    EXPECT_EQ(cpu.text(renderer), "cpu:37, cpu:0.00ms gpu:0.00ms");
    load = 50.0f;
    // Call 1 took the sample, so calls 2 to 20 must repeat 37 although the source now returns 50;
    // call 21 samples again.
    for (int i = 1; i < 20; ++i) {
        EXPECT_EQ(cpu.text(renderer), "cpu:37, cpu:0.00ms gpu:0.00ms");
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cpu.text(renderer), "cpu:50, cpu:0.00ms gpu:0.00ms");
    EXPECT_EQ(calls, 2);
}

TEST(PanoramaDiagnosticsTest, UnknownLoadAddsNoCpuPartAndNoRedraw) {
    TestRenderer renderer;
    renderer.update(0.016, false);  // frames to render 2, still requested from the start
    // A negative load means unknown and leaves out the whole cpu part.
    CpuLoadText failing([] { return -1.0f; });
    EXPECT_EQ(failing.text(renderer), "cpu:0.00ms gpu:0.00ms");

    // A known load sets the redraw flag but leaves the frame counter.
    TestRenderer other;
    other.update(0.016, false);
    const int frames = other.framesToRender();
    CpuLoadText known([] { return 10.0f; });
    known.text(other);
    EXPECT_TRUE(other.redrawRequested());
    EXPECT_EQ(other.framesToRender(), frames);
}

TEST(PanoramaDiagnosticsTest, VisibleTilesAreLoggedFromTheDeepestDown) {
    const std::array<PointF, 4> corners{};
    const auto tile = [&](int z, int x, int y) {
        return std::make_shared<LocalCoordsTile>(corners, corners, MercatorTile(z, x, y));
    };
    LogCapture log;
    logVisibleTiles({});
    EXPECT_TRUE(log.lines().empty());
    // Within one zoom level the larger y comes first, then the larger x: 6,7 before 5,7 before
    // 9,3.
    logVisibleTiles({tile(10, 5, 7), tile(12, 1, 2), tile(10, 6, 7), tile(10, 9, 3)});
    std::vector<std::string> lines = log.lines();
    for (std::string& line : lines) {
        // For a line of newlines only, npos + 1 wraps to 0 and the whole line is erased.
        line.erase(line.find_last_not_of('\n') + 1);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"[D] 12,1,2", "[D] 10,6,7", "[D] 10,5,7",
                                               "[D] 10,9,3"}));
    logVertexCount(45678);
    EXPECT_TRUE(log.contains("[I] vertices count:45k"));
}

TEST(PanoramaDiagnosticsTest, ProjectionNames) {
    EXPECT_STREQ(projectionName(0), "Perspective");
    EXPECT_STREQ(projectionName(1), "Cylindrical");
    // Codes outside the known ones give a null pointer, so callers must check before printing.
    EXPECT_EQ(projectionName(2), nullptr);
    EXPECT_EQ(projectionName(-1), nullptr);
}

}  // namespace
