#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class LocalTilesOvtTileReader;
class MapDepthTexture;
class MercatorTile;
class OVTilesArchiveFile;
class ZstandardD;

/// One drawn map tile: RGBA8 pixels, rows from the north edge.
struct MapTileImage {
    int z = 0, x = 0, y = 0;
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

/// A place name of a map tile: its position in the tile (fractions from
/// the north-west corner), and its rank (names of lower rank go first).
struct MapTileLabel {
    std::string name;
    double x = 0, y = 0;
    int rank = 0;
};

/// Draws Web-Mercator tiles of the installed vector map (the offline Ovt
/// store) with the engine's map renderer and a map style, for the shell's
/// 2-D map: a tile is drawn into a render target in the next frame of the
/// graphics layer and its pixels read back the frame after. Tiles deeper
/// than the store's deepest zoom are drawn from their ancestor, enlarged.
/// Where the store has no tile, the world base map (land, sea, borders and
/// country names of zooms 0-5, which the content server serves) is drawn,
/// from its ancestor of zoom 5 at most.
/// UI thread only (the thread that runs the frames).
class MapTileRenderer_Bridge {
public:
    static constexpr int kSize = 512;
    /// The view the tiles are drawn in and the view their read-back copies
    /// are made in, after it. One tile a frame: the render layers keep the
    /// state of the tile they were last prepared for until the frame runs.
    static constexpr std::uint16_t kFirstView = 200;
    static constexpr int kMaxTilesPerFrame = 1;
    static constexpr std::uint16_t kCopyView = kFirstView + kMaxTilesPerFrame;
    static constexpr int kStoreMaxZoom = 14;

    /// `appDir` holds "ovtiles/ovt.tiles"; empty: the engine's application directory.
    explicit MapTileRenderer_Bridge(const std::string& appDir = {});
    ~MapTileRenderer_Bridge();
    MapTileRenderer_Bridge(const MapTileRenderer_Bridge&) = delete;
    MapTileRenderer_Bridge& operator=(const MapTileRenderer_Bridge&) = delete;

    /// Loads a style document; false (logged) when it cannot be read or parsed.
    bool loadStyle(const std::string& path);
    bool hasStyle() const;
    /// Whether the installed store holds the tile's data (or its ancestor's).
    bool hasTile(int z, int x, int y);
    /// Queues a tile; false when there is no style or no data for it.
    bool request(int z, int x, int y);
    /// Records the next queued tiles (at most `maxTiles`) into the coming frame; their
    /// pixels arrive after the frame that follows. False without a graphics layer.
    bool submit(int maxTiles = kMaxTilesPerFrame);
    /// The tiles whose pixels have arrived since the last call.
    std::vector<MapTileImage> takeFinished();
    /// Tiles queued or in flight.
    std::size_t pending() const { return queue_.size() + flight_.size(); }
    /// Drops every queued tile (in-flight ones still arrive).
    void cancel() { queue_.clear(); }

    /// Where the world base map's archive lies on this computer (read by
    /// every renderer once it exists); empty: none.
    static void setBaseMapPath(const std::string& path);
    /// The base map's archive was replaced: every renderer reads it anew.
    static void baseMapChanged();
    /// Keeps an archive the content server sent as the base map (at the
    /// path set), once it reads as a sound archive; false with the reason
    /// otherwise, the old one kept.
    static bool storeBaseMap(std::vector<std::uint8_t> bytes, std::string& why);
    /// True once after this renderer read a new base map: tiles drawn
    /// without it want drawing again.
    bool takeBaseMapChange();
    /// The country names of a tile, from the data its drawing uses.
    std::vector<MapTileLabel> labels(int z, int x, int y);

private:
    struct Job;
    struct Prepared;
    std::shared_ptr<Prepared> prepare(int z, int x, int y);
    /// The vector tile a tile is drawn from and the tile it belongs to: the
    /// store's, else the base map's; none without either.
    std::shared_ptr<const std::string> sourceOf(int z, int x, int y, MercatorTile& stored);
    void readBaseMap();

    /// The loaded style with its render layers and programs.
    struct Styled;

    std::string appDir_;
    std::unique_ptr<Styled> style_;
    std::shared_ptr<LocalTilesOvtTileReader> reader_;
    std::unique_ptr<ZstandardD> decompressor_;
    std::shared_ptr<MapDepthTexture> depth_;
    std::unique_ptr<OVTilesArchiveFile> baseMap_;
    int baseMapGeneration_ = -1;
    bool baseMapChanged_ = false;
    struct Key {
        int z, x, y;
    };
    std::deque<Key> queue_;
    std::vector<std::unique_ptr<Job>> flight_;
};
