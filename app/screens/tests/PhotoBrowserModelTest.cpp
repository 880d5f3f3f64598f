#include <gtest/gtest.h>

#include <fstream>

#include "devices/tests/DeviceTestSupport.h"
#include "screens/DemoModeBridgeEngine.h"
#include "screens/PhotoBrowserModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;
using namespace devices_test;

namespace {

/// An index of two months: ten photos in the first, two in the second.
class FakeIndex final : public PhotoBrowserEngine {
public:
    // These are names only: no such files exist on disk unless a test writes them.
    std::vector<std::pair<std::string, std::vector<std::string>>> months{
        {"2024 July", {"OV_00001.jpg", "OV_00002.jpg", "OV_00003.jpg", "OV_00004.jpg", "OV_00005.jpg",
                       "OV_00006.jpg", "OV_00007.jpg", "OV_00008.jpg", "OV_00009.jpg", "OV_00010.jpg"}},
        {"2024 June", {"OV_00011.jpg", "OV_00012.jpg"}}};
    std::vector<std::string> calls;

    // Only notes the call. The months stay as they are, so a photo deleted from disk is still
    // listed after a reload.
    void photobrowser_loadFiles(const std::string&) override { calls.push_back("load"); }
    int photobrowser_nrOfSections() override { return static_cast<int>(months.size()); }
    int photobrowser_nrOfItems(int s) override { return static_cast<int>(months[s].second.size()); }
    std::optional<std::string> photobrowser_sectionName(int s) override { return months[s].first; }
    // Neither index is checked; callers must stay within the two counts above.
    std::optional<std::string> photobrowser_itemImageFilename(int s, int i) override {
        return months[s].second[i];
    }
    // Keeps the file names without their folders, and adds "browser" only when parent is true, so
    // one string checks all three arguments.
    void startLoadingSnapshot(const std::string& photo, const std::string& sidecar, bool parent) override {
        calls.push_back("open " + fs::path(photo).filename().string() + " " +
                        fs::path(sidecar).filename().string() + (parent ? " browser" : ""));
    }
    void reloadCurrentViewpoint() override { calls.push_back("reload"); }
    void setViewpointName(const std::string& name) override { calls.push_back("name " + name); }
};

class PhotoBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so that tests do not see each other's files.
        folder_ = freshFolder(std::string("browser_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        index_ = std::make_shared<FakeIndex>();
        PhotoBrowserModel::Hooks hooks;
        // Inline work means a reload has finished when reloadPhotos() returns, with no waiting in
        // the tests.
        hooks.background = [](std::function<void()> work) { work(); };
        hooks.alert = [this](ShellAlert alert) { alerts_.push_back(alert); };
        hooks.close = [this] { ++closed_; };
        // Reports success without writing a file; the list of names is the only trace.
        hooks.makeThumbnail = [this](const std::string& photo, const std::string&) {
            thumbnailed_.push_back(fs::path(photo).filename().string());
            return true;
        };
        model_ = std::make_unique<PhotoBrowserModel>(index_, folder_.string(), defaults_, strings_, hooks);
    }
    fs::path folder_;
    UserDefaults defaults_;
    LocalizedStrings strings_;
    std::shared_ptr<FakeIndex> index_;
    std::unique_ptr<PhotoBrowserModel> model_;
    std::vector<ShellAlert> alerts_;
    std::vector<std::string> thumbnailed_;
    int closed_ = 0;
};

}  // namespace

TEST_F(PhotoBrowserTest, ScansTheIndexAndMakesOnlyMissingThumbnails) {
    fs::create_directories(folder_ / "thumbnail");
    // One of the twelve photos already has a thumbnail, which leaves eleven to make. The content
    // is no image, so being there is enough.
    std::ofstream(folder_ / "thumbnail" / "OV_00002.jpg") << "made before";
    model_->reloadPhotos();
    ASSERT_EQ(model_->sections().size(), 2u);
    EXPECT_EQ(model_->sections()[0].title, "2024 July");
    EXPECT_EQ(model_->sections()[1].items[1].fileName, "OV_00012.jpg");
    EXPECT_EQ(model_->sections()[1].items[1].thumbnailPath, (folder_ / "thumbnail/OV_00012.jpg").string());
    EXPECT_EQ(thumbnailed_.size(), 11u);
    EXPECT_EQ(std::count(thumbnailed_.begin(), thumbnailed_.end(), "OV_00002.jpg"), 0);
    EXPECT_EQ(model_->generation(), 1);
    EXPECT_FALSE(model_->loading());
}

TEST_F(PhotoBrowserTest, WithoutAPhotosFolderTheIndexIsNotRebuilt) {
    fs::remove_all(folder_);
    model_->reloadPhotos();
    EXPECT_TRUE(model_->sections().empty());
    // Not even "load" is recorded: the model gives up before it asks the index for anything.
    EXPECT_TRUE(index_->calls.empty());
}

TEST_F(PhotoBrowserTest, TitlesFollowTheSelection) {
    model_->reloadPhotos();
    EXPECT_EQ(model_->title(), "Photos");
    EXPECT_EQ(model_->importCancelTitle(), "Import Photo");
    EXPECT_EQ(model_->selectDeleteTitle(), "Select");
    // The first press only enters select mode; later presses of the same button mean delete.
    model_->selectOrDelete();
    EXPECT_EQ(model_->title(), "Select Photos");
    EXPECT_EQ(model_->importCancelTitle(), "Cancel");
    EXPECT_EQ(model_->selectDeleteTitle(), "Delete");
    // Taps toggle here: items 3 and 7 make two, a second tap on 3 leaves one with the singular
    // title, and a second tap on 7 brings back the prompt.
    model_->tap({0, 3});
    model_->tap({0, 7});
    EXPECT_EQ(model_->title(), "2 Photos selected");
    model_->tap({0, 3});
    EXPECT_EQ(model_->title(), "1 Photo selected");
    model_->tap({0, 7});
    EXPECT_EQ(model_->title(), "Select Photos");
    // "Delete" with nothing selected does nothing; "Cancel" leaves select mode.
    model_->selectOrDelete();
    EXPECT_TRUE(alerts_.empty());
    // Something must be selected again, or the count of 0 after cancelling would prove nothing.
    model_->tap({1, 0});
    model_->importOrCancel();
    EXPECT_FALSE(model_->selectMode());
    EXPECT_EQ(model_->selectedCount(), 0u);
    // The single "load" is from the start: no tap opened a photo, and cancelling did not reload.
    EXPECT_TRUE(index_->calls == std::vector<std::string>{"load"});
}

TEST_F(PhotoBrowserTest, DeletingSelectedPhotosRemovesTheirFourFilesAfterTheQuestion) {
    model_->reloadPhotos();
    // Both photos get the same files, but only the first is selected; the second shows that
    // unselected photos are left alone.
    for (const std::string name : {"OV_00007.jpg", "OV_00008.jpg"}) {
        std::ofstream(folder_ / name) << "photo";
        std::ofstream(folder_ / (name + ".json")) << "{}";
        std::ofstream(folder_ / "thumbnail" / name) << "thumb";
    }
    // The fourth file takes the photo's name without its extension, plus "_thumb.png".
    std::ofstream(folder_ / "OV_00007_thumb.png") << "older";
    model_->selectOrDelete();
    // Items count from 0, so index 6 is OV_00007.jpg.
    model_->tap({0, 6});
    model_->selectOrDelete();
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].actions[0].title, "Photo delete");
    EXPECT_EQ(alerts_[0].actions[0].style, ShellAlert::Style::Destructive);
    EXPECT_EQ(alerts_[0].actions[1].title, "Cancel");
    // Plays the user's yes. The files are expected to be gone only after this handler has run.
    alerts_[0].actions[0].handler("");
    for (const auto* gone : {"OV_00007.jpg", "OV_00007.jpg.json", "thumbnail/OV_00007.jpg", "OV_00007_thumb.png"})
        EXPECT_FALSE(fs::exists(folder_ / gone)) << gone;
    EXPECT_TRUE(fs::exists(folder_ / "OV_00008.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "OV_00008.jpg.json"));
    EXPECT_FALSE(model_->selectMode());
    // One load from the opening reload and one after the deletion.
    EXPECT_EQ(std::count(index_->calls.begin(), index_->calls.end(), "load"), 2);
}

TEST_F(PhotoBrowserTest, NamesFromOutsideNeverLeaveThePhotosFolder) {
    fs::create_directories(folder_ / "inner");
    std::ofstream(folder_ / "keep.jpg") << "x";
    // The folder passed in is "inner", so "../keep.jpg" names a file that really exists one level
    // up. "inner/x.jpg" is refused too, although it points downwards: a name must have no path
    // parts. The doubled backslash is a single one in the string.
    for (const std::string bad : {"../keep.jpg", "", ".", "..", "/etc/passwd", "a\\b.jpg", "inner/x.jpg"})
        EXPECT_FALSE(PhotoBrowserModel::deletePhotoFiles((folder_ / "inner").string(), bad)) << bad;
    EXPECT_TRUE(fs::exists(folder_ / "keep.jpg"));
    // A missing file still counts as deleted; false here marks a refused name.
    EXPECT_TRUE(PhotoBrowserModel::deletePhotoFiles(folder_.string(), "absent.jpg"));
}

TEST_F(PhotoBrowserTest, OpeningAPhotoKeepsItAndLeavingWithoutReloadsTheViewpoint) {
    model_->reloadPhotos();
    // Outside select mode a tap picks the photo and asks to close. The snapshot request is checked
    // after leaving(), which also stores the scroll position.
    model_->tap({1, 1});
    EXPECT_EQ(closed_, 1);
    model_->leaving(120.0f);
    EXPECT_EQ(index_->calls.back(), "open OV_00012.jpg OV_00012.jpg.json browser");
    EXPECT_EQ(model_->storedScroll(), 120.0f);
    // Stored as text for a point, with x fixed at 0 and the scroll as y.
    EXPECT_EQ(defaults_.text("photobrowser_contentoffset"), "{0, 120}");

    // A second browser in which nothing was tapped, so leaving it reloads the current viewpoint
    // instead of opening a photo.
    PhotoBrowserModel other(index_, folder_.string(), defaults_, strings_, {});
    other.leaving(0.0f);
    EXPECT_EQ(index_->calls.back(), "reload");
    // An integer under the same key is not readable as a point, so the result is an empty
    // optional, which differs from a stored 0.
    defaults_.setInteger("photobrowser_contentoffset", 3);
    EXPECT_FALSE(other.storedScroll());
}

TEST(PhotoBrowserGrid, CellsAreSquareInThreeOrFiveColumns) {
    // The expected sides equal the width divided by the columns, less one: 375 / 3 - 1 = 124 and
    // 1000 / 5 - 1 = 199. The flag selects three columns when true, five when false.
    EXPECT_EQ(PhotoBrowserModel::itemSide(375.0f, true), 124.0f);
    EXPECT_EQ(PhotoBrowserModel::columns(false), 5);
    EXPECT_FLOAT_EQ(PhotoBrowserModel::itemSide(1000.0f, false), 199.0f);
}

namespace {

/// The engine's demo side: the program needs two photos.
class FakeDemoEngine final : public DemoEngine {
public:
    void demoProgramLoad(const std::string& path, int configIndex, const std::string&,
                         const std::string&) override {
        loads.push_back(fs::path(path).filename().string() + " " + std::to_string(configIndex));
    }
    // The model can learn these names only from the engine, so the photo requests below show that
    // it was asked.
    std::vector<std::string> demoProgramPrerequisitesImages() override { return {"demo_a.jpg", "demo_b.jpg"}; }
    std::vector<std::string> loads;
};

}  // namespace

TEST_F(PhotoBrowserTest, TheLongPressFetchesTheDemoPhotosOnceAndReloads) {
    FakeDemoEngine engine;
    std::vector<std::string> asked;
    const std::string base = "https://content.example";
    // Calls done before returning, so the whole chain of downloads completes inside
    // downloadDemoPhotos().
    HttpGet get = [&](const std::string& url, std::size_t, std::function<void(HttpAnswer)> done) {
        asked.push_back(url.substr(base.size()));
        HttpAnswer answer;
        answer.ok = true;
        answer.status = 200;
        // Addresses containing ".json" get an empty object, the others stand for photos.
        answer.body = url.find(".json") != std::string::npos ? "{}" : "jpeg bytes";
        done(answer);
    };
    DemoModeContentFiles files(engine, base, (folder_ / "programs").string(), folder_.string(), "en", get);
    fs::create_directories(folder_ / "programs");
    PhotoBrowserModel::Hooks hooks;
    hooks.background = [](std::function<void()> work) { work(); };
    hooks.makeThumbnail = [](const std::string&, const std::string&) { return true; };
    // Hands out a pointer to a local, which works because files is declared before the model and
    // so outlives it.
    hooks.demoFiles = [&files] { return &files; };
    PhotoBrowserModel model(index_, folder_.string(), defaults_, strings_, hooks);
    EXPECT_TRUE(model.downloadDemoPhotos());
    // The order is fixed by need: the index, then the program file, then the photos that the
    // engine names as required.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         std::string(DemoDownloads::kProgramsPath) + "index.json",
                         std::string(DemoDownloads::kProgramsPath) + "default_fotos.json",
                         std::string(DemoDownloads::kPhotosPath) + "demo_a.jpg",
                         std::string(DemoDownloads::kPhotosPath) + "demo_b.jpg"}));
    EXPECT_EQ(engine.loads, (std::vector<std::string>{"default_fotos.json 0"}));
    EXPECT_TRUE(fs::exists(folder_ / "demo_a.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "demo_b.jpg"));
    EXPECT_EQ(model.generation(), 1) << "the list was reloaded once the photos were there";
    // Once per browser.
    EXPECT_FALSE(model.downloadDemoPhotos());
    // Still four requests, so the refused second call fetched nothing.
    EXPECT_EQ(asked.size(), 4u);
}

TEST_F(PhotoBrowserTest, WithoutDemoFilesTheLongPressDoesNothing) {
    // The fixture sets no demoFiles hook; the call is refused and the request is not marked as
    // made.
    EXPECT_FALSE(model_->downloadDemoPhotos());
    EXPECT_FALSE(model_->demoPhotosRequested());
}
