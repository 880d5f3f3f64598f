#pragma once

#include <string>

#include "data/DownloadTask.h"

/// One whole legacy file to fetch from the content server: no byte range and
/// no expected length, the body is the file.
class LegacyTileDownloadTask final : public DownloadTask {
public:
    LegacyTileDownloadTask(std::string localPath, std::string urlPath)
        : localPath_(std::move(localPath)), urlPath_(std::move(urlPath)) {}

    std::string urlPath() const override { return urlPath_; }
    std::string debugText(bool withDetails) const override {
        (void)withDetails;
        return urlPath_;
    }
    /// The file the answer is written to.
    const std::string& localPath() const noexcept { return localPath_; }

private:
    std::string localPath_;
    std::string urlPath_;
};
