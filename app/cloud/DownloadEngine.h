#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Common/bridge/BridgeValues.h"

/// What the HTTP download side needs of the engine: the download calls of
/// the engine bridge, each with the bridge's name. The application
/// implements it over the bridge (`BridgeDownloadEngine`); every call happens
/// on the UI thread.
class DownloadEngine {
public:
    virtual ~DownloadEngine() = default;

    virtual void downloadController_initDownload() = 0;
    /// The next transfer of the current job; empty when there is none.
    virtual std::optional<DownloadTask_Bridge> downloadController_popDownloadTask() = 0;
    virtual void downloadController_handleDownloadTaskSucceeded(std::int32_t taskId,
                                                                std::span<const std::uint8_t> data,
                                                                std::int32_t statuscode) = 0;
    /// The cause as values (the client's result code, the HTTP status or 0);
    /// the text only for the log.
    virtual void downloadController_handleDownloadTaskFailed(std::int32_t taskId, std::int32_t curlCode,
                                                             std::int32_t httpStatus,
                                                             const std::string& error) = 0;
    virtual void downloadController_noInternetConnection() = 0;
    virtual void downloadController_cannotResolveCDN() = 0;
    /// No content server answered in time; by default told as no connection.
    virtual void downloadController_contentServerTimedOut() {
        downloadController_noInternetConnection();
    }
    /// The regions the accepted content server has data for (none when its
    /// status names none), told before the batch's tasks are taken.
    virtual void downloadController_servedAreas(const std::vector<BridgeBounds>& areas) {
        (void)areas;
    }
    /// Looks for outdated tiles of the installed areas and queues their download.
    virtual void dataController_updateTiles() = 0;
};
