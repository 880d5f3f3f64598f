#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"

/// The index of the photos the user kept: the photo folder's ".jpg" files
/// that have a readable sidecar, grouped by the month they were taken in
/// (UTC), newest month and newest photo first, plus the count and size of
/// all ".jpg" files for the usage statistics. A scan fills in a missing
/// capture date (EXIF, else the file's creation date) and writes it back.
/// Runs on the calling thread; a scan replaces the whole index.
class PhotoBrowser {
public:
    struct Section {
        /// year × 100 + month (1..12).
        std::int32_t monthKey = 0;
        /// Distinct names of named viewpoints of the month, scan order, at most 5.
        std::vector<std::string> viewpointNames;
    };

    struct Item {
        std::string imageFileName;
        std::string jsonFileName;
        DateTime capturedAt{DateTime::TimePoint{}};
    };

    using ItemList = std::vector<std::shared_ptr<Item>>;

    static constexpr std::size_t kMaxSectionNames = 5;

    void loadFiles(const std::string& folder);
    int sectionCount() const { return static_cast<int>(sections_.size()); }
    /// Empty for an index out of range (negative included).
    std::shared_ptr<Section> section(int index) const;
    /// "<year> <month name>" and " - " with the section's names joined by ", ".
    std::string sectionName(const Section& section) const;
    int itemCount(int sectionIndex) const;
    std::shared_ptr<Item> item(int sectionIndex, int itemIndex) const;

    void collectStats(const std::string& folder);
    std::int32_t photoCount() const { return photoCount_; }
    std::int64_t photosSize() const { return photosSize_; }

private:
    std::vector<std::shared_ptr<Section>> sections_;
    std::vector<std::shared_ptr<ItemList>> items_;
    std::int32_t photoCount_ = 0;
    std::int64_t photosSize_ = 0;
};
