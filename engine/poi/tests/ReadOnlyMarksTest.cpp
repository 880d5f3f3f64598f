#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PoiTestSupport.h"
#include "core/AppPaths.h"
#include "core/LocalPlaneTables.h"
#include "core/ReadOnlyStores.h"
#include "core/tests/ReadOnlyFolder.h"
#include "poi/CloudManagerApp.h"
#include "poi/LocalStorage.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "poi/POIMarkManager.h"
#include "testsupport/Skip.h"

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A documents folder whose marks file holds one mark, made by the store
/// itself (write-ahead-log mode), then sealed read-only. False when the
/// seal does not bind this user.
bool sealedMarks(ReadOnlyFolder& folder) {
    std::filesystem::create_directories(folder.path() + "/docs/userdata");
    AppPaths::set(folder.path(), folder.path() + "/docs", folder.path() + "/cache");
    {
        LocalStorage storage;
        EXPECT_TRUE(storage.open());
        EXPECT_TRUE(storage.marksStorage()->createMark(
            POIMark("new#kept000001", -1, LatLng(27.97, 86.78), POIMarkGroup::Star, "green",
                    "Kept Ridge", "", 0),
            0));
    }
    ReadOnlyStores::reset();
    return folder.seal();
}

}  // namespace

TEST(ReadOnlyMarks, AreListedAndEveryChangeIsRefusedAndTold) {
    ReadOnlyFolder folder("marks-readonly");
    if (!sealedMarks(folder))
        ORVANTA_SKIP_MACHINE() << "file permissions do not bind root (its _unprivileged test runs it as nobody)";
    const std::string path = LocalStorage::databaseFileName();
    const std::string before = bytesOf(path);

    CloudManagerApp cloud;
    cloud.initLocalStorage();
    ASSERT_TRUE(cloud.isLocalStorageReady());
    EXPECT_TRUE(cloud.localStorage().isReadOnly());
    POIMarkManager& manager = cloud.markManager();
    ASSERT_TRUE(manager.exists("new#kept000001"));
    EXPECT_EQ(manager.findById("new#kept000001")->name(), "Kept Ridge");
    EXPECT_TRUE(ReadOnlyStores::takeOpenedNotice());
    EXPECT_FALSE(ReadOnlyStores::takeRefusedWrite());

    // A new mark at the viewpoint, and a rename of the kept one: neither is
    // reported as saved, and the person is told each time.
    auto point = createMarkPoi(-1, LatLng(27.96, 86.68), "", latLngToMeters(LatLng(27.96, 86.68)));
    manager.createMarkForPoi(point);
    point->mark()->setActive(true);
    EXPECT_FALSE(manager.saveMark(point->mark()));
    EXPECT_TRUE(ReadOnlyStores::takeRefusedWrite());
    auto kept = manager.findById("new#kept000001");
    kept->setEditedName("Renamed");
    EXPECT_FALSE(manager.saveMark(kept));
    EXPECT_TRUE(ReadOnlyStores::takeRefusedWrite());
    EXPECT_FALSE(cloud.localStorage().setLastLocalSync("2026-12-16T10:00:00Z"));

    // The file is as it was, and nothing was made beside it.
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    ReadOnlyStores::reset();
}

TEST(ReadOnlyMarks, ARefusedChangeLeavesTheHeldMarkAsStored) {
    ReadOnlyFolder folder("marks-readonly-refused");
    if (!sealedMarks(folder))
        ORVANTA_SKIP_MACHINE() << "file permissions do not bind root (its _unprivileged test runs it as nobody)";
    CloudManagerApp cloud;
    cloud.initLocalStorage();
    ASSERT_TRUE(cloud.isLocalStorageReady());
    POIMarkManager& manager = cloud.markManager();
    const std::string id = "new#kept000001";
    ASSERT_TRUE(manager.exists(id));

    // A delete (inactive, as the lists store it) and a rename, each refused:
    // the mark keeps what the file holds, active, named and where it was.
    struct Change {
        bool active;
        std::string editedName;
        int32_t offset;
    };
    for (const Change& change : {Change{false, "", 0}, Change{true, "Renamed", 30}}) {
        manager.saveFields(id, -1, change.active, LatLng(27.5, 86.5), "home", "blue", "Other",
                           change.editedName, change.offset);
        EXPECT_TRUE(ReadOnlyStores::takeRefusedWrite());
        EXPECT_TRUE(manager.isActive(id));
        EXPECT_EQ(manager.name(id), "Kept Ridge");
        EXPECT_EQ(manager.editedName(id), "");
        EXPECT_EQ(manager.elevationOffset(id), 0);
        EXPECT_EQ(manager.colorName(id), "green");
        EXPECT_NEAR(manager.latLng(id).latitude, 27.97, 1e-9);
        // The lists search the file: the mark is still found, under its name.
        const auto ids = manager.searchByGroup(static_cast<int32_t>(POIMarkGroup::Star), "Kept", true);
        EXPECT_EQ(ids, std::vector<std::string>{id});
    }
    ReadOnlyStores::reset();
}

TEST(ReadOnlyMarks, AMissingFileInAReadOnlyFolderIsToldToo) {
    ReadOnlyFolder folder("marks-readonly-none");
    std::filesystem::create_directories(folder.path() + "/docs/userdata");
    AppPaths::set(folder.path(), folder.path() + "/docs", folder.path() + "/cache");
    ReadOnlyStores::reset();
    if (!folder.seal())
        ORVANTA_SKIP_MACHINE() << "file permissions do not bind root (its _unprivileged test runs it as nobody)";
    LocalStorage storage;
    EXPECT_FALSE(storage.open());
    EXPECT_TRUE(ReadOnlyStores::takeOpenedNotice());
    EXPECT_FALSE(std::filesystem::exists(LocalStorage::databaseFileName()));
    ReadOnlyStores::reset();
}
