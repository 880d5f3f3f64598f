#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CppSQLite3.h"
#include "core/LatLng.h"
#include "core/PointF.h"
#include "core/WorldMeters.h"

class POIManager;

/// One entry of the visible-peaks list.
class VisiblePOI {
public:
    VisiblePOI(int32_t id, std::string name, std::string regions, const WorldMeters& world,
               PointF local, int32_t elevation);
    /// With the distance as stored: the whole metres of the exact offset, as
    /// the peak sheet truncates it (the offset read back is rounded).
    VisiblePOI(int32_t id, std::string name, std::string regions, const WorldMeters& world,
               PointF local, int32_t elevation, int32_t distance);

    int32_t id() const noexcept { return id_; }
    const std::string& name() const noexcept { return name_; }
    const std::string& regions() const noexcept { return regions_; }
    const WorldMeters& worldPosition() const noexcept { return worldPosition_; }
    PointF localPosition() const noexcept { return localPosition_; }
    int32_t azimuth() const noexcept { return azimuth_; }
    int32_t distance() const noexcept { return distance_; }
    int32_t elevation() const noexcept { return elevation_; }
    LatLng latLng() const noexcept;
    std::string nameAndElevation() const;
    std::string details(const std::string& regions) const;

private:
    int32_t id_;
    std::string name_;
    std::string regions_;
    WorldMeters worldPosition_;
    PointF localPosition_;
    int32_t azimuth_;
    int32_t distance_;
    int32_t elevation_;
};

/// The POIs the panorama sees, copied into an in-memory full-text table for
/// searching and sorting. The search text is bound as the MATCH argument; a
/// text the full-text syntax rejects gives no rows.
class VisiblePeaksDBAdapter {
public:
    VisiblePeaksDBAdapter();
    virtual ~VisiblePeaksDBAdapter();

    /// Replaces the table with the POIs visible at the eye height, each
    /// measured from the observer (local metres, where the camera stands)
    /// to the point itself, as the peak sheet measures it; true when the
    /// manager had settled.
    bool load(POIManager& manager, float eyeHeight, PointF observer);
    /// Sort codes: 1 ele asc, 2 dst desc, 3 dst asc, 4 azi asc, 5 name asc,
    /// 6 name desc, else ele desc (each then name asc). Limit 0 or less: all.
    void searchIds(std::vector<int32_t>& ids, const std::string& text, bool wildcard,
                   int32_t sortOrder, int32_t limit);
    std::shared_ptr<VisiblePOI> findById(int32_t id);

private:
    std::mutex mutex_;
    CppSQLite3DB db_;
    CppSQLite3Statement insert_;
    CppSQLite3Statement select_;
    int32_t cachedId_ = -1;
    std::shared_ptr<VisiblePOI> cachedPoi_;
};
