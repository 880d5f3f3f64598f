#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "app/Common/bridge/MainController_Bridge.h"
#include "screens/MarkEditorModel.h"
#include "screens/ScreenBridgeEngines.h"
#include "shell/Settings.h"
#include "shell/UserDefaults.h"

// A foot is exactly 0.3048 m = 381/1250 m: the expected values below are
// worked out in whole numbers, apart from the conversions under test.
namespace {

/// The nearest whole metre to whole feet, halves up.
long long nearestMetre(long long feet) { return (feet * 762 + 1250) / 2500; }
/// The smallest whole foot not below whole metres: what the marks list shows.
long long feetNotBelow(long long metres) { return (metres * 1250 + 380) / 381; }

}  // namespace

TEST(MarkOffsetInFeet, TypedStoredAndShownAgainIsTheTypedValueWhereWholeMetresAllowIt) {
    std::set<long long> showable;  // the feet some whole metre shows as
    for (long long m = 0; m <= 1000; ++m)
        showable.insert(feetNotBelow(m));
    int kept = 0;
    for (long long typed = 0; typed <= 3000; ++typed) {
        const std::int64_t stored = MarkEditorModel::elevationStored(std::to_string(typed), 1);
        ASSERT_EQ(stored, nearestMetre(typed)) << typed;
        const std::string shown = MarkEditorModel::elevationShown(stored, 1);
        ASSERT_EQ(shown, std::to_string(feetNotBelow(stored))) << typed;  // as the list shows it
        // Saving the shown value again keeps the metre.
        ASSERT_EQ(MarkEditorModel::elevationStored(shown, 1), stored) << typed;
        // Each whole metre covers three or four whole feet, only one of which
        // it can show: exactly those come back as typed.
        ASSERT_EQ(shown == std::to_string(typed), showable.count(typed) == 1) << typed << " -> " << shown;
        ASSERT_LE(std::abs(std::stoll(shown) - typed), 2) << typed;
        kept += shown == std::to_string(typed);
    }
    EXPECT_EQ(kept, 915);  // 0 .. 914 m
}

TEST(MarkOffsetInFeet, TheMarksListAndTheEditorShowTheSameFeet) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orvanta-offset-feet-" + std::to_string(::getpid()));
    fs::remove_all(root);
    MainController_Bridge bridge;
    bridge.init_path_names((root / "support").string(), (root / "documents").string(),
                           (root / "caches").string());
    for (const auto& dir : bridge.paths_to_init())
        fs::create_directories(dir);
    bridge.mark_cloudnewlyloggedin();
    ASSERT_TRUE(bridge.mark_localstorageready());
    UserDefaults defaults;
    Settings settings(defaults, false);
    settings.distanceUnit = 1;
    bridge.settings_distanceUnit(1);
    BridgeMarksEngine engine(PanoramaReach{[&] { return &bridge; }, [&] { return &settings; }, [] {}},
                             (root / "caches").string());
    const std::string id = bridge.mark_createmark(-1, 47.1, 9.5, "Falknis");
    ASSERT_FALSE(id.empty());
    bridge.mark_save(id, -1, 1, 47.1, 9.5, "star", "green", "Falknis", "", 0);
    struct Case {
        const char* typed;
        std::int32_t metres;
        const char* shown;
    };
    for (const Case& c : {Case{"100", 30, "99"}, Case{"99", 30, "99"}, Case{"40", 12, "40"},
                          Case{"7", 2, "7"}, Case{"3281", 1000, "3281"}}) {
        MarkEditorModel typing(engine, engine.mark(id), {});
        typing.appear();
        typing.elevationText() = c.typed;
        ASSERT_TRUE(typing.save());
        EXPECT_EQ(bridge.mark_elevoff(id), c.metres) << c.typed;
        MarkEditorModel reopened(engine, engine.mark(id), {});
        reopened.appear();
        EXPECT_EQ(reopened.elevationText(), c.shown) << c.typed;
        const std::string listed = engine.mark(id)->latlngstr;
        const std::string tail = std::string(" +") + c.shown + "\u2006ft";
        EXPECT_TRUE(listed.size() > tail.size() && listed.ends_with(tail)) << listed << " for " << c.typed;
    }
    bridge.settings_distanceUnit(0);
    fs::remove_all(root);
}
