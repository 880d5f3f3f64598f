#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/CppSQLite3.h"
#include "data/MercatorTile.h"
#include "data/TileInfo.h"

/// Read and change access to one tile container (one SQLite file per kind,
/// table `tiles` keyed by the unique tile hash).
class LocalTilesWriter {
public:
    virtual std::vector<MercatorTile> tiles() = 0;
    virtual int64_t tileSize(const MercatorTile& tile) = 0;
    virtual int64_t totalSize() = 0;
    virtual int count() = 0;
    virtual bool exists(const MercatorTile& tile) = 0;
    virtual TileVersion version(const MercatorTile& tile) = 0;
    virtual void clear() = 0;
    virtual void remove(const MercatorTile& tile) = 0;
    virtual void removeTiles(const std::vector<MercatorTile>& tiles) = 0;
    virtual void add(const MercatorTile& tile, const TileVersion& version, const uint8_t* data,
                     int length) = 0;
    /// Hashes of those of `tiles` that the container holds: a job's whole
    /// tile set checked at once instead of one lookup per tile.
    virtual std::unordered_set<int64_t> storedAmong(const std::vector<MercatorTile>& tiles);
    /// Stored versions of those of `tiles` that the container holds, by hash.
    virtual std::unordered_map<int64_t, TileVersion> storedVersions(
        const std::vector<MercatorTile>& tiles);
    /// Runs `work` as one transaction: the many lookups or additions it makes
    /// take one lock and one commit instead of one each. Rolled back and
    /// rethrown when `work` throws.
    virtual void inTransaction(const std::function<void()>& work) { work(); }
    /// Runs `work`, the additions of one downloaded request of `bytes`
    /// bytes, so that it stores all its rows or none (rethrowing what it
    /// throws); the commit may be shared with the requests that follow until
    /// `flushBatch`.
    virtual void addInBatch(const std::function<void()>& work, uint64_t bytes) {
        (void)bytes;
        inTransaction(work);
    }
    /// Commits what `addInBatch` left open. Throws IOException when the
    /// commit fails (the open batch is then lost).
    virtual void flushBatch() {}
    /// Batches rolled back by a failed commit so far, whoever triggered the
    /// commit: a caller whose rows went into a batch learns from a change of
    /// this count that they may be gone.
    virtual uint64_t lostBatches() const { return 0; }
    /// Commits what is open and waits until the committed changes are on
    /// disk (which the commits of a download do not wait for). Throws
    /// IOException when either fails.
    virtual void syncToDisk() { flushBatch(); }
    /// Gives the space of the write-ahead log back (after a full disk):
    /// copies what it holds into the container and empties it. Failures are
    /// logged, not thrown.
    virtual void releaseLog() {}
    virtual ~LocalTilesWriter() = default;
};

/// The SQLite container writer. Statements are prepared on first use and
/// reused; only the row count compiles its query each time.
///
/// Downloaded requests are stored in batches: one transaction holds the
/// requests of up to `kBatchBytes` (each request in its own savepoint, so a
/// failing one takes back only its own rows) and is committed then, after
/// `kBatchSeconds`, on `flushBatch`, before any other change through this
/// connection, and when the writer goes. A commit per request rewrote the
/// same index and table pages into the log again and again. The writer's
/// first batch is committed with its first request.
///
/// A download's batches are committed without any wait for the disk (not
/// even the two a new log costs, for its header and its folder) and without
/// copying the log into the container; `syncToDisk` then waits once, before
/// any area that needs the tiles is recorded. Every other change, the sync
/// and the writer's end go back to the usual synced mode first, so the log
/// is only ever copied into the container with the syncs that keep what was
/// stored before.
class SqliteTilesWriter final : public LocalTilesWriter {
public:
    static constexpr uint64_t kBatchBytes = 1u << 20;
    static constexpr double kBatchSeconds = 1.0;
    /// Pages the write-ahead log of this connection may grow to before it is
    /// copied into the container (64 MB of the usual 4 KB pages).
    static constexpr int kCheckpointPages = 16384;

    /// Opens an existing container; a missing file or a failed open throws
    /// IOException (logged first).
    SqliteTilesWriter(TileInfo::Type kind, const std::string& path);
    /// Commits an open batch (a failure is logged).
    ~SqliteTilesWriter() override;
    SqliteTilesWriter(const SqliteTilesWriter&) = delete;
    SqliteTilesWriter& operator=(const SqliteTilesWriter&) = delete;

    std::vector<MercatorTile> tiles() override;
    int64_t tileSize(const MercatorTile& tile) override;
    int64_t totalSize() override;
    int count() override;
    bool exists(const MercatorTile& tile) override;
    TileVersion version(const MercatorTile& tile) override;
    void clear() override;
    void remove(const MercatorTile& tile) override;
    /// All removals in one transaction; on a failure the transaction is rolled
    /// back, so the connection is never left inside it.
    void removeTiles(const std::vector<MercatorTile>& tiles) override;
    void add(const MercatorTile& tile, const TileVersion& version, const uint8_t* data,
             int length) override;
    /// Reads the stored rows by ranges of the unique hash index (one range
    /// per column of wanted tiles), in one read transaction.
    std::unordered_set<int64_t> storedAmong(const std::vector<MercatorTile>& tiles) override;
    std::unordered_map<int64_t, TileVersion> storedVersions(
        const std::vector<MercatorTile>& tiles) override;
    /// A failed begin or commit throws IOException.
    void inTransaction(const std::function<void()>& work) override;
    void addInBatch(const std::function<void()>& work, uint64_t bytes) override;
    void flushBatch() override;
    uint64_t lostBatches() const override { return lostBatches_; }
    /// Syncs the write-ahead log: one wait for the disk, without copying
    /// the log into the container. A failed sync is logged and throws
    /// IOException.
    void syncToDisk() override;
    void releaseLog() override;
    /// Asks the system to begin writing the log's pages to disk without
    /// waiting for it.
    void startWriteBack();

private:
    /// Calls `row` for every stored row whose hash lies in a range around
    /// the wanted tiles, whose sorted hashes are in `hashes` by then; tiles
    /// whose hash does not order by column (outside the grid) are looked up
    /// one by one through `single`.
    void scanStored(const std::vector<MercatorTile>& tiles, const char* rangeSql,
                    std::vector<int64_t>& hashes, const std::function<void(CppSQLite3Query&)>& row,
                    const std::function<void(const MercatorTile&)>& single);
    /// Download commits without waits for the disk and without copying the
    /// log back (outside a transaction only).
    void deferSyncs();
    /// The usual synced mode and log size again.
    void restoreSyncs();
    /// Bytes in the write-ahead log file (0 when unknown).
    int64_t logBytes();

    TileInfo::Type kind_;
    bool batchOpen_ = false;
    bool inBatchWork_ = false;
    uint64_t batchBytes_ = 0;
    bool committedBatch_ = false;
    bool syncsDeferred_ = false;
    uint64_t lostBatches_ = 0;
    std::chrono::steady_clock::time_point batchStart_;
    CppSQLite3DB db_;
    // After the database: its statements are finalized before it closes.
    CppSQLite3StatementCache statements_{db_};
};

/// Creates a container file with its table, unique index and pragmas.
/// Throws IOException (logged) when a statement fails.
void createLocalTilesTables(const std::string& path);

/// Creates the kind's container when its file does not exist yet, and keeps
/// it out of device backups. Nothing happens for an existing file.
void createLocalTilesIfMissing(TileInfo::Type kind);

/// A writer on the kind's container, or none when its file does not exist.
std::shared_ptr<LocalTilesWriter> createSqliteTilesWriter(TileInfo::Type kind);
