/*
 * Turns marks and listed peaks into point features and writes them through a GeometryWriter,
 * either to a stream or to a file. Both stream exports take the same path: create the writer for
 * the format, fetch the ids that match, look each one up, make a feature of it and pass the list
 * to one routine that drops unwritable positions. The file exports run a stream export into memory
 * first and touch the disk only when the text is finished. The icon base address is the one piece
 * of shared state; it is read and set under a mutex.
 */
#include "poi/PoiExport.h"

#include <sstream>
#include <mutex>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/DurableFile.h"
#include "poi/GeometryWriter.h"
#include "poi/MarkColor.h"
#include "poi/POIMark.h"
#include "poi/POIMarkManager.h"
#include "poi/VisiblePeaksDBAdapter.h"

namespace {

std::mutex addressMutex;
std::string iconBaseAddress;

// The axes swap here: x holds the longitude and y the latitude, which is why writeFeatures passes
// point->y first to the range check.
map::Feature pointFeature(const LatLng& position) {
    map::Feature feature;
    feature.geometry = map::Point{position.longitude, position.latitude};
    return feature;
}

/// The document is made in memory and then replaces the file durably: a
/// failed export leaves the file that was there whole. A format without a
/// writer leaves the file empty (created or emptied), as the shell expects
/// of any export it asked for, and still reports the failure.
template <typename F>
ExportResult exportToFile(uint32_t format, const std::string& path, F&& write) {
    std::ostringstream out;
    const ExportResult written = write(out);
    // The format is tested before the result: an unknown format also comes back as Failed, and
    // would otherwise return below without leaving the empty file.
    if (!GeometryWriter::hasWriter(format)) {
        spdlog::error("export: no writer for format {}, '{}' left empty", format, path);
    } else if (written == ExportResult::Failed) {
        spdlog::error("export: writing '{}' failed", path);
        return ExportResult::Failed;
    }
    std::string error;
    if (!writeFileDurably(path, out.view(), &error)) {
        spdlog::error("export: {}", error);
        return ExportResult::Failed;
    }
    // Without a writer the buffer was empty and written is Failed, so the caller still learns of
    // it although the file was replaced.
    return written;
}

/// Writes the features whose position every format can hold; the others are
/// skipped with their reason in the log, and the result says so.
ExportResult writeFeatures(GeometryWriter& writer, std::ostream& out,
                           const std::vector<std::pair<std::string, map::Feature>>& features) {
    // Points into features, which stays unchanged for the whole call.
    std::vector<const map::Feature*> writable;
    for (const auto& [id, feature] : features) {
        const auto* point = std::get_if<map::Point>(&feature.geometry);
        if (point && isWritablePosition(point->y, point->x)) {
            writable.push_back(&feature);
            continue;
        }
        spdlog::warn("export: skipped '{}': position {},{} out of range", id,
                     point ? point->y : 0.0, point ? point->x : 0.0);
    }
    // The filter has to be finished by now, because separator is told which feature is the last.
    // With three features of which the third is out of range, i = 1 already passes true.
    writer.begin();
    for (std::size_t i = 0; i < writable.size(); ++i) {
        writer.write(*writable[i]);
        writer.separator(i + 1 == writable.size());
    }
    writer.end();
    // A stream error stays set, so one test after the end covers all the writes; it outranks a
    // Partial result.
    if (!out)
        return ExportResult::Failed;
    // An empty list still gets its begin and end and counts as Complete, as 0 equals 0.
    return writable.size() == features.size() ? ExportResult::Complete : ExportResult::Partial;
}

}  // namespace

void setMarkerIconBaseAddress(const std::string& address) {
    std::lock_guard lock(addressMutex);
    iconBaseAddress = address;
    // Strips every trailing solidus, as the paths added later start with one. An address of
    // nothing but these ends up empty, which turns the icons off.
    while (!iconBaseAddress.empty() && iconBaseAddress.back() == '/')
        iconBaseAddress.pop_back();
}

std::string markerIconBaseAddress() {
    std::lock_guard lock(addressMutex);
    return iconBaseAddress;
}

map::Feature markToFeature(const POIMark& mark, uint32_t format) {
    map::Feature feature = pointFeature(mark.latLng());
    feature.properties.emplace("name", mark.displayName());
    feature.properties.emplace("group", markGroupEnumName(mark.group()).value_or(""));
    if (format == GeometryWriter::Kml) {
        // One copy serves both the test and the use, so an address changed meanwhile by another
        // thread cannot come between them.
        const std::string base = markerIconBaseAddress();
        if (!base.empty()) {
            feature.properties.emplace("marker-icon", base + "/icons/v1/marker_" +
                                                          POIMark::groupName(mark.group()) + "_" +
                                                          mark.colorName() + ".png");
        }
    } else if (format == GeometryWriter::GeoJson) {
        feature.properties.emplace("marker-symbol", POIMark::markerSymbol(mark.group()));
        feature.properties.emplace("marker-color", mark.color().toHexString());
    }
    return feature;
}

map::Feature visiblePoiToFeature(const VisiblePOI& poi, uint32_t format) {
    map::Feature feature = pointFeature(poi.latLng());
    feature.properties.emplace("name", poi.name());
    if (format == GeometryWriter::Kml) {
        const std::string base = markerIconBaseAddress();
        if (!base.empty())
            feature.properties.emplace("marker-icon", base + "/icons/v1/marker_mountain_blue.png");
    } else if (format == GeometryWriter::GeoJson) {
        feature.properties.emplace("elevation_m", static_cast<int64_t>(poi.elevation()));
        feature.properties.emplace("distance_m", static_cast<int64_t>(poi.distance()));
        // A full turn is 16384 units: 4096 gives 4096 * 360 / 16384 = 90 degrees.
        feature.properties.emplace("azimuth", poi.azimuth() * 360.0 / 16384.0);
        feature.properties.emplace("marker-symbol", "circle");
        feature.properties.emplace("marker-color",
                                   RgbaColor{0.0f, 193 / 255.0f, 246 / 255.0f, 1.0f}.toHexString());
    }
    return feature;
}

ExportResult writeMarks(uint32_t format, std::ostream& out, POIMarkManager& marks,
                        const std::string& search) {
    const auto writer = GeometryWriter::create(out, format);
    if (!writer)
        return ExportResult::Failed;
    const std::vector<std::string> ids = marks.searchByGroup(0, search, true);
    std::vector<std::pair<std::string, map::Feature>> features;
    for (const std::string& id : ids) {
        // An id without a mark is left out before the features are counted, so it does not make
        // the export Partial.
        if (const auto mark = marks.findById(id))
            features.emplace_back(id, markToFeature(*mark, format));
    }
    return writeFeatures(*writer, out, features);
}

ExportResult writeVisiblePois(uint32_t format, std::ostream& out, VisiblePeaksDBAdapter& database,
                              const std::string& search, int32_t sortOrder, int32_t limit) {
    const auto writer = GeometryWriter::create(out, format);
    if (!writer)
        return ExportResult::Failed;
    std::vector<int32_t> ids;
    database.searchIds(ids, search, true, sortOrder, limit);
    std::vector<std::pair<std::string, map::Feature>> features;
    for (int32_t id : ids) {
        if (const auto poi = database.findById(id))
            features.emplace_back(std::to_string(id), visiblePoiToFeature(*poi, format));
    }
    return writeFeatures(*writer, out, features);
}

ExportResult exportMarksToFile(uint32_t format, const std::string& path, POIMarkManager& marks,
                       const std::string& search) {
    // Capturing by reference is enough, since exportToFile runs the lambda before it returns.
    return exportToFile(format, path, [&](std::ostream& out) {
        return writeMarks(format, out, marks, search);
    });
}

ExportResult exportVisiblePoisToFile(uint32_t format, const std::string& path,
                             VisiblePeaksDBAdapter& database, const std::string& search,
                             int32_t sortOrder, int32_t limit) {
    return exportToFile(format, path, [&](std::ostream& out) {
        return writeVisiblePois(format, out, database, search, sortOrder, limit);
    });
}
