#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Common/bridge/BridgeValues.h"

class MainController_Bridge;
class VisiblePeaksDBAdapter;

/// One point of the visible-peaks list.
class VisiblePOI_Bridge {
public:
    virtual ~VisiblePOI_Bridge() = default;
    std::int32_t dbid() const { return dbid_.get(); }
    void setDbid(std::int32_t value) { dbid_.set(value); }
    double latitude() const { return latitude_.get(); }
    void setLatitude(double value) { latitude_.set(value); }
    double longitude() const { return longitude_.get(); }
    void setLongitude(double value) { longitude_.set(value); }
    BridgeString name() const { return name_.get(); }
    void setName(BridgeString value) { name_.set(std::move(value)); }
    BridgeString nameelevation() const { return nameelevation_.get(); }
    void setNameelevation(BridgeString value) { nameelevation_.set(std::move(value)); }
    BridgeString details() const { return details_.get(); }
    void setDetails(BridgeString value) { details_.set(std::move(value)); }

private:
    BridgeProperty<std::int32_t> dbid_;
    BridgeProperty<double> latitude_;
    BridgeProperty<double> longitude_;
    BridgeProperty<BridgeString> name_;
    BridgeProperty<BridgeString> nameelevation_;
    BridgeProperty<BridgeString> details_;
};

/// The points the panorama shows now, copied into an in-memory full-text
/// table that the visible-peaks list searches, sorts and exports.
///
/// Sort orders: 0 (and any value outside 1-6) elevation descending, 1
/// elevation ascending, 2 distance descending, 3 distance ascending, 4
/// azimuth ascending, 5 name ascending, 6 name descending; all but 5 and 6
/// break ties by name ascending.
class VisiblePoisDatabase_Bridge {
public:
    VisiblePoisDatabase_Bridge();
    ~VisiblePoisDatabase_Bridge();

    /// Copies the visible points of the live screen into the table; false
    /// while the engine is still computing visibility (or has no live screen).
    bool loadVisiblePois(MainController_Bridge& bridge);
    /// Ids matching the text (as a phrase; a prefix with wildcard) in the
    /// sort order; every point whose name does not begin with a digit for an
    /// empty text. A text the search cannot take gives an empty list.
    std::vector<std::int64_t> visiblePOIIds(const std::string& text, bool wildcard,
                                            std::int32_t sortorder);
    /// The point of the id; only `details` (the empty text) is set when the
    /// table does not hold it.
    VisiblePOI_Bridge visiblePOI(const void* unused, std::int32_t dbid);
    /// Writes the first 2500 matches in the sort order: 1 GPX, 2 KML, 3
    /// GeoJSON; any other format leaves an empty file.
    void exportVisiblePoisToFile(const std::string& path, std::uint64_t format,
                                 const std::string& searchstr, std::int32_t sortorder);

    std::shared_ptr<VisiblePeaksDBAdapter> _searchDbAdapter() const;
    void set_searchDbAdapter(std::shared_ptr<VisiblePeaksDBAdapter> adapter);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<VisiblePeaksDBAdapter> adapter_;
};
