#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/ZstandardD.h"
#include "poi/POIProvider.h"

class LegacyTileManager;
class LocalTilesMetadataReader;
class MercatorTileManagerOffline;
class MetadataReader;
class RectDataSet;

/// The record steps both providers share: the domain of the local plane
/// tables, distance and range (strict), the far requirement, then the POI.
void takeRecords(const MetadataReader& reader, TileInfo::Type kind, const RectDataSet& terrain,
                 const WorldMeters& position, float radius,
                 std::vector<std::shared_ptr<POI>>& pois);

/// "poiprovider: found N Met tiles, center grid point: x/y, tile:c/r".
void logFoundTiles(std::size_t count, TileInfo::Type kind, const WorldMeters& position);

/// Reads the metadata records from the SQLite tile containers. The loading
/// worker and the label-atlas build on the engine thread each keep their
/// own readers (own database connections); each call makes its own
/// decompression context.
class POIProviderAppMercatorTiles final : public POIProvider {
public:
    POIProviderAppMercatorTiles(const RectDataSet* terrain,
                                std::shared_ptr<MercatorTileManagerOffline> tileManager);
    ~POIProviderAppMercatorTiles() override;

    void loadPois(const WorldMeters& position, float radius) override;
    void collectCharset(const LatLng& position, const CharsetSink& glyphs) override;
    std::string regionCodes() const override;

private:
    using Readers = std::map<TileInfo::Type, std::shared_ptr<LocalTilesMetadataReader>>;
    /// The kind's reader, made once; a kind whose container was missing then
    /// stays without reader.
    static std::shared_ptr<LocalTilesMetadataReader> readerOf(Readers& readers,
                                                              TileInfo::Type kind);

    const RectDataSet* terrain_;
    std::shared_ptr<MercatorTileManagerOffline> tileManager_;
    Readers charsetReaders_;
    Readers loadReaders_;
    mutable std::mutex codesMutex_;
    std::string regionCodesText_;
};

/// Reads the metadata files of the legacy data folders; deletes a file that
/// cannot be read while loading.
class POIProviderAppLegacyTiles final : public POIProvider {
public:
    POIProviderAppLegacyTiles(const RectDataSet* terrain,
                              std::shared_ptr<LegacyTileManager> tileManager);
    ~POIProviderAppLegacyTiles() override;

    void loadPois(const WorldMeters& position, float radius) override;
    void collectCharset(const LatLng& position, const CharsetSink& glyphs) override;
    std::string regionCodes() const override;

private:
    const RectDataSet* terrain_;
    std::shared_ptr<LegacyTileManager> tileManager_;
    mutable std::mutex codesMutex_;
    std::string regionCodesText_;
};
