#pragma once

#include <GLES3/gl3.h>
#include <imgui.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "app/Common/bridge/HillShade_Bridge.h"
#include "app/Common/bridge/MapTileRenderer_Bridge.h"
#include "screens/WebMercatorMap.h"

/// The desktop's 2-D map: draws a `WebMercatorMap` with ImGui from tiles of
/// the installed vector map (drawn by the engine's map renderer through the
/// bridge), hill-shaded from the elevation tiles on the terrain map (where
/// only elevation is installed, the relief alone on the land colour), and
/// the map's overlays on top. Where nothing is installed the world base map
/// shows land, sea and borders, and the countries' names over it all. Drag pans, the wheel zooms about the pointer,
/// a click is a tap. Tiles are kept as textures, so panning over them draws
/// no new tile.
class MapViewWidget {
public:
    /// `appDir` holds the tile stores; `stylePath` the map style.
    MapViewWidget(std::string appDir, std::string stylePath);
    ~MapViewWidget();

    /// Before the engine's frame: queues the tiles the view needs and
    /// records their drawing. True while tiles are on their way.
    bool beforeFrame(const WebMercatorMap& map);
    /// After the frame: turns arrived tiles into textures.
    void afterFrame();

    struct Events {
        bool cameraChanged = false;
        bool cameraIdle = false;  // a drag or wheel turn ended
        std::optional<std::pair<double, double>> tap;  // view point
    };
    /// Draws the map into the current ImGui window at the cursor, `width` x `height`.
    Events draw(WebMercatorMap& map, float width, float height);

    bool hasMapData() const { return styleLoaded_; }
    std::size_t textureCount() const { return textures_.size(); }
    std::size_t pending() const { return renderer_.pending(); }
    /// Whether tiles the view needs are still on their way.
    bool loading() const {
        return renderer_.pending() > 0 || !requested_.empty() || !reliefQueue_.empty();
    }

    /// The one widget the window's frame loop pumps (the shown map screen's).
    static MapViewWidget*& active();

private:
    using Key = std::tuple<int, int, int>;
    struct Texture {
        GLuint name = 0;
        bool empty = false;  // the store has no data for the tile
    };
    GLuint upload(const MapTileImage& image);
    /// A tile without vector data: queued for its relief on the terrain
    /// map, else shown empty.
    void withoutVectors(const Key& key);
    /// Shades the next queued relief tile from the elevation alone.
    void shadeNextRelief();
    /// Forgets every drawn tile (the data they came from changed).
    void dropTextures();
    /// Writes the country names of the shown tiles over the map, the
    /// widest first, none over another.
    void drawNames(const WebMercatorMap& map, ImVec2 origin);

    MapTileRenderer_Bridge renderer_;
    HillShade_Bridge hillShade_;
    bool styleLoaded_ = false;
    bool shaded_ = true;
    std::map<Key, Texture> textures_;
    std::list<Key> recent_;
    std::map<Key, bool> requested_;
    std::deque<Key> reliefQueue_;
    std::map<Key, std::vector<MapTileLabel>> names_;
    bool dragging_ = false;
    float pressX_ = 0, pressY_ = 0, lastX_ = 0, lastY_ = 0;
};
