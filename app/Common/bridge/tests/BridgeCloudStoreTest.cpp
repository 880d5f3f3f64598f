// A login or an account deletion that comes before the engine opened its
// marks store (the store opens once the engine's points of interest start)
// still acts on the marks on disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/bridge/developer/DeveloperBridge.h"

namespace {

struct Case {
    const char* name;
    bool accountDeleted;       // else: a new login
    int syncedAfter;           // marks in step with the backend afterwards
    int localAfter;            // marks changed on the computer afterwards
};

class BridgeCloudStore : public ::testing::TestWithParam<Case> {
protected:
    std::unique_ptr<MainController_Bridge> engineAt(const std::string& root) {
        auto bridge = std::make_unique<MainController_Bridge>();
        bridge->init_path_names(root + "/support", root + "/documents", root + "/caches");
        for (const auto& dir : bridge->paths_to_init())
            std::filesystem::create_directories(dir);
        return bridge;
    }
};

TEST_P(BridgeCloudStore, ActsOnTheStoreOnDiskBeforeTheEngineOpenedIt) {
    const Case& c = GetParam();
    const std::string root = bridgetest::scratch(std::string("cloudstore-") + c.name);
    {
        // A first run: logged in, one mark fetched from the backend, one made here.
        auto first = engineAt(root);
        first->mark_cloudnewlyloggedin();
        ASSERT_TRUE(first->mark_localstorageready());
        first->mark_createOrUpdate("backendid01", 7, 1, 47.1, 9.5, "favorite", "red", "Synced", "", 0,
                                   "2027-01-15 08:00:00 +0000", "2027-01-15 08:00:00 +0000");
        const std::string local = first->mark_createmark(8, 47.2, 9.6, "Local");
        first->mark_save(local, 8, 1, 47.2, 9.6, "favorite", "red", "Local", "", 0);
        first->mark_cloudsyncdone("2027-01-15 08:00:00 +0000");
        ASSERT_EQ(first->mark_idsBySource(1).size(), 1u);
        ASSERT_EQ(first->mark_idsBySource(0).size(), 1u);
    }
    // The next run, before the engine opened the store.
    auto next = engineAt(root);
    ASSERT_FALSE(next->mark_localstorageready());
    if (c.accountDeleted)
        next->mark_cloudaccountdeleted();
    else
        next->mark_cloudnewlyloggedin();
    EXPECT_TRUE(next->mark_localstorageready());
    EXPECT_EQ(next->mark_idsBySource(1).size(), static_cast<std::size_t>(c.syncedAfter));
    EXPECT_EQ(next->mark_idsBySource(0).size(), static_cast<std::size_t>(c.localAfter));
    // The dates of the old account are gone: the next fetch starts afresh.
    EXPECT_EQ(next->mark_cloudsyncstart(), "");
    EXPECT_TRUE(next->mark_shouldsync());
}

TEST(BridgeCloudStoreOpening, TheDeveloperDoorOpensTheStoreWithoutFrames) {
    const std::string root = bridgetest::scratch("cloudstore-open");
    const auto engineAt = [&root] {
        auto bridge = std::make_unique<MainController_Bridge>();
        bridge->init_path_names(root + "/support", root + "/documents", root + "/caches");
        for (const auto& dir : bridge->paths_to_init())
            std::filesystem::create_directories(dir);
        return bridge;
    };
    std::string id;
    {
        auto first = engineAt();
        ASSERT_FALSE(first->mark_localstorageready());
        DeveloperBridge developer(*first);
        developer.openMarksStore();
        ASSERT_TRUE(first->mark_localstorageready());
        id = first->mark_createmark(8, 47.2, 9.6, "Local");
        ASSERT_FALSE(id.empty());
        first->mark_save(id, 8, 1, 47.2, 9.6, "favorite", "red", "Local", "", 0);
        // Opening an open store again loses nothing.
        developer.openMarksStore();
        EXPECT_TRUE(first->mark_exists(id));
    }
    // The mark went to the store on disk: the next engine finds it there.
    auto next = engineAt();
    DeveloperBridge(*next).openMarksStore();
    EXPECT_TRUE(next->mark_exists(id));
    EXPECT_EQ(next->mark_idsBySource(0), std::vector<std::string>{id});
}

INSTANTIATE_TEST_SUITE_P(
    LoginAndDeletion, BridgeCloudStore,
    ::testing::Values(Case{"login", false, 0, 1},      // the old account's mark is dropped
                      Case{"deletion", true, 0, 2}),   // both stay, as local marks
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
