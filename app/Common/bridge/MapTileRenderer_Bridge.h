#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class LocalTilesOvtTileReader;
class MapDepthTexture;
class ZstandardD;

/// One drawn map tile: RGBA8 pixels, rows from the north edge.
struct MapTileImage {
    int z = 0, x = 0, y = 0;
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

/// Draws Web-Mercator tiles of the installed vector map (the offline Ovt
/// store) with the engine's map renderer and a map style, for the shell's
/// 2-D map: a tile is drawn into a render target in the next frame of the
/// graphics layer and its pixels read back the frame after. Tiles deeper
/// than the store's deepest zoom are drawn from their ancestor, enlarged.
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

private:
    struct Job;
    struct Prepared;
    std::shared_ptr<Prepared> prepare(int z, int x, int y);

    /// The loaded style with its render layers and programs.
    struct Styled;

    std::string appDir_;
    std::unique_ptr<Styled> style_;
    std::shared_ptr<LocalTilesOvtTileReader> reader_;
    std::unique_ptr<ZstandardD> decompressor_;
    std::shared_ptr<MapDepthTexture> depth_;
    struct Key {
        int z, x, y;
    };
    std::deque<Key> queue_;
    std::vector<std::unique_ptr<Job>> flight_;
};
