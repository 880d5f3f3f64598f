/*
 * Adapts MainController_Bridge to the DownloadEngine interface: tasks are popped from the bridge,
 * and their outcome goes back to it under a task id. Network conditions and served areas are
 * passed on the same way, and the adapter keeps no state of its own between calls.
 */
#pragma once

#include "Common/bridge/MainController_Bridge.h"
#include "cloud/DownloadEngine.h"

/// The download side's engine interface over the engine bridge: each call is
/// the bridge's call of the same name, on the UI thread.
class BridgeDownloadEngine : public DownloadEngine {
public:
    explicit BridgeDownloadEngine(MainController_Bridge& bridge) : bridge_(bridge) {}

    void downloadController_initDownload() override { bridge_.downloadController_initDownload(); }
    // An empty optional from the bridge reaches the caller unchanged.
    std::optional<DownloadTask_Bridge> downloadController_popDownloadTask() override {
        return bridge_.downloadController_popDownloadTask();
    }
    // `data` is a view and not a copy: its bytes must stay valid until this call returns.
    void downloadController_handleDownloadTaskSucceeded(std::int32_t taskId,
                                                        std::span<const std::uint8_t> data,
                                                        std::int32_t statuscode) override {
        bridge_.downloadController_handleDownloadTaskSucceeded(taskId, data, statuscode);
    }
    // The id and both codes share one type, so swapping them would still compile.
    void downloadController_handleDownloadTaskFailed(std::int32_t taskId, std::int32_t curlCode,
                                                     std::int32_t httpStatus,
                                                     const std::string& error) override {
        bridge_.downloadController_handleDownloadTaskFailed(taskId, curlCode, httpStatus, error);
    }
    void downloadController_noInternetConnection() override {
        bridge_.downloadController_noInternetConnection();
    }
    void downloadController_cannotResolveCDN() override { bridge_.downloadController_cannotResolveCDN(); }
    void downloadController_contentServerTimedOut() override {
        bridge_.downloadController_contentServerTimedOut();
    }
    void downloadController_servedAreas(const std::vector<BridgeBounds>& areas) override {
        bridge_.downloadController_servedAreas(areas);
    }
    void dataController_updateTiles() override { bridge_.dataController_updateTiles(); }

private:
    // Not owned: the bridge must outlive this adapter.
    MainController_Bridge& bridge_;
};
