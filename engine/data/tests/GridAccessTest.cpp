// The read/write guard of a terrain grid: readers share, a writer waits for
// the readers that hold the grid, and once a writer waits new readers stand
// back (a tried read fails, a waiting read comes after the writer).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "data/GridAccess.h"
#include "data/RectDataSet.h"
#include "data/RectDemData.h"
#include "testsupport/WaitUntil.h"

namespace {

using namespace std::chrono_literals;

/// Waits until the other thread has set the flag.
bool eventually(const std::atomic<bool>& flag) {
    return waitUntil([&] { return flag.load(); });
}

TEST(GridAccessTest, ReadersShareAndAWriterWaitsForThem) {
    GridAccess access;
    GridReadGuard first(access);
    GridReadGuard second(access, std::try_to_lock);
    EXPECT_TRUE(second.owns_lock());
    std::atomic<bool> writing{false};
    std::thread writer([&] {
        GridWriteGuard write(access);
        writing = true;
    });
    // Once the writer waits, a new tried read stands back instead of
    // holding it off; the two readers still hold the grid.
    ASSERT_TRUE(waitUntil([&] { return !GridReadGuard(access, std::try_to_lock).owns_lock(); }));
    EXPECT_FALSE(writing);
    first.unlock();
    EXPECT_FALSE(writing);  // the second reader still holds it
    second.unlock();
    EXPECT_TRUE(eventually(writing));
    writer.join();
    EXPECT_TRUE(GridReadGuard(access, std::try_to_lock).owns_lock());
}

TEST(GridAccessTest, ReadersWaitWhileAWriteRuns) {
    RectDemData grid(11, RectDemData::cellSizeOf(11));
    GridWriteGuard write = grid.writeGuard();
    EXPECT_FALSE(grid.tryReadGuard().owns_lock());
    std::atomic<bool> read{false};
    int seen = 0;
    std::thread reader([&] {
        const GridReadGuard reading = grid.readGuard();
        seen = grid.samples[7];
        read = true;
    });
    // The reader has reached the grid and waits there.
    EXPECT_TRUE(waitUntil([&] { return grid.waitingReaders() == 1; }));
    EXPECT_FALSE(read);
    grid.samples[7] = 5000;
    grid.setLoaded(true);
    write.unlock();
    EXPECT_TRUE(eventually(read));
    reader.join();
    EXPECT_EQ(seen, 5000);  // the reader saw the whole write
    EXPECT_TRUE(grid.isLoaded());
}

TEST(GridAccessTest, ManyReadersAndWritersNeverOverlap) {
    GridAccess access;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if (t < 2) {
                    GridWriteGuard write(access);
                    overlap = overlap || ++writers > 1 || readers > 0;
                    --writers;
                } else if (t % 2 == 0) {
                    GridReadGuard read(access);
                    overlap = overlap || (++readers, writers > 0);
                    --readers;
                } else if (GridReadGuard read(access, std::try_to_lock); read.owns_lock()) {
                    overlap = overlap || (++readers, writers > 0);
                    --readers;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlap);
}

}  // namespace

/// A reader holding one grid sees the tables and the location that belong to
/// its samples: a new location waits until it lets go.
TEST(GridAccessTest, NewLocationWaitsForTheReadersOfTheGrids) {
    RectDataSet set;
    set.setLocation(LatLng(47.0, 9.5));
    const float scale = set.tables().scale[1250];
    std::atomic<bool> moved{false};
    std::thread loader;
    {
        const GridReadGuard reading = set.dems[2]->readGuard();
        loader = std::thread([&] {
            set.setLocation(LatLng(10.0, 9.5));
            moved = true;
        });
        // The move waits for this reader: once it does, a tried read of
        // the grid stands back for it.
        EXPECT_TRUE(waitUntil([&] { return !set.dems[2]->tryReadGuard().owns_lock(); }));
        EXPECT_FALSE(moved);
        EXPECT_EQ(set.location.latitude, 47.0);
        EXPECT_EQ(set.tables().scale[1250], scale);
    }
    loader.join();
    EXPECT_TRUE(moved);
    EXPECT_EQ(set.location.latitude, 10.0);
    EXPECT_NE(set.tables().scale[1250], scale);
    // Nothing is left held: every grid can be tried again.
    EXPECT_FALSE(set.tryReadDems().empty());
}
