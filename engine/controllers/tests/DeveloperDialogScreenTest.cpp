// The developer dialog on the live screen: it opens only in debug mode, sits
// in the screen's tree over its ImGui window, takes the touches there and
// its controls reach the engine (commands to the shell, viewpoints, shading
// weights); the graphics release drops it and a resume brings it back.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ControllerFixture.h"
#include "controllers/ScreenDeveloperTools.h"
#include "core/AppPaths.h"
#include "core/DebugSettings.h"
#include "core/ScreenViews.h"
#include "data/TileInfo.h"
#include "render/PostProcessing.h"
#include "ui/imgui/UiDeveloperDialog.h"
#include "ui/views/LiveView.h"

namespace controllertest {
namespace {

class DeveloperDialogScreenTest : public ControllerTest {
protected:
    void SetUp() override {
        BaseView::setLayoutValues(40, 10);
        ControllerTest::SetUp();
        tree().setClock([this] { return now_; });
    }
    void TearDown() override {
        DebugSettings::debugMode.set(false);
        ControllerTest::TearDown();
    }

    LiveView& tree() { return live_->liveView(); }

    int dialogsInTree() {
        const auto& views = tree().allViews();
        return static_cast<int>(std::count_if(views.begin(), views.end(),
                                              [](const auto& v) { return v->name == "ImGui"; }));
    }

    /// One frame of the tree: its update and its draw passes.
    void frame() {
        tree().update(1.0 / 60.0);
        tree().draw(nullptr, nullptr);
        gfx::frame();
    }

    /// The pointer comes over the point (ImGui hovers before a press), a
    /// tap through the tree as the shell sends it, then the frames ImGui
    /// needs to act on it.
    void tap(PointF point) {
        tree().mouseMoved(point);
        frame();
        EXPECT_TRUE(tree().touchBegan(point)) << "the dialog takes the touch";
        frame();
        now_ += 0.05;
        tree().touchEnded(point);
        frame();
        frame();
    }

    UiDeveloperDialog& dialog() { return *live_->developerDialog(); }

    double now_ = 10.0;
};

TEST_F(DeveloperDialogScreenTest, OutsideDebugModeNoDialogOpens) {
    live_->layoutUi();
    live_->resume();
    EXPECT_EQ(live_->developerDialog(), nullptr);
    EXPECT_EQ(dialogsInTree(), 0);
}

TEST_F(DeveloperDialogScreenTest, DebugModeOpensOneDialogAtTheTopRight) {
    DebugSettings::debugMode.set(true);  // its observer lays the screen out
    ASSERT_NE(live_->developerDialog(), nullptr);
    EXPECT_EQ(dialogsInTree(), 1);
    EXPECT_EQ(tree().findView("ImGui"), live_->developerDialog());
    EXPECT_EQ(dialog().anchor, UiView::TopRight);
    EXPECT_FLOAT_EQ(dialog().position.first, 20.0f) << "two paddings below the top";
    EXPECT_FLOAT_EQ(dialog().position.second, 0.0f);
    EXPECT_FLOAT_EQ(dialog().frame.size().width, 270.0f * screenDisplay().density);

    live_->layoutUi();
    live_->resume();
    EXPECT_EQ(dialogsInTree(), 1) << "an open dialog is kept";

    live_->release();
    EXPECT_EQ(live_->developerDialog(), nullptr);
    EXPECT_EQ(dialogsInTree(), 0);
    live_->resume();
    EXPECT_EQ(dialogsInTree(), 1) << "a resume in debug mode opens it again";

    // Debug mode off: the dialog stays, but draws nothing and takes no touch.
    frame();
    const PointF inside = dialog().frame.centre();
    DebugSettings::debugMode.set(false);
    EXPECT_EQ(dialogsInTree(), 1);
    EXPECT_FALSE(tree().touchBegan(inside));
    tree().touchEnded(inside);
}

TEST_F(DeveloperDialogScreenTest, ItsControlsActOnTheEngine) {
    DebugSettings::debugMode.set(true);
    frame();
    frame();
    // The widget follows the collapsed ImGui window, measured from the top right.
    const auto window = dialog().dialog().windowRect();
    ASSERT_GT(window[2], 0.0f);
    EXPECT_FLOAT_EQ(dialog().frame.size().width, window[2]);
    EXPECT_NEAR(dialog().frame.centre().second, window[0] + window[2] / 2, 0.5f);
    EXPECT_NEAR(dialog().frame.centre().first, window[1] + window[3] / 2, 0.5f);

    // The collapse arrow at the left of the title bar opens the window.
    tap({window[1] + window[3] / 2, window[0] + 12});
    ASSERT_GT(dialog().dialog().windowRect()[3], window[3] * 3) << "opened";
    EXPECT_EQ(dialog().dialog().selectedTab(), "Main");
    EXPECT_FLOAT_EQ(dialog().frame.size().height, dialog().dialog().windowRect()[3])
        << "the widget grew with the window";

    drainCommands();
    const PointF demo = dialog().dialog().itemCentre("Demo mode");
    ASSERT_GT(demo.first, 0.0f);
    tap(demo);
    const auto commands = drainCommands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "demo showoverview"), commands.end());

    // A test viewpoint of the "Fav" tab becomes the live journey's target.
    tap({window[1] + window[3] / 2, window[0] + 12});  // collapsed by the button; open again
    frame();  // the tab bar lays its tabs out once they are shown
    ASSERT_GT(dialog().dialog().windowRect()[3], window[3] * 3) << "open again";
    tap(dialog().dialog().tabCentre("Fav"));
    ASSERT_EQ(dialog().dialog().selectedTab(), "Fav");
    const auto preset = ViewPoint::finsteraarhorn();
    const PointF place = dialog().dialog().itemCentre(preset->name());
    ASSERT_TRUE(dialog().frame.contains(place)) << "the button shows in the window";
    tap(place);
    ASSERT_NE(live_->journeyTarget(), nullptr);
    EXPECT_EQ(live_->journeyTarget()->name(), preset->name());
    EXPECT_NEAR(live_->journeyTarget()->latitude(), preset->latitude(), 1e-9);
    EXPECT_EQ(live_->journeyTarget()->source(), 1);
}

TEST_F(DeveloperDialogScreenTest, ShadingSlidersReachTheTerrainShading) {
    ScreenDeveloperTools tools(*live_);
    auto& sliders = tools.postProcessingParameters();
    EXPECT_FLOAT_EQ(sliders[2], PostProcessingTuning::sobelWeight);
    const float sobel = PostProcessingTuning::sobelWeight;
    sliders[2] = 0.25f;
    sliders[0] = 3.0f;  // the dialog's own value
    tools.requestRedraw();
    EXPECT_FLOAT_EQ(PostProcessingTuning::sobelWeight, 0.25f);
    EXPECT_FLOAT_EQ(tools.postProcessingParameters()[0], 3.0f);
    PostProcessingTuning::sobelWeight = sobel;
}

TEST_F(DeveloperDialogScreenTest, TestViewpointsStartWithThePresets) {
    const auto entries = ScreenDeveloperTools::makeTestViewPoints();
    ASSERT_EQ(entries.size(), 28u);
    EXPECT_EQ(entries.front().name, ViewPoint::defaultViewPoint()->name());
    for (const auto& entry : entries) {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_TRUE(std::abs(entry.latitude) <= 85 && std::abs(entry.longitude) <= 180) << entry.name;
    }
}

}  // namespace
}  // namespace controllertest

namespace controllertest {
namespace {

namespace fs = std::filesystem;

/// The developer tools' data buttons on a scratch application folder.
class DeveloperDataTest : public ControllerTest {
protected:
    void SetUp() override {
        root_ = fs::path(testing::TempDir()) / ("developer-data-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* dir : {"app", "doc", "cache"})
            fs::create_directories(root_ / dir);
        AppPaths::set((root_ / "app").string(), (root_ / "doc").string(),
                      (root_ / "cache").string());
        ControllerTest::SetUp();
    }
    void TearDown() override {
        ControllerTest::TearDown();
        AppPaths::set("", "", "");  // back to unset, as the other tests expect
        fs::remove_all(root_);
    }
    static void writeBytes(const std::string& path, std::size_t count) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(count, 'x');
    }
    fs::path root_;
};

TEST_F(DeveloperDataTest, DataInfoCountsTheStoresWithTheirJournals) {
    ScreenDeveloperTools tools(*live_);
    const std::string dem = TileInfo::containerPath(TileInfo::Dem);
    writeBytes(dem, 1500);
    writeBytes(dem + "-wal", 600);
    writeBytes(TileInfo::offlineAreasPath(), 20);
    // No Ovt container: no "ovt:" part; a missing store counts 0 bytes.
    EXPECT_EQ(tools.dataInfoText(), "dem: 2.1kB, met: 0B, offline: 20B\n");
    writeBytes(TileInfo::containerPath(TileInfo::Ovt), 5);
    EXPECT_EQ(tools.dataInfoText(), "dem: 2.1kB, met: 0B, ovt: 5B, offline: 20B\n");
}

TEST_F(DeveloperDataTest, DeleteButtonsEmptyOnlyTheirFolders) {
    ScreenDeveloperTools tools(*live_);
    const std::string legacy = LegacyTileInfo::directory(TileInfo::Dem);
    writeBytes(legacy + "123045.dem", 10);
    writeBytes(TileInfo::containerPath(TileInfo::Dem), 10);
    writeBytes(TileInfo::fileSystemDirectory() + "style.json", 10);
    writeBytes((root_ / "doc" / "userdata" / "marks.db").string(), 10);

    tools.deleteLegacyData();
    EXPECT_TRUE(fs::is_directory(legacy)) << "made again, empty";
    EXPECT_TRUE(fs::is_empty(legacy));
    EXPECT_TRUE(fs::exists(TileInfo::containerPath(TileInfo::Dem)));

    tools.deleteTileData();
    EXPECT_FALSE(fs::exists(TileInfo::localTilesDirectory()));
    EXPECT_FALSE(fs::exists(TileInfo::fileSystemDirectory()));
    EXPECT_TRUE(fs::exists(root_ / "doc" / "userdata" / "marks.db")) << "user data stays";
}

}  // namespace
}  // namespace controllertest
