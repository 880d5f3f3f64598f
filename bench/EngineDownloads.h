#pragma once

// The download side's engine interface straight over an engine download
// controller, for benchmarks that run the engine and the shell's HTTP side
// without a bridge: the same forwarding the bridge's download calls do.

#include <functional>

#include "cloud/DownloadEngine.h"
#include "data/DownloadController.h"

namespace benchdownload {

class EngineDownloads : public DownloadEngine {
public:
    explicit EngineDownloads(DownloadController& engine) : engine_(engine) {}

    /// What the new-data question's "ok" runs (the engine root's tile update).
    std::function<void()> updateTiles;

    void downloadController_initDownload() override { engine_.initDownload(); }
    std::optional<DownloadTask_Bridge> downloadController_popDownloadTask() override {
        const auto task = engine_.popDownloadTask();
        if (!task)
            return std::nullopt;
        DownloadTask_Bridge result;
        result.setTaskid(task->id);
        result.setUrlpath(task->urlPath());
        result.setHttpheaderrange(task->rangeText());
        return result;
    }
    void downloadController_handleDownloadTaskSucceeded(std::int32_t taskId,
                                                        std::span<const std::uint8_t> data,
                                                        std::int32_t statuscode) override {
        engine_.handleTaskSucceeded(taskId, ByteView{data.data(), data.size()}, statuscode);
    }
    void downloadController_handleDownloadTaskFailed(std::int32_t taskId, std::int32_t curlCode,
                                                     std::int32_t httpStatus,
                                                     const std::string& error) override {
        engine_.handleTaskFailed(taskId, TransferError{curlCode, httpStatus, error});
    }
    void downloadController_noInternetConnection() override { engine_.noInternetConnection(); }
    void downloadController_cannotResolveCDN() override { engine_.cannotResolveCDN(); }
    void dataController_updateTiles() override {
        if (updateTiles)
            updateTiles();
    }

private:
    DownloadController& engine_;
};

}  // namespace benchdownload
