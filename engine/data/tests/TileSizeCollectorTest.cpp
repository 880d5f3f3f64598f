// The size collector over archives built in memory: runs, skipped phases,
// directories kept across collections, leaves that span few ids, shared
// data, refused and garbled answers, failures and late answers. The
// end-to-end run against a real server is in the cloud tests.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/MercatorTileSizeCollectorJob.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"
#include "testsupport/LogCapture.h"
#include "tilekit/OVTilesWriter.h"

namespace {

struct Sizes : DownloadJob::Callback {
    std::vector<uint64_t> reported;
    void onDownloadQuestion(uint64_t) override { ADD_FAILURE() << "no question expected"; }
    void onDownloadProgress(uint64_t, uint64_t, float) override {
        ADD_FAILURE() << "no progress expected";
    }
    void onDownloadFinished(int, int, std::shared_ptr<ViewPoint>) override {
        ADD_FAILURE() << "no finish expected";
    }
    void onDownloadMessage(const std::string&, bool) override {
        ADD_FAILURE() << "no message expected";
    }
    void onDownloadSizeCollected(uint64_t bytes) override { reported.push_back(bytes); }
    void onDownloadSizeUnknown(const std::string& reason) override { unknown.push_back(reason); }
    std::vector<std::string> unknown;
};

using Archive = std::map<uint64_t, tilekit::ArchiveTile>;
using TileSets = MercatorTileSetsByKind;

tilekit::ArchiveTile tileOf(std::size_t length, uint8_t fill) {
    return tilekit::ArchiveTile{std::vector<uint8_t>(length, fill), 1};
}

MercatorTile tileAt(const MercatorTile& archive, uint64_t localId) {
    const TileZxy zxy = zxyFromTileId(globalTileIdOf(archive, localId));
    return MercatorTile(zxy.z, static_cast<int32_t>(zxy.x), static_cast<int32_t>(zxy.y));
}

/// What the collector must report for the wanted local ids of an archive:
/// each listed tile's length, data equal to the listed tile before counted
/// once (the archive stores equal contents once).
uint64_t expectedBytes(const Archive& archive, const std::vector<uint64_t>& ids) {
    uint64_t bytes = 0;
    const std::vector<uint8_t>* last = nullptr;
    for (const uint64_t id : ids) {
        const auto it = archive.find(id);
        if (it == archive.end()) {
            continue;
        }
        if (last == nullptr || *last != it->second.data) {
            bytes += it->second.data.size();
        }
        last = &it->second.data;
    }
    return bytes;
}

class TileSizeCollectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir =
            datatest::scratchDir(std::string("sizes-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        AppPaths::set(dir, dir, dir);
        createLocalTilesIfMissing(TileInfo::Dem);
        createLocalTilesIfMissing(TileInfo::Met);
        manager_ = std::make_shared<MercatorTileManagerOfflineApp>();
        job_ = std::make_unique<MercatorTileSizeCollectorJob>(nullptr, manager_, &sizes_, false);
    }

    void serve(TileInfo::Type kind, const MercatorTile& archive, const Archive& tiles,
               std::size_t leafSize = 4096) {
        tilekit::OVTilesOptions options;
        options.leafSize = leafSize;
        options.archiveVersion = 11;
        files_[MercatorTileInfo::serverPath(kind) + MercatorTileInfo::archiveName(archive)] =
            tilekit::writeOVTiles(tiles, options);
    }

    /// Answers every queued request in batches of four, the last popped
    /// first, as a server with several transfers open would.
    int answerAll() {
        int answered = 0;
        while (job_->hasTasks()) {
            std::vector<std::shared_ptr<DownloadTask>> batch;
            while (batch.size() < 4 && job_->hasTasks()) {
                batch.push_back(job_->popTask());
            }
            std::reverse(batch.begin(), batch.end());
            for (const auto& task : batch) {
                answer(*task);
                ++answered;
            }
        }
        return answered;
    }

    /// The requested range, cut at the end of the file as a server does.
    void answer(const DownloadTask& task, int status = 206) {
        const auto& file = files_.at(task.urlPath());
        ASSERT_LT(task.offset(), file.size()) << task.debugText(false);
        const uint64_t length = std::min<uint64_t>(task.length(), file.size() - task.offset());
        job_->taskSucceeded(task.id, ByteView{file.data() + task.offset(), length}, status);
    }

    void store(TileInfo::Type kind, const MercatorTile& tile) {
        const uint8_t blob[32] = {0, 11, 0, 1};
        manager_->localTilesWriter(kind)->add(tile, TileVersion{11, 1}, blob, sizeof blob);
    }

    Sizes sizes_;
    std::shared_ptr<MercatorTileManagerOfflineApp> manager_;
    std::unique_ptr<MercatorTileSizeCollectorJob> job_;
    std::map<std::string, std::vector<uint8_t>> files_;
};

const MercatorTile kArchive(6, 33, 22);
const MercatorTile kLow(0, 0, 0);

TEST_F(TileSizeCollectorTest, IdsFormRunsOfConsecutiveIds) {
    Archive tiles;
    for (uint64_t id = 0; id < 30; ++id) {
        tiles[id] = tileOf(100 + id, static_cast<uint8_t>(id));
    }
    serve(TileInfo::Dem, kLow, tiles);
    TileSets wanted;
    for (const uint64_t id : {5, 6, 7, 9}) {
        wanted[TileInfo::Dem].insert(tileAt(kLow, id));
    }
    EXPECT_TRUE(job_->collect(wanted));
    EXPECT_TRUE(job_->running);
    EXPECT_EQ(job_->statusText(false), "Dem sections: 2, total: 4\n");
    EXPECT_EQ(job_->statusText(true), "Dem sections: 2, total: 4 -> 0,0,0 (2)\n");
    const auto& runs = job_->runs().at(TileInfo::Dem).at(kLow);
    EXPECT_EQ(runs, (std::vector<TileArchiveJob::Run>{{5, 3}, {9, 1}}));
    EXPECT_EQ(job_->name(), "mercator size collector");
    EXPECT_EQ(job_->purpose, DownloadJob::CollectSizes);

    answerAll();
    ASSERT_EQ(sizes_.reported.size(), 1u);
    EXPECT_EQ(sizes_.reported[0], expectedBytes(tiles, {5, 6, 7, 9}));
    EXPECT_FALSE(job_->running);
}

TEST_F(TileSizeCollectorTest, StoredTilesCountNothingAndNothingToFetchReportsAtOnce) {
    TileSets wanted;
    for (const uint64_t id : {1, 2, 3}) {
        wanted[TileInfo::Dem].insert(tileAt(kArchive, id));
        store(TileInfo::Dem, tileAt(kArchive, id));
    }
    EXPECT_FALSE(job_->collect(wanted));
    EXPECT_FALSE(job_->hasTasks());
    EXPECT_FALSE(job_->running);
    EXPECT_EQ(sizes_.reported, std::vector<uint64_t>{0});
    EXPECT_EQ(job_->statusText(false), "");
}

// Leaves of the real archives list a few thousand entries, but a leaf may
// span fewer ids than that; every leaf a run touches is fetched, so the
// total is exact for runs of thousands of tiles over short leaves.
TEST_F(TileSizeCollectorTest, LongRunsOverShortLeavesAndSharedData) {
    Archive tiles;
    std::vector<uint64_t> ids;
    const uint64_t first = tileIdFromZxy(6, 0, 0);  // local zoom 6: ids 1365 ...
    for (uint64_t id = first; id < first + 3000; ++id) {
        if (id % 7 == 3) {
            continue;  // the archive lacks these
        }
        // Stretches of equal tiles, and one content that comes back later.
        const auto fill = static_cast<uint8_t>(id % 50 < 10 ? 0 : id % 13);
        tiles[id] = tileOf(200 + fill, fill);
    }
    serve(TileInfo::Dem, kArchive, tiles, 16);
    TileSets wanted;
    for (uint64_t id = first; id < first + 3000; id += (id % 500 == 0 ? 2 : 1)) {
        wanted[TileInfo::Dem].insert(tileAt(kArchive, id));
        ids.push_back(id);
    }
    EXPECT_TRUE(job_->collect(wanted));
    // The header and more leaves than samples every 2048 ids would find.
    EXPECT_GE(answerAll(), 1 + 5);
    ASSERT_EQ(sizes_.reported.size(), 1u);
    EXPECT_EQ(sizes_.reported[0], expectedBytes(tiles, ids));
    EXPECT_GT(sizes_.reported[0], 0u);
}

TEST_F(TileSizeCollectorTest, MissingTileBeforeTheFirstDataStillCountsIt) {
    // Local ids 1..4 are absent; 5 holds the archive's first bytes (offset 0).
    Archive tiles{{5, tileOf(300, 1)}, {6, tileOf(40, 2)}};
    serve(TileInfo::Dem, kArchive, tiles);
    TileSets wanted;
    for (const uint64_t id : {2, 5, 6}) {
        wanted[TileInfo::Dem].insert(tileAt(kArchive, id));
    }
    job_->collect(wanted);
    answerAll();
    EXPECT_EQ(sizes_.reported, std::vector<uint64_t>{340});
}

TEST_F(TileSizeCollectorTest, LaterCollectionsReuseTheDirectories) {
    Archive tiles;
    for (uint64_t id = 0; id < 400; ++id) {
        tiles[id] = tileOf(50 + id % 17, static_cast<uint8_t>(id));
    }
    serve(TileInfo::Dem, kArchive, tiles, 16);
    TileSets wanted;
    for (uint64_t id = 10; id < 400; id += 3) {
        wanted[TileInfo::Dem].insert(tileAt(kArchive, id));
    }
    EXPECT_TRUE(job_->collect(wanted));
    const int first = answerAll();
    EXPECT_GE(first, 3);  // the header and at least two leaves
    EXPECT_EQ(job_->cachedArchiveCount(), 1u);

    // The same tiles and a subset of them: answered from the cache within
    // collect.
    EXPECT_FALSE(job_->collect(wanted));
    TileSets fewer;
    fewer[TileInfo::Dem] = {tileAt(kArchive, 10), tileAt(kArchive, 13)};
    EXPECT_FALSE(job_->collect(fewer));
    ASSERT_EQ(sizes_.reported.size(), 3u);
    EXPECT_EQ(sizes_.reported[1], sizes_.reported[0]);
    EXPECT_EQ(sizes_.reported[2], tiles.at(10).data.size() + tiles.at(13).data.size());

    // Once stored, a tile no longer counts.
    store(TileInfo::Dem, tileAt(kArchive, 10));
    EXPECT_FALSE(job_->collect(fewer));
    EXPECT_EQ(sizes_.reported.back(), tiles.at(13).data.size());
}

TEST_F(TileSizeCollectorTest, RefusedAndGarbledAnswersCountNothingButTheTotalComes) {
    const LogCapture log;
    Archive tiles{{1, tileOf(100, 1)}, {2, tileOf(200, 2)}};
    const MercatorTile other(6, 34, 22);
    const MercatorTile third(6, 35, 22);
    serve(TileInfo::Dem, kArchive, tiles);
    serve(TileInfo::Dem, other, tiles);
    serve(TileInfo::Met, kArchive, tiles);
    files_[MercatorTileInfo::serverPath(TileInfo::Dem) + MercatorTileInfo::archiveName(third)] =
        std::vector<uint8_t>(256, 0x5a);  // not an archive
    TileSets wanted;
    for (const auto& archive : {kArchive, other, third}) {
        wanted[TileInfo::Dem].insert(tileAt(archive, 1));
        wanted[TileInfo::Dem].insert(tileAt(archive, 2));
    }
    wanted[TileInfo::Met] = {tileAt(kArchive, 2)};
    EXPECT_TRUE(job_->collect(wanted));
    // Headers: one refused with an error page, one garbled, two good.
    while (job_->hasTasks()) {
        const auto task = job_->popTask();
        const auto* t = dynamic_cast<const MercatorTileDownloadTask*>(task.get());
        ASSERT_NE(t, nullptr);
        if (t->type == MercatorTileDownloadTask::PMTilesHeader && t->archive == other) {
            answer(*task, 404);
        } else if (t->type == MercatorTileDownloadTask::PMTilesLeaves && t->kind == TileInfo::Met) {
            answer(*task, 302);
        } else {
            answer(*task);
        }
    }
    // What was refused once counted as nothing (300 bytes, the good Dem
    // archive only): the size is unknown, and why.
    EXPECT_TRUE(sizes_.reported.empty());
    ASSERT_EQ(sizes_.unknown.size(), 1u);
    EXPECT_EQ(sizes_.unknown[0], "404 /app/earth/xdem/v11/6_34_22.ovtiles (+1)");
    EXPECT_TRUE(log.contains("unreadable header"));
    EXPECT_FALSE(job_->running);

    // The refused directories are asked for again by the next collection.
    EXPECT_TRUE(job_->collect(wanted));
    EXPECT_EQ(answerAll(), 4);  // two headers, the Met leaf, the leaf behind the 404
    ASSERT_EQ(sizes_.reported.size(), 1u);
    EXPECT_EQ(sizes_.reported.back(), 300u + 300u + 200u);
}

TEST_F(TileSizeCollectorTest, FailedTransferEndsTheCollectionAndLateAnswersChangeNothing) {
    const LogCapture log;
    Archive tiles{{1, tileOf(100, 1)}, {2, tileOf(200, 2)}};
    const MercatorTile other(6, 34, 22);
    serve(TileInfo::Dem, kArchive, tiles);
    serve(TileInfo::Dem, other, tiles);
    TileSets wanted;
    wanted[TileInfo::Dem] = {tileAt(kArchive, 1), tileAt(other, 2)};
    EXPECT_TRUE(job_->collect(wanted));
    const auto a = job_->popTask();
    const auto b = job_->popTask();
    job_->taskFailed(a->id, TransferError{CURLE_RECV_ERROR, 0, "connection reset"});
    EXPECT_FALSE(job_->running);
    EXPECT_FALSE(job_->hasTasks());
    answer(*b);
    EXPECT_TRUE(sizes_.reported.empty());
    EXPECT_TRUE(log.contains("downloadcontroller: cannot find " + std::to_string(b->id) + "."));

    // A new collection while the previous one still has requests out: the
    // old answers are ignored, the new collection completes on its own.
    EXPECT_TRUE(job_->collect(wanted));
    const auto stale = job_->popTask();
    EXPECT_TRUE(job_->collect(wanted));
    answer(*stale);
    EXPECT_TRUE(sizes_.reported.empty());
    job_->taskFailed(stale->id, TransferError{.text = "late failure"});
    EXPECT_TRUE(job_->running);  // a stale failure does not stop the new one
    answerAll();
    EXPECT_EQ(sizes_.reported, std::vector<uint64_t>{300});
}

TEST_F(TileSizeCollectorTest, KindWithoutContainerIsLeftOut) {
    const LogCapture log;
    Archive tiles{{1, tileOf(300, 1)}};
    serve(TileInfo::Dem, kArchive, tiles);
    TileSets wanted;
    wanted[TileInfo::Dem] = {tileAt(kArchive, 1)};
    wanted[TileInfo::Ovt] = {tileAt(kArchive, 1)};  // no Ovt container here
    job_->collect(wanted);
    answerAll();
    EXPECT_EQ(sizes_.reported, std::vector<uint64_t>{300});
    EXPECT_TRUE(log.contains("downloadcontroller: error accesing localtiles"));
}

}  // namespace
