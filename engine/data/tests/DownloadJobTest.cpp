// Download protocol pieces that need no server: task texts and ids, the
// response check, runs, and the planning of tile requests over a directory.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "core/Exceptions.h"
#include "data/DownloadFailure.h"
#include "data/DownloadJob.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileDownloadTask.h"
#include "data/OVTilesReader.h"

namespace {

constexpr uint64_t MiB = 1048576;

/// A reader whose one leaf directory is given directly.
class DirectoryReader final : public OVTilesReader {
public:
    explicit DirectoryReader(std::vector<TileEntry> leaf) : OVTilesReader(nullptr) {
        header_.tileDataOffset = 1000;
        header_.tileDataLength = 1ull << 40;
        root_ = {TileEntry{0, 0, 10, 0, 0}};
        leaves_[0] = std::move(leaf);
    }
};

class NoJob final : public DownloadJob {
public:
    NoJob() : DownloadJob(nullptr, nullptr, false) {}
    bool hasTasks() const override { return false; }
    std::shared_ptr<DownloadTask> peekTask() const override { return nullptr; }
    std::shared_ptr<DownloadTask> popTask() override { return nullptr; }
    void clearTasks() override {}
    void start() override {}
    void taskSucceeded(int, ByteView, int) override {}
    std::string name() const override { return "none"; }
};

const MercatorTile kLowArchive(0, 0, 0);

std::vector<std::shared_ptr<MercatorTileDownloadTask>> plan(
    const std::vector<TileEntry>& leaf, const std::vector<MercatorTileDownloadJob::Run>& runs) {
    DirectoryReader reader(leaf);
    return MercatorTileDownloadJob::planTileRequests(TileInfo::Dem, kLowArchive, reader, runs);
}

}  // namespace

TEST(DownloadTask, TextsAndProcessWideIds) {
    MercatorTileDownloadTask header(MercatorTileDownloadTask::PMTilesHeader, TileInfo::Amenity,
                                    MercatorTile(6, 33, 22), 0, 256);
    EXPECT_EQ(header.urlPath(), "/app/earth/amenity/v11/6_33_22.ovtiles");
    EXPECT_EQ(header.rangeText(), "0-255");
    EXPECT_EQ(header.length(), 256u);
    EXPECT_EQ(header.lastByte(), 255u);
    EXPECT_EQ(header.description(), "A6x33y22s0l256t" + std::to_string(header.id));
    MercatorTileDownloadTask other(MercatorTileDownloadTask::PMTilesHeader, TileInfo::Dem,
                                   MercatorTile(6, 5, 9), 0, 256);
    EXPECT_EQ(other.id, header.id + 1);
    EXPECT_EQ(other.urlPath(), "/app/earth/xdem/v11/6_05_09.ovtiles");
    EXPECT_EQ(other.debugText(true), other.debugText(false));
}

TEST(DownloadJob, ResponseCheckAcceptsOnlyCompleteSuccessfulAnswers) {
    NoJob job;
    MercatorTileDownloadTask task(MercatorTileDownloadTask::PMTilesHeader, TileInfo::Dem,
                                  MercatorTile(6, 33, 22), 0, 256);
    std::vector<uint8_t> bytes(256);
    const struct {
        int status;
        uint64_t length;
        bool accepted;
    } cases[] = {
        {206, 256, true},  {200, 256, true},  {206, 255, false}, {200, 257, false},
        {400, 256, false}, {302, 256, false}, {204, 256, false}, {404, 256, false},
        {401, 256, false}, {500, 256, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(job.checkResponse(task, ByteView{bytes.data(), c.length}, c.status), c.accepted)
            << c.status << " " << c.length;
    }
}

TEST(MercatorTileDownloadJob, Runs) {
    using Run = MercatorTileDownloadJob::Run;
    EXPECT_EQ(MercatorTileDownloadJob::makeRuns({10, 6, 5, 7}),
              (std::vector<Run>{{5, 3}, {10, 1}}));
    EXPECT_EQ(MercatorTileDownloadJob::makeRuns({1, 2, 3, 4}), (std::vector<Run>{{1, 4}}));
    EXPECT_TRUE(MercatorTileDownloadJob::makeRuns({}).empty());
}

TEST(MercatorTileDownloadJob, SharedEntryFetchedOnce) {
    // Ids 1..3 share one entry of 100 bytes.
    const auto tasks = plan({TileEntry{1, 0, 100, 3, 0}}, {{1, 3}});
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->length(), 100u);
    EXPECT_EQ(tasks[0]->rangeText(), "1000-1099");
    ASSERT_EQ(tasks[0]->parts().size(), 3u);
    for (const auto& part : tasks[0]->parts()) {
        EXPECT_EQ(part.offset, 0u);
        EXPECT_EQ(part.length, 100u);
    }
}

TEST(MercatorTileDownloadJob, RequestsSplitAfterTheLimitBetweenEntries) {
    std::vector<TileEntry> leaf;
    for (uint64_t i = 0; i < 5; ++i) {
        leaf.push_back(TileEntry{1 + i, i * MiB, static_cast<uint32_t>(MiB), 1, 0});
    }
    const auto tasks = plan(leaf, {{1, 5}});
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->length(), 3 * MiB);
    EXPECT_EQ(tasks[1]->offset(), tasks[0]->offset() + 3 * MiB);
    EXPECT_EQ(tasks[1]->length(), 2 * MiB);
    EXPECT_EQ(tasks[1]->parts().front().offset, 0u);
}

TEST(MercatorTileDownloadJob, TileSharingBytesAtTheLimitStaysWithThem) {
    // Id 2 takes the request beyond 2 MiB; id 3 shares id 2's bytes (run of
    // 2) and id 4 follows. Id 3 must read id 2's bytes, not id 4's.
    const uint32_t big = static_cast<uint32_t>(3 * MiB / 2);
    const std::vector<TileEntry> leaf = {TileEntry{1, 0, big, 1, 0},
                                         TileEntry{2, big, static_cast<uint32_t>(MiB), 2, 0},
                                         TileEntry{4, big + MiB, 500, 1, 0}};
    const auto tasks = plan(leaf, {{1, 4}});
    ASSERT_EQ(tasks.size(), 2u);
    ASSERT_EQ(tasks[0]->parts().size(), 3u);
    EXPECT_EQ(tasks[0]->parts()[2].offset, tasks[0]->parts()[1].offset);
    ASSERT_EQ(tasks[1]->parts().size(), 1u);
    EXPECT_EQ(tasks[1]->offset(), 1000 + big + MiB);
    EXPECT_EQ(tasks[1]->length(), 500u);
}

TEST(MercatorTileDownloadJob, MissingTilesNeverMakeEmptyRanges) {
    // Ids 1 and 3 exist, 2 is missing; ids 10..12 are all missing.
    const std::vector<TileEntry> leaf = {TileEntry{1, 0, 50, 1, 0}, TileEntry{3, 50, 70, 1, 0}};
    const auto tasks = plan(leaf, {{1, 3}, {10, 3}});
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->length(), 120u);
    EXPECT_EQ(tasks[0]->parts().size(), 2u);
    for (const auto& task : tasks) {
        EXPECT_LE(task->offset(), task->lastByte());
    }
}

TEST(MercatorTileDownloadJob, EqualTileStoredOnceElsewhereIsTakenFromItsOwnBytes) {
    // Id 3 repeats id 1's data (deduplicated, not a run): its part must point
    // at id 1's bytes, and id 2's bytes must not be handed to it.
    const std::vector<TileEntry> leaf = {TileEntry{1, 0, 40, 1, 0}, TileEntry{2, 40, 60, 1, 0},
                                         TileEntry{3, 0, 40, 1, 0}};
    const auto tasks = plan(leaf, {{1, 3}});
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->length(), 100u);
    ASSERT_EQ(tasks[0]->parts().size(), 3u);
    EXPECT_EQ(tasks[0]->parts()[2].offset, 0u);
}

namespace {

TEST(MercatorTileDownloadJob, EntriesOutsideTheTileDataAreRefusedWithoutWrapping) {
    // Offsets from the server once wrapped around 64 bits in the planning,
    // and the blob was copied from before the answer buffer.
    const uint64_t huge = std::numeric_limits<uint64_t>::max() - 999;
    for (const TileEntry& bad : {TileEntry{1, huge, 50, 1, 0}, TileEntry{1, (1ull << 40) - 10, 50, 1, 0},
                                 TileEntry{1, 1ull << 41, 1, 1, 0}}) {
        SCOPED_TRACE(bad.offset);
        EXPECT_THROW(plan({bad}, {{1, 1}}), ArgumentOutOfRangeException);
    }
    EXPECT_EQ(plan({TileEntry{1, (1ull << 40) - 50, 50, 1, 0}}, {{1, 1}}).size(), 1u);
}

}  // namespace


// The causes told for failed transfers, from the client's result code and
// the HTTP status the shell hands over, whatever the text says: a client of
// another version or language words its failures otherwise.
TEST(DownloadFailure, CausesOfTransferErrorsAndStatuses) {
    const struct {
        int curlCode;
        int status;
        const char* text;
        DownloadFailure cause;
    } transfers[] = {
        {CURLE_COULDNT_CONNECT, 0,
         "cdn http://127.0.0.1:8089/a.ovtiles: Failed to connect to 127.0.0.1 port 8089 after 0 "
         "ms: Couldn't connect to server",
         DownloadFailure::Unreachable},
        {CURLE_COULDNT_CONNECT, 0, "cdn http://127.0.0.1:9/a.ovtiles: Verbindung verweigert",
         DownloadFailure::Unreachable},
        {CURLE_COULDNT_RESOLVE_HOST, 0, "cdn https://tiles.example.org/status.json: Could not resolve host",
         DownloadFailure::Unreachable},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, "", DownloadFailure::Unreachable},
        {CURLE_OPERATION_TIMEDOUT, 0,
         "cdn http://[::1]:80/a.ovtiles: Operation timed out after 10001 milliseconds",
         DownloadFailure::TimeOut},
        {CURLE_OPERATION_TIMEDOUT, 0, "cdn http://127.0.0.1:9/a.ovtiles: Zeit\xC3\xBC" "berschreitung",
         DownloadFailure::TimeOut},
        {CURLE_GOT_NOTHING, 0, "cdn http://127.0.0.1:9/a.ovtiles: Server returned nothing",
         DownloadFailure::Other},
        // Words of another cause in a text say nothing.
        {CURLE_RECV_ERROR, 0, "cdn http://127.0.0.1:9/a.ovtiles: Connection timed out, refused",
         DownloadFailure::Other},
        {CURLE_WRITE_ERROR, 206, "cdn http://127.0.0.1:9/a.ovtiles: answer longer than the 256 bytes",
         DownloadFailure::Other},
        {CURLE_OK, 200, "cdn http://127.0.0.1:9/timed out/connect.ovtiles: empty response",
         DownloadFailure::Other},
        // A refused answer that the client treated as its error: by status.
        {CURLE_HTTP_RETURNED_ERROR, 404,
         "cdn http://127.0.0.1:9/a.ovtiles: The requested URL returned error: 404",
         DownloadFailure::NotFound},
        {CURLE_HTTP_RETURNED_ERROR, 503, "", DownloadFailure::NotReady},
        {CURLE_OK, 0, "", DownloadFailure::Other},
    };
    for (const auto& t : transfers)
        EXPECT_EQ(failureOfTransfer(TransferError{t.curlCode, t.status, t.text}), t.cause)
            << t.curlCode << " " << t.status << " " << t.text;

    const struct {
        int status;
        DownloadFailure cause;
    } statuses[] = {
        {200, DownloadFailure::None},     {206, DownloadFailure::None},
        {404, DownloadFailure::NotFound}, {410, DownloadFailure::NotFound},
        {503, DownloadFailure::NotReady}, {504, DownloadFailure::TimeOut},
        {408, DownloadFailure::TimeOut},  {302, DownloadFailure::Other},
        {400, DownloadFailure::Other},    {416, DownloadFailure::Other},
        {500, DownloadFailure::Other},
    };
    for (const auto& s : statuses)
        EXPECT_EQ(failureOfStatus(s.status), s.cause) << s.status;

    // Every cause has a message of its own, the disk's the one it had.
    EXPECT_STREQ(failureMessageKey(DownloadFailure::DiskFull),
                 "download_activity_downloading_failed_freedisk");
    std::set<std::string> keys;
    for (const DownloadFailure cause :
         {DownloadFailure::Unreachable, DownloadFailure::NotFound, DownloadFailure::NotReady,
          DownloadFailure::DiskFull, DownloadFailure::TimeOut, DownloadFailure::NoData,
          DownloadFailure::Other, DownloadFailure::StoreFailed})
        keys.insert(failureMessageKey(cause));
    EXPECT_EQ(keys.size(), 8u);

    // A store's own error: only a want of space is a full disk, as the store
    // tells by its code, whatever its text.
    EXPECT_EQ(failureOfStoreError(IOException("database or disk is full", IOException::Cause::NoSpace)),
              DownloadFailure::DiskFull);
    EXPECT_EQ(failureOfStoreError(IOException("Datentr\xC3\xA4ger voll", IOException::Cause::NoSpace)),
              DownloadFailure::DiskFull);
    for (const char* text : {"database or disk is full", "attempt to write a readonly database",
                             "unable to open database file", "localtiles: sync Dem: disk I/O error", ""})
        EXPECT_EQ(failureOfStoreError(IOException(text)), DownloadFailure::StoreFailed) << text;
}
