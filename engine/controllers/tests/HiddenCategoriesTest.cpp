// The two point categories a person switches by typing a word into the
// search field: the switch is saved, shown categories get their store and
// tiles, the view is reloaded with a new POI provider, and a confirmation
// is shown for 4 s.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ControllerFixture.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/TileInfo.h"
#include "poi/MetadataConfig.h"

namespace {

namespace fs = std::filesystem;
using controllertest::ControllerTest;
using controllertest::Factory;

/// The controller fixture's components with the application's offline tile
/// manager, asking the amenity switches what to keep.
class TileManagerFactory : public Factory {
public:
    std::shared_ptr<MercatorTileManagerOffline> createMercatorTileManager() override {
        return std::make_shared<MercatorTileManagerOfflineApp>(&MetadataConfig::anyAmenityShown);
    }
};

class HiddenCategoriesTest : public ControllerTest {
protected:
    void SetUp() override {
        dir_ = fs::path(buildtree::binaryDir()) / "test-scratch" / "controllers" /
               ("hidden-categories-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "userdata");
        AppPaths::set(dir_.string(), dir_.string(), dir_.string());
        config_ = (dir_ / "userdata" / "metadataconfig.json").string();
        MetadataConfig::load(config_);  // no file: both hidden
        ControllerTest::SetUp();
        live_->loadViewpoint(northOf(0.0, "here"), false, 0);
    }
    void TearDown() override {
        ControllerTest::TearDown();
        MetadataConfig::load((dir_ / "none.json").string());
        fs::remove_all(dir_);
    }
    std::shared_ptr<Factory> makeFactory() override {
        return std::make_shared<TileManagerFactory>();
    }

    /// The confirmations shown so far, as "message TEXT SECONDS".
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& line : dialogs_->lines)
            if (line.starts_with("message "))
                out.push_back(line);
        return out;
    }
    /// The saved switches, as the file holds them.
    nlohmann::json saved() const {
        std::ifstream in(config_);
        return nlohmann::json::parse(in, nullptr, false);
    }
    bool amenityStoreExists() const {
        return fs::exists(TileInfo::containerPath(TileInfo::Amenity));
    }

    fs::path dir_;
    std::string config_;
};

struct Typed {
    const char* text;
    bool grill;
    bool farm;
    const char* message;
};

class HiddenCategoryWords : public HiddenCategoriesTest,
                            public ::testing::WithParamInterface<Typed> {};

// Each word switches its category on, whatever the case and the text
// around it; the second category's message wins when one text names both.
TEST_P(HiddenCategoryWords, SwitchesOnSavesAndConfirms) {
    const Typed& typed = GetParam();
    const int inits = loader().inits;
    live_->handleCheatcode(typed.text);
    EXPECT_EQ(MetadataConfig::isAmenityShown(99), typed.grill);
    EXPECT_EQ(MetadataConfig::isAmenityShown(100), typed.farm);
    const nlohmann::json file = saved();
    ASSERT_TRUE(file.is_object()) << "the switches are saved";
    EXPECT_EQ(file.value("showamenitygrill", !typed.grill), typed.grill);
    EXPECT_EQ(file.value("showamenityfarm", !typed.farm), typed.farm);
    EXPECT_EQ(messages(), std::vector<std::string>{std::string("message ") + typed.message + " 4.0"});
    EXPECT_TRUE(amenityStoreExists()) << "a shown category gets its tile store";
    EXPECT_EQ(app_->tileUpdates, 1) << "the installed areas fetch the amenity tiles";
    EXPECT_EQ(loader().inits, inits + 1) << "the view is reloaded with a new POI provider";
}

INSTANTIATE_TEST_SUITE_P(
    Words, HiddenCategoryWords,
    ::testing::Values(Typed{"grill", true, false, "Grill places are shown."},
                      Typed{"Let's GRILL tonight", true, false, "Grill places are shown."},
                      Typed{"farmstead", false, true, "Farms are shown."},
                      Typed{"OINK", false, true, "Farms are shown."},
                      Typed{"grill and oink", true, true, "Farms are shown."}));

TEST_F(HiddenCategoriesTest, TypedAgainTheCategoryHidesWithoutFetchingTiles) {
    live_->handleCheatcode("grill");
    live_->handleCheatcode("grill");
    EXPECT_FALSE(MetadataConfig::anyAmenityShown());
    EXPECT_EQ(saved().value("showamenitygrill", true), false);
    EXPECT_EQ(messages(), (std::vector<std::string>{"message Grill places are shown. 4.0",
                                                    "message Grill places are hidden. 4.0"}));
    EXPECT_EQ(app_->tileUpdates, 1) << "hiding fetches nothing";

    // While farms show, every switch keeps the amenity tiles up to date,
    // hiding the grills too.
    live_->handleCheatcode("oink");
    live_->handleCheatcode("grill");
    live_->handleCheatcode("grill");
    EXPECT_EQ(messages().back(), "message Grill places are hidden. 4.0");
    EXPECT_TRUE(MetadataConfig::isAmenityShown(100));
    EXPECT_EQ(app_->tileUpdates, 4);
}

// Texts that name no category change nothing and say nothing; the farm's
// words are whole words, so a part of one is no word.
TEST_F(HiddenCategoriesTest, OtherTextsChangeNothing) {
    const int inits = loader().inits;
    for (const char* text : {"", "gr", "gril", "farm", "farmstea", "oin", "Säntis"})
        live_->handleCheatcode(text);
    EXPECT_FALSE(MetadataConfig::anyAmenityShown());
    EXPECT_FALSE(fs::exists(config_)) << "nothing was saved";
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(amenityStoreExists());
    EXPECT_EQ(app_->tileUpdates, 0);
    EXPECT_EQ(loader().inits, inits) << "nothing was reloaded";
}

// A restart reads the switches back: the category stays shown.
TEST_F(HiddenCategoriesTest, TheSwitchOutlivesTheProcess) {
    live_->handleCheatcode("farmstead");
    MetadataConfig::load((dir_ / "none.json").string());
    ASSERT_FALSE(MetadataConfig::anyAmenityShown());
    MetadataConfig::load(config_);
    EXPECT_TRUE(MetadataConfig::isAmenityShown(100));
    EXPECT_FALSE(MetadataConfig::isAmenityShown(99));
}

}  // namespace

namespace {

// The tile update a switch starts ends without a word, so the confirmation
// stays; an update the person starts afterwards is told again, and so is a
// failed one.
TEST_F(HiddenCategoriesTest, TheSwitchsTileUpdateLeavesTheConfirmationStanding) {
    live_->handleCheatcode("grill");
    live_->onDownloadFinished(DownloadJob::Update, 0, nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{"message Grill places are shown. 4.0"});
    live_->onDownloadFinished(DownloadJob::Update, 0, nullptr);
    EXPECT_EQ(messages().size(), 2u) << "a later update says it is up to date";

    // Tiles that came are reloaded with the place, and the confirmation is
    // said again once it stands.
    live_->handleCheatcode("oink");
    live_->onDownloadFinished(DownloadJob::Update, 1, northOf(0.0, "here"));
    live_->onElevationDataLoaded(11);
    EXPECT_EQ(messages().back(), "message Farms are shown. 4.0");

    live_->handleCheatcode("oink");
    live_->onDownloadFailed("no server", true);
    dialogs_->lines.clear();
    live_->onDownloadFinished(DownloadJob::Update, 0, nullptr);
    EXPECT_EQ(messages().size(), 1u) << "after a failure the next update is told";
}

}  // namespace
