#pragma once

#include "data/MercatorTileDownloadJob.h"

/// Brings the stored tiles of the installed areas up to the server's
/// versions: every wanted tile's directory entry is loaded, and only tiles
/// that are missing or older than the archive's are fetched again.
class MercatorTileUpdateJob final : public MercatorTileDownloadJob {
public:
    MercatorTileUpdateJob(DownloadController* controller,
                          std::shared_ptr<MercatorTileManagerOffline> manager, Callback* callback,
                          std::shared_ptr<ViewPoint> viewPoint, const TileMap& tiles,
                          const std::vector<OfflineDataArea>& areas, bool startWithoutQuestion,
                          bool debug);

    std::string name() const override { return "mercator update"; }
    void prepareDownload(bool kick) override;
    /// Keeps only the outdated tiles in the runs.
    void checkForUpdates();
};

/// Loads the tiles that replace the legacy data, then removes the legacy
/// folders, but only when every replacement tile was stored.
class MercatorTileMigrateJob final : public MercatorTileDownloadJob {
public:
    MercatorTileMigrateJob(DownloadController* controller,
                           std::shared_ptr<MercatorTileManagerOffline> manager, Callback* callback,
                           std::shared_ptr<ViewPoint> viewPoint, const TileMap& tiles,
                           const std::vector<OfflineDataArea>& areas, bool startWithoutQuestion,
                           bool debug);

    std::string name() const override { return "mercator migrate"; }
    void finish() override;
};

/// Legacy data is present when the Met or the Dem legacy folder holds its
/// "map.png" marker.
bool shouldMigrateData();
