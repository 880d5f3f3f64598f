#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LatLng.h"
#include "data/MercatorTile.h"
#include "data/OfflineDataArea.h"

class ViewPoint;

/// Where an install without a place of its own lands: inside the elevation
/// data it installed, on the highest named summit there, whose name the
/// viewpoint takes (from a summit the others stand in view, labelled);
/// without one, amid the elevation it stored, nearest the middle of the
/// areas. Never the middle of a clicked cell or of the server's regions,
/// which reach beyond the data.
class LandingPlace {
public:
    struct Peak {
        std::string name;
        LatLng position;
        int elevation = 0;
    };
    struct Choice {
        LatLng position;
        /// The summit's name; empty amid the elevation alone.
        std::string name;
    };
    /// The choice alone: the highest named peak where `hasElevation` holds
    /// (the first listed of equal ones); else the centre of the elevation
    /// tile nearest `middle` where it holds; none when nothing does.
    static std::optional<Choice> choose(const std::vector<Peak>& peaks,
                                        const std::vector<MercatorTile>& elevationTiles,
                                        LatLng middle,
                                        const std::function<bool(LatLng)>& hasElevation);
    /// The choice from the installed stores: the peaks of the areas'
    /// metadata tiles, the areas' finest elevation tiles; none when the
    /// stores hold no elevation there.
    static std::shared_ptr<ViewPoint> find(const std::vector<OfflineDataArea>& areas);
};
