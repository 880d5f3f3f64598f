#pragma once

#include <memory>
#include <mutex>

#include "app/Common/bridge/SearchDatabase_Bridge.h"
#include "screens/PeakDirectoryModel.h"
#include "screens/PeakListBridgeMarks.h"

/// The peak directory on the bridge: one search database, opened when the
/// first directory opens and kept for the whole run. Its database calls
/// may come from the background build (the database bridge serialises
/// them); the rest is called on the UI thread.
class PeakDirectoryBridgeEngine : public PeakListBridgeMarks<PeakDirectoryEngine> {
public:
    /// `offerMigration` asks the user about the data migration.
    PeakDirectoryBridgeEngine(MainController_Bridge& bridge, std::function<void()> drain,
                              std::function<void()> offerMigration);

    bool available() override { return true; }
    bool shouldMigrate() override { return bridge_.dataController_shouldMigrate(); }
    void checkDataMigration() override;
    bool mustcreateDatabase() override { return database().mustcreateDatabase(); }
    void clearDatabase() override { database().clearDatabase(); }
    std::vector<std::int64_t> allInstalledMetTiles() override {
        return bridge_.dataController_allInstalledMetTiles();
    }
    std::int32_t insertPois(std::int64_t tileHash) override { return database().insertPois(tileHash); }
    void databaseComplete() override { database().databaseComplete(); }
    std::vector<std::int64_t> searchPOIIds(const std::string& text, bool wildcard) override {
        return database().searchPOIIds(text, wildcard);
    }
    std::size_t searchLimit() override { return SearchDatabase_Bridge::kSearchLimit; }
    PeakRow searchPOI(std::int32_t id) override;
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override;
    void logInfo(const std::string& text) override { MainController_Bridge::log_info(text); }

private:
    SearchDatabase_Bridge& database();
    std::function<void()> offerMigration_;
    std::once_flag opened_;
    std::unique_ptr<SearchDatabase_Bridge> database_;
};
