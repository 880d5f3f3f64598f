// The built-in area lists of the demo locations and the legacy job's queue;
// the downloads themselves run against a real server in the cloud tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "data/DemoLocationAreas.h"
#include "data/LegacyTileDownloadJob.h"
#include "data/LegacyTileFiles.h"
#include "testsupport/LogCapture.h"

namespace {

// The kind decides only the extension; the digits come from the cell, column before row, so row
// 139 in column 253 gives 253139.met.
std::string nameOf(TileInfo::Type kind, const AreaTile& cell) {
    return legacyTileFileName(kind, LegacyTileInfo::baseName(cell));
}

TEST(DemoLocationAreas, ListsOfEveryLocation) {
    // Location 6 has 124 cells because it joins locations 0 and 1, 64 + 60. The numbers 8 and -1
    // lie outside the known locations and must give an empty list, not an exception.
    const struct {
        int location;
        std::size_t count;
    } cases[] = {{0, 64}, {1, 60},  {2, 30}, {3, 8}, {4, 55},
                 {5, 19}, {6, 124}, {7, 94}, {8, 0}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(demoLocationAreas(c.location).size(), c.count) << c.location;
    }
    // Column by column, rows ascending within a column.
    const auto uetliberg = demoLocationAreas(0);
    EXPECT_EQ(uetliberg.front(), (AreaTile{92, 129}));
    EXPECT_EQ(uetliberg.back(), (AreaTile{96, 138}));
    // Columns are compared first and rows only within the same column. Equal neighbours would pass
    // here, so this checks the order and not that the cells are distinct.
    EXPECT_TRUE(std::is_sorted(uetliberg.begin(), uetliberg.end(), [](auto& a, auto& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    }));
    // The combined locations keep cells of both lists twice.
    auto both = demoLocationAreas(0);
    const auto blanc = demoLocationAreas(1);
    both.insert(both.end(), blanc.begin(), blanc.end());
    EXPECT_EQ(demoLocationAreas(6), both);
    // A set drops repeats, so fewer entries than the 124 cells shows that the two areas overlap
    // and that joining them does not merge the shared cells.
    std::set<std::pair<int, int>> unique;
    for (const auto& cell : both) {
        unique.emplace(cell.row, cell.column);
    }
    EXPECT_LT(unique.size(), both.size());
    const auto island = demoLocationAreas(2);
    EXPECT_EQ(island.front(), (AreaTile{79, 108}));
    EXPECT_EQ(island.back(), (AreaTile{83, 122}));
    EXPECT_EQ(demoLocationAreas(3).back(), (AreaTile{165, 180}));
    EXPECT_EQ(demoLocationAreas(4).back(), (AreaTile{101, 45}));
}

TEST(DemoLocationAreas, FidjiStraddlesTheDateLine) {
    std::set<std::string> names;
    // Columns wrap at 256 in the names, so cells east of the date line start again at 000.
    // Nineteen distinct names for nineteen cells show that the wrap never folds two cells into one
    // file.
    for (const auto& cell : demoLocationAreas(5)) {
        names.insert(nameOf(TileInfo::Met, cell));
    }
    EXPECT_TRUE(names.contains("253140.met"));
    EXPECT_TRUE(names.contains("000139.met"));
    EXPECT_TRUE(names.contains("255141.met"));
    EXPECT_TRUE(names.contains("002137.met"));
    EXPECT_EQ(names.size(), 19u);
}

TEST(LegacyTileDownloadJob, QueuesMarkersThenMissingCellsAsWholeFiles) {
    const std::string app = datatest::scratchDir("legacy-job");
    AppPaths::set(app, app, app);
    const auto cells = demoLocationAreas(5);
    // Met is given first and Dem has no cells, yet the queue starts with Dem's marker: the order
    // follows the kinds, and an empty list still fetches its marker. The null arguments suffice
    // because no transfer runs here.
    LegacyTileDownloadJob job(nullptr, nullptr, {{TileInfo::Met, cells}, {TileInfo::Dem, {}}},
                              false);
    EXPECT_TRUE(job.running);
    EXPECT_EQ(job.purpose, DownloadJob::Download);
    EXPECT_EQ(job.name(), "legacy download");
    EXPECT_EQ(job.statusText(true), "");
    std::vector<std::string> urls;
    // Popping empties the queue but does not close a task. A popped task stays open until it is
    // answered or the job is cancelled, which the open count below relies on.
    while (job.hasTasks()) {
        const auto task = job.popTask();
        const auto* legacy = dynamic_cast<const LegacyTileDownloadTask*>(task.get());
        ASSERT_NE(legacy, nullptr);
        EXPECT_EQ(task->rangeText(), "");
        EXPECT_EQ(task->length(), 0u);
        EXPECT_EQ(task->debugText(true), task->urlPath());
        // The server prefixes are 22 and 20 characters long, so substr leaves the bare file name.
        // The local folder differs from the server's, but the name stays the same.
        EXPECT_EQ(legacy->localPath().substr(app.size()),
                  task->urlPath().starts_with("/app/earth/xdem/v10/4/")
                      ? "/tiles/dem/4/" + task->urlPath().substr(22)
                      : "/tiles/met/" + task->urlPath().substr(20));
        urls.push_back(task->urlPath());
    }
    // Kinds ascending: Dem (its marker only), then Met.
    ASSERT_EQ(urls.size(), 2 + cells.size());
    EXPECT_EQ(urls[0], "/app/earth/xdem/v10/4/map.png");
    EXPECT_EQ(urls[1], "/app/earth/meta/v10/map.png");
    EXPECT_EQ(urls[2], "/app/earth/meta/v10/000139.met");
    // Both folders exist before any file has arrived, so a finished download has somewhere to be
    // written.
    EXPECT_TRUE(FileManager::exists(app + "/tiles/met/"));
    EXPECT_TRUE(FileManager::exists(app + "/tiles/dem/4/"));

    const LogCapture log;
    const uint8_t byte = 1;
    // No task has the id -5. Such an answer is logged and otherwise ignored: all 21 tasks, two
    // markers and 19 cells, stay open until cancel drops them.
    job.taskSucceeded(-5, ByteView{&byte, 1}, 200);
    EXPECT_TRUE(log.contains("[E] downloadcontroller: cannot find -5."));
    EXPECT_EQ(job.openTaskCount(), urls.size());
    job.cancel();
    EXPECT_FALSE(job.running);
    EXPECT_EQ(job.openTaskCount(), 0u);
}

TEST(LegacyTileDownloadJob, KindsWithoutLegacyFolderAreRefused) {
    const std::string app = datatest::scratchDir("legacy-job-ovt");
    AppPaths::set(app, app, app);
    // The constructor itself throws, so a kind without a legacy folder never gets as far as a
    // queue.
    EXPECT_THROW(
        LegacyTileDownloadJob(nullptr, nullptr, {{TileInfo::Ovt, {AreaTile{1, 2}}}}, false),
        LibraryException);
}

}  // namespace
