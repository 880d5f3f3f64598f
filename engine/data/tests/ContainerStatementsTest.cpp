// The exact statements that create the tile containers and the offline-area
// file, seen from inside SQLite: an automatic extension traces every
// statement of every connection the process opens. The journal mode is the
// only pragma a file keeps, so the other two can only be seen this way.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesReader.h"
#include "data/SqliteTilesWriter.h"

namespace {

/// Statements per connection, in the order they ran, for the connections
/// opened while an object of this class lives.
class StatementTrace {
public:
    StatementTrace() {
        std::lock_guard lock(mutex_);
        active_ = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatementTrace::install));
    }
    ~StatementTrace() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StatementTrace::install));
        std::lock_guard lock(mutex_);
        active_ = nullptr;
    }

    /// Connections in the order they were opened, each with its statements.
    std::vector<std::vector<std::string>> connections() const {
        std::lock_guard lock(mutex_);
        std::vector<std::vector<std::string>> result;
        for (const auto& [id, statements] : statements_) {
            result.push_back(statements);
        }
        return result;
    }

private:
    static int install(sqlite3* db, char**, const sqlite3_api_routines*) {
        std::lock_guard lock(mutex_);
        if (active_ != nullptr) {
            const uintptr_t id = ++active_->opened_;
            active_->statements_[id];
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementTrace::trace,
                             reinterpret_cast<void*>(id));
        }
        return SQLITE_OK;
    }

    static int trace(unsigned type, void* context, void*, void* text) {
        const std::string sql = static_cast<const char*>(text);
        // Statements inside triggers arrive as comments; none are expected.
        if (type != SQLITE_TRACE_STMT || sql.rfind("--", 0) == 0) {
            return 0;
        }
        std::lock_guard lock(mutex_);
        if (active_ != nullptr) {
            active_->statements_[reinterpret_cast<uintptr_t>(context)].push_back(sql);
        }
        return 0;
    }

    static inline std::mutex mutex_;
    static inline StatementTrace* active_ = nullptr;
    uintptr_t opened_ = 0;
    std::map<uintptr_t, std::vector<std::string>> statements_;
};

const std::vector<std::string> kContainerStatements = {
    "CREATE TABLE IF NOT EXISTS tiles (z integer, x integer, y integer, hash integer, "
    "file_version integer, version integer, data blob);",
    "CREATE UNIQUE INDEX IF NOT EXISTS tile_index on tiles (hash);",
    "pragma journal_mode = WAL;",
    "pragma synchronous = normal;",
    "pragma journal_size_limit = 6144000;",
};

const std::vector<std::string> kAreaStatements = {
    "CREATE TABLE IF NOT EXISTS offlineareas (z integer, x integer, y integer, hash integer, "
    "accesseddate text);",
    "CREATE UNIQUE INDEX IF NOT EXISTS offlinearea_index on offlineareas (hash);",
    "pragma journal_mode = WAL;",
    "pragma synchronous = normal;",
    "pragma journal_size_limit = 6144000;",
};

class ContainerStatementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = datatest::scratchDir("container-statements");
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
    }
    std::string app_;
};

TEST_F(ContainerStatementsTest, EveryContainerIsCreatedWithExactlyItsStatements) {
    for (auto kind : {TileInfo::Dem, TileInfo::Met, TileInfo::Amenity, TileInfo::Ovt}) {
        const StatementTrace trace;
        createLocalTilesIfMissing(kind);
        const auto connections = trace.connections();
        ASSERT_EQ(connections.size(), 1u) << TileInfo::typeName(kind);
        EXPECT_EQ(connections[0], kContainerStatements) << TileInfo::typeName(kind);
    }
    // Present already: nothing runs, not even a pragma.
    const StatementTrace again;
    createLocalTilesIfMissing(TileInfo::Dem);
    EXPECT_TRUE(again.connections().empty());
}

TEST_F(ContainerStatementsTest, OfflineAreaFileIsCreatedWithExactlyItsStatements) {
    std::filesystem::create_directories(TileInfo::localTilesDirectory());
    const StatementTrace trace;
    SqliteOfflineDataAreas::createTables(TileInfo::offlineAreasPath());
    const auto connections = trace.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0], kAreaStatements);
}

// The readers open the file later and run only their queries.
TEST_F(ContainerStatementsTest, ReaderRunsOnlyItsQueries) {
    createLocalTilesIfMissing(TileInfo::Dem);
    const StatementTrace trace;
    {
        SqliteTilesXDemTileReader reader(TileInfo::containerPath(TileInfo::Dem));
        EXPECT_FALSE(reader.exists(MercatorTile(11, 1072, 718)));
        EXPECT_EQ(reader.count(), 0);
    }
    const auto connections = trace.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0],
              (std::vector<std::string>{"PRAGMA cache_size = -256;",
                                        "SELECT EXISTS(SELECT 1 FROM tiles where hash==? limit 1);",
                                        "SELECT COUNT(*) FROM tiles;"}));
}

}  // namespace
