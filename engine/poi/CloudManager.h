#pragma once

#include <memory>
#include <vector>

#include "core/WorldMeters.h"

class POI;
struct LocalPlaneTables;

/// What the POI manager's worker needs of the marks storage: open it lazily
/// and link the user's marks to a freshly loaded POI list.
class CloudManager {
public:
    virtual void initLocalStorage() = 0;
    virtual bool isLocalStorageReady() const = 0;
    /// Links marks to the POIs and appends the points of active free marks
    /// inside the area the tables cover (the radius is not read).
    virtual void linkMarksToPois(const LocalPlaneTables& tables, const WorldMeters& observer,
                                 std::vector<std::shared_ptr<POI>>& pois, float radius) = 0;

protected:
    ~CloudManager() = default;
};
