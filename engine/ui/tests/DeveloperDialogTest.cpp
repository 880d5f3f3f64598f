// The developer dialog drawn with ImGui on view 255 under Mesa: it opens,
// its tabs switch on touches, and its GeoJSON exports parse with ogrinfo.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RenderPictureSupport.h"
#include "UiTestSupport.h"
#include "core/CommandQueue.h"
#include "core/DebugSettings.h"
#include "os/linux/GlyphDrawer.h"
#include "testsupport/Skip.h"
#include "ui/imgui/DeveloperDialog.h"

namespace {

// A host with fixed answers that counts redraw requests and keeps the messages, so the tests can
// check what the dialog asked for.
class FakeHost : public DeveloperDialogHost {
public:
    // The number grows with each call, so the text keeps changing between frames. ImGui takes a
    // window's identity from its title unless a separate id is given, which is why the test below
    // checks that the window stays in place.
    std::string statusText() override { return "status " + std::to_string(++statusCalls); }
    std::string secondStatusText() override { return "tiles: 12"; }
    std::string cpuText() override { return "cpu: 3%"; }
    std::string displaySummary() override { return "display: 480/400, 1"; }
    std::array<float, 3> sunDirection() override { return {0.1f, 0.2f, 0.97f}; }
    void requestRedraw() override { ++redraws; }
    void logTiles() override {}
    std::array<float, 12>& postProcessingParameters() override { return params; }
    std::vector<std::pair<double, double>> viewFootprint() override {
        return {{7.6, 46.5}, {7.9, 46.5}, {8.1, 46.9}, {7.4, 46.9}};
    }
    std::pair<double, double> viewPointLngLat() override { return {7.75, 46.55}; }
    // Zoom, x and y, then west, south, east and north in degrees, then the label. For the first
    // tile, 133 / 256 * 360 - 180 = 7.03 is the west edge and x = 134 gives 8.44 for the east.
    std::vector<debuggeojson::Tile> currentTiles() override {
        return {{8, 133, 90, 7.03, 46.07, 8.44, 47.04, "8,133,90"},
                {7, 66, 45, 5.62, 45.09, 8.44, 47.04, "7,66,45"},
                {9, 267, 180, 8.44, 46.56, 9.14, 47.04, "9,267,180"}};
    }
    // For "met" the result is false and the list stays untouched, which leads to the export with
    // no features below. Other kinds get the three current tiles.
    bool storedTiles(const std::string& kind, std::vector<debuggeojson::Tile>& tiles) override {
        if (kind == "met")
            return false;
        tiles = currentTiles();
        return true;
    }
    std::string dataInfoText() override { return "dem: 1 MB, met: 2 MB, offline: 0 B\n"; }
    void downloadLegacyData(int) override {}
    void deleteLegacyData() override {}
    void deleteTileData() override {}
    void showMessage(const std::string& text, float) override { messages.push_back(text); }
    std::string localized(const std::string& key) override { return "[" + key + "]"; }
    const std::vector<ViewPointEntry>& testViewPoints() override { return viewPoints; }
    void loadViewPoint(const ViewPointEntry&) override {}

    int statusCalls = 0;
    int redraws = 0;
    std::array<float, 12> params{};
    std::vector<std::string> messages;
    std::vector<ViewPointEntry> viewPoints{{"Eiger", 46.577, 8.005}, {"Denali", 63.07, -151.0}};
};

class DeveloperDialogPicture : public uitest::Picture<480, 400> {
protected:
    void SetUp() override {
        Picture::SetUp();
        // A skip or fatal failure in the base SetUp returns here as usual, so it has to be tested
        // before the view is used.
        if (IsSkipped() || HasFatalFailure())  // no graphics here
            return;
        setupView(255, 0xffffffff);
        DebugSettings::debugMode.set(true);
    }
    void TearDown() override {
        // Debug mode is static state shared with other tests, so it is switched off again here.
        DebugSettings::debugMode.set(false);
        Picture::TearDown();
    }
    /// One engine frame: the dialog's update and draw, then the layer's frame.
    void step(DeveloperDialog& dialog) {
        dialog.update();
        dialog.draw(kWidth, kHeight);
        gfx::frame();
    }
    // The move and the first release put the pointer in place with the button up, and a frame
    // passes before the press. Press and release then fall in separate frames, because ImGui works
    // from the state it sees in each frame.
    void tap(DeveloperDialog& dialog, PointF at) {
        dialog.touchMove({at.first, at.second});
        dialog.touchUp(at);
        step(dialog);
        dialog.touchDown(at);
        step(dialog);
        dialog.touchUp(at);
        step(dialog);
        step(dialog);  // ImGui applies a click's effect in the next frame
    }
    static ImGuiBackend::Fonts fonts() {
        return {FontFaces::findFile("Noto Sans"), FontFaces::findFile("monospace"),
                GlyphDrawer::defaultIconFontPath()};
    }
    FakeHost host;
    CommandQueue commands;
};

TEST_F(DeveloperDialogPicture, OpensSwitchesTabsAndDrawsOnView255) {
    DeveloperDialog dialog(host, commands, {1.0f, 4.0f, 20.0f, false}, fonts());
    step(dialog);
    step(dialog);
    const auto collapsed = dialog.windowRect();
    // The rectangle holds x, y, width and height: x is 2 * 20 + 4 * 4 = 56 and y is 4 + 10 = 14.
    // The touch point for the arrow below is built with the vertical value first, as {14 + half
    // the height, 56 + 12}.
    EXPECT_FLOAT_EQ(collapsed[0], 2 * 20 + 4 * 4);
    EXPECT_FLOAT_EQ(collapsed[1], 4 + 10);
    EXPECT_LT(collapsed[3], 40) << "the window starts collapsed";
    // The collapse arrow at the left of the title bar.
    tap(dialog, {collapsed[1] + collapsed[3] / 2, collapsed[0] + 12});
    const auto open = dialog.windowRect();
    EXPECT_GT(open[3], 300) << "opened";
    EXPECT_EQ(dialog.selectedTab(), "Main");
    // The title follows the renderer status; the window keeps its place.
    EXPECT_FLOAT_EQ(open[0], collapsed[0]);

    step(dialog);  // the tab bar lays its tabs out once they are shown
    tap(dialog, dialog.tabCentre("Settings"));
    EXPECT_EQ(dialog.selectedTab(), "Settings");
    tap(dialog, dialog.tabCentre("Postproc"));
    EXPECT_EQ(dialog.selectedTab(), "Postproc");
    tap(dialog, dialog.tabCentre("Data"));
    EXPECT_EQ(dialog.selectedTab(), "Data");
    tap(dialog, dialog.tabCentre("Main"));
    EXPECT_EQ(dialog.selectedTab(), "Main");

    dialog.update();
    dialog.draw(kWidth, kHeight);
    finish("developer_dialog.png");
    // The light-styled window covers its rectangle; outside stays white.
    int styled = 0;
    // Samples every seventh pixel, starting 30 pixels down to pass the title bar and 5 pixels
    // inside the other edges. A red value below 250 counts as drawn, since the view is cleared to
    // white.
    for (int y = int(open[1]) + 30; y < int(open[1] + open[3]) - 5; y += 7)
        for (int x = int(open[0]) + 5; x < int(open[0] + open[2]) - 5; x += 7)
            styled += probe(x, y).r < 250 ? 1 : 0;
    EXPECT_GT(styled, 50);
    // This pixel lies left of the window, whose x is 56, so it must still have the clear colour.
    EXPECT_EQ(probe(10, 390).r, 255);
}

TEST_F(DeveloperDialogPicture, RedrawsFiveFramesAfterATouch) {
    DeveloperDialog dialog(host, commands, {}, {});
    EXPECT_TRUE(dialog.update());  // creates the back end
    // With no touch pending, the dialog asks for no further frame.
    EXPECT_FALSE(dialog.update());
    dialog.touchUp({5, 5});
    int frames = 0;
    // Counts the updates that return true; the first false ends the loop and is not counted.
    while (dialog.update())
        ++frames;
    EXPECT_EQ(frames, 5);
}

TEST_F(DeveloperDialogPicture, GeoJsonExportsParseWithOgrinfo) {
    if (!uitest::haveCommand("ogrinfo"))
        ORVANTA_SKIP() << "no ogrinfo";
    DeveloperDialog dialog(host, commands, {}, {});
    dialog.writeCenterGeoJson(8);
    dialog.writeTilesGeoJson("dem");
    dialog.writeTilesGeoJson("offline");
    dialog.writeTilesGeoJson("met");
    // Each export queues one command, the empty "met" one included, and they are taken out below
    // in call order.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(host.messages.front(), "[copied_clipboard]");
    // Feature counts in the order of the calls: the centre export, then three tiles each for "dem"
    // and "offline", and none for "met", which must still be a file that ogrinfo can read.
    const int expected[] = {4, 3, 3, 0};
    for (int i = 0; i < 4; ++i) {
        std::string command = commands.dequeue();
        ASSERT_EQ(command.rfind("share copy ", 0), 0u);
        const auto path = std::filesystem::path(testing::TempDir()) / ("export" + std::to_string(i) + ".geojson");
        // "share copy " is 11 characters long, so the GeoJSON starts at index 11. The temporary
        // stream closes the file before ogrinfo opens it.
        std::ofstream(path) << command.substr(11);
        auto info = uitest::run("ogrinfo -ro -al -so '" + path.string() + "' 2>&1");
        ASSERT_TRUE(info.ok) << info.output;
        EXPECT_NE(info.output.find("Feature Count: " + std::to_string(expected[i])), std::string::npos)
            << info.output;
    }
}

TEST(DebugGeoJson, RingsAndTileColours) {
    // The arguments are west 1, south 2, east 3 and north 4. The ring starts at the north-west
    // corner (1, 4), has the south-east corner (3, 2) at index 2, and repeats its first point, as
    // GeoJSON requires of a closed ring.
    const auto ring = debuggeojson::boundsToPolygon(1, 2, 3, 4);
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring[0], std::make_pair(1.0, 4.0));
    EXPECT_EQ(ring[2], std::make_pair(3.0, 2.0));
    EXPECT_EQ(ring[4], ring[0]);
    // Zoom 8: hue angle 0, blue; lightened by 0.7 on even x + y, 0.6 on odd.
    const Color even = debuggeojson::tileDebugColor(8, 2, 2);
    // Pure blue has no red, so lightening by 0.7 leaves 1 - 0.7 = 0.3 there, while blue stays at
    // 1.
    EXPECT_FLOAT_EQ(even.r, 0.3f);
    EXPECT_FLOAT_EQ(even.b, 1.0f);
    EXPECT_FLOAT_EQ(debuggeojson::tileDebugColor(8, 2, 3).r, 0.4f);
    EXPECT_EQ(DeveloperDialog::kPostprocLabels[0], std::string("Dist neighb. ({:.1f})"));
}

}  // namespace
