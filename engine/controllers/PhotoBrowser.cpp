/*
 * Builds an in-memory index of kept photos by month and answers section and item queries from it.
 * loadFiles reads each photo's sidecar, settles its capture date, collects everything in a local
 * map and then replaces two parallel vectors, so that a section and its items share one index.
 * collectStats is a separate pass with its own counters and does not touch the index.
 */
#include "controllers/PhotoBrowser.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "controllers/SnapshotMetadata.h"
#include "core/FileManager.h"
#include "core/Localization.h"
#include "core/PhotoExif.h"
#include "core/ViewPoint.h"

namespace {

const std::string kPhotoSuffix = ".jpg";  // exact: ".JPG" is not a kept photo

/// A capture date for a photo whose sidecar has none: its EXIF date, else
/// its file's creation date (neither on 1970-01-01), else whatever the file
/// date was, else now.
std::shared_ptr<DateTime> findCaptureDate(const std::string& name, const std::string& imagePath) {
    if (auto exif = readExifDateTime(imagePath); exif && !exif->isEpochDay()) {
        spdlog::debug("photobrowser: {}, exif: {}", name, exif->toString());
        return exif;
    }
    auto fileDate = FileManager::creationDate(imagePath);
    if (fileDate && !fileDate->isEpochDay()) {
        spdlog::debug("photobrowser: {}, filedate: {}", name, fileDate->toString());
        return fileDate;
    }
    spdlog::warn("photobrowser: {} no datetime data found", name);
    // The result is never null, which loadFiles relies on when it dereferences the date. A file
    // date on the epoch day is still preferred to the current time.
    return fileDate ? fileDate : std::make_shared<DateTime>(DateTime::now());
}

}  // namespace

void PhotoBrowser::loadFiles(const std::string& folder) {
    spdlog::debug("photobrowser: load {}", folder);
    // Months are gathered here first, so the index members keep their old content until all files
    // have been read.
    std::map<std::int32_t, std::pair<std::shared_ptr<Section>, std::shared_ptr<ItemList>>> months;
    for (const std::string& name : FileManager::listFiles(folder, kPhotoSuffix)) {
        const std::string imagePath = folder + "/" + name;
        const std::string jsonPath = sidecarPathFor(imagePath);
        std::shared_ptr<SnapshotMetadata> metadata;
        try {
            metadata = readSidecarFile(jsonPath);
        } catch (const std::exception& e) {
            spdlog::debug("Exception parsing file: {} e:{}", jsonPath, e.what());
            // One unreadable sidecar costs only its own photo; the scan goes on with the next.
            continue;
        }
        if (!metadata)
            continue;  // no sidecar: not a kept photo

        std::shared_ptr<DateTime> date = metadata->dateTime();
        if (!date) {
            date = findCaptureDate(name, imagePath);
            metadata->setDateTime(date);
            spdlog::debug("Save datetime {}", date->toString());
            // Only the date is added: members this engine does not read stay.
            // A failed rewrite is logged by the writer; the photo is indexed
            // with the date found all the same and the old file stays whole.
            addSidecarDate(jsonPath, *date);
        }

        const DateTime::YearMonthDay ymd = date->yearMonthDay();
        // July 2024 gives 2024 * 100 + 7 = 202407. Keys built this way sort by date as plain
        // numbers, which the map order depends on.
        const auto key = static_cast<std::int32_t>(ymd.year * 100 + static_cast<int>(ymd.month));
        auto& entry = months[key];
        if (!entry.first) {
            entry.first = std::make_shared<Section>();
            entry.first->monthKey = key;
            entry.second = std::make_shared<ItemList>();
        }
        entry.second->push_back(std::make_shared<Item>(Item{name, name + ".json", *date}));

        const auto viewPoint = metadata->viewPoint();
        if (viewPoint && viewPoint->hasName()) {
            const std::string viewpointName = viewPoint->name();
            // With so few names per section a linear search is enough to keep them distinct, and
            // the order of first appearance survives.
            auto& names = entry.first->viewpointNames;
            // An empty name (a viewpoint that could not be read) says nothing
            // in a title.
            if (!viewpointName.empty() && names.size() < kMaxSectionNames &&
                std::find(names.begin(), names.end(), viewpointName) == names.end())
                names.push_back(viewpointName);
        }
    }

    sections_.clear();
    items_.clear();
    // The map runs from the oldest month up, so walking it backwards puts the newest first. Both
    // vectors must be filled in the same step to stay parallel.
    for (auto it = months.rbegin(); it != months.rend(); ++it) {
        auto& [section, list] = it->second;
        // Newest photo first; std::sort promises no particular order for photos with equal times.
        std::sort(list->begin(), list->end(), [](const auto& a, const auto& b) {
            return a->capturedAt.time() > b->capturedAt.time();
        });
        items_.push_back(list);
        sections_.push_back(section);
    }
}

std::shared_ptr<PhotoBrowser::Section> PhotoBrowser::section(int index) const {
    if (index < 0 || index >= sectionCount())
        return nullptr;
    return sections_[static_cast<std::size_t>(index)];
}

// The text keys count months from 0: 202407 gives the year 2024 and, from 7 - 1, the key
// "month_6".
std::string PhotoBrowser::sectionName(const Section& section) const {
    std::string title = std::to_string(section.monthKey / 100) + " " +
                        localizedString("month_" + std::to_string(section.monthKey % 100 - 1));
    if (!section.viewpointNames.empty()) {
        title += " - ";
        for (std::size_t i = 0; i < section.viewpointNames.size(); ++i) {
            if (i > 0)
                title += ", ";
            title += section.viewpointNames[i];
        }
    }
    return title;
}

// A section index out of range counts as an empty section, and item() builds on that.
int PhotoBrowser::itemCount(int sectionIndex) const {
    if (sectionIndex < 0 || sectionIndex >= sectionCount())
        return 0;
    return static_cast<int>(items_[static_cast<std::size_t>(sectionIndex)]->size());
}

std::shared_ptr<PhotoBrowser::Item> PhotoBrowser::item(int sectionIndex, int itemIndex) const {
    // This one test covers both indexes, because itemCount returns 0 for a bad section and then no
    // item index passes.
    if (itemIndex < 0 || itemIndex >= itemCount(sectionIndex))
        return nullptr;
    return (*items_[static_cast<std::size_t>(sectionIndex)])[static_cast<std::size_t>(itemIndex)];
}

// The counters restart at zero, so repeated calls do not add up. Photos without a sidecar count
// too, and the total can exceed the number of indexed items.
void PhotoBrowser::collectStats(const std::string& folder) {
    spdlog::debug("photobrowser: collect stats {}", folder);
    photoCount_ = 0;
    photosSize_ = 0;
    for (const std::string& name : FileManager::listFiles(folder, kPhotoSuffix)) {
        ++photoCount_;
        photosSize_ += FileManager::fileSize(folder + "/" + name);
    }
}
