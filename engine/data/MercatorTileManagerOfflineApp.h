#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/MercatorTileManager.h"
#include "data/OfflineDataArea.h"

class SqliteOfflineDataAreas;

/// The application's manager of the locally stored Mercator tiles: prepares
/// the offline-area store and the container of every kind kept, answers
/// whether a viewpoint's area is installed or its elevation is missing,
/// records installed areas and their last use, and turns offline areas into
/// the tiles each kind needs. Engine thread only.
class MercatorTileManagerOfflineApp final : public MercatorTileManagerOffline {
public:
    /// `anyAmenityShown` is the metadata configuration's answer whether any
    /// amenity category is shown (that configuration lives above this
    /// library); without one no amenity tiles are kept.
    explicit MercatorTileManagerOfflineApp(std::function<bool()> anyAmenityShown = {});
    ~MercatorTileManagerOfflineApp();

    /// Creates "offlinedata.areas" when it is missing, then the containers of
    /// the kinds kept. A store that cannot be created throws IOException and
    /// no container is created.
    void prepare() override;
    /// True when the zoom-8 area holding the viewpoint is not recorded.
    bool isAreaMissing(const ViewPoint& viewPoint) override;
    /// True when a zoom-11 elevation tile within 25000 m of the viewpoint is
    /// not stored, or when there is no elevation container.
    bool isElevationMissing(const ViewPoint& viewPoint) override;
    /// Sets the last-use date of the position's area to today.
    void touchArea(const LatLng& position) override;
    MercatorTilesByKind tilesForAreas(const std::vector<OfflineDataArea>& areas) override;
    /// The store of installed areas, opened on first use; an open failure
    /// throws IOException and the next call tries again.
    std::shared_ptr<OfflineDataAreas> offlineDataAreas() override;
    /// Records each area as installed (stamped with today's date).
    void addOfflineAreas(const std::vector<OfflineDataArea>& areas) override;
    /// Dem, Met, then Amenity when any amenity is shown, then Ovt for the
    /// vector map source.
    std::vector<TileInfo::Type> requiredKinds() override;

    /// `tilesForAreasOfKind` for each kind given; a kind given twice keeps
    /// its last result.
    static MercatorTilesByKind collectTilesForAreas(const std::vector<OfflineDataArea>& areas,
                                                    const std::vector<TileInfo::Type>& kinds);
    /// The tiles of one kind, from its top zoom down to 8, that cover the
    /// areas with a margin of two tiles of each zoom (zoom 12 tiles at most
    /// for the map kind); each tile once, in no particular order.
    static std::vector<MercatorTile> tilesForAreasOfKind(const std::vector<OfflineDataArea>& areas,
                                                         TileInfo::Type kind);

private:
    std::function<bool()> anyAmenityShown_;
    std::shared_ptr<SqliteOfflineDataAreas> offlineAreas_;
};
