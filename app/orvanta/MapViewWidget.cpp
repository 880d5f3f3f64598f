/*
 * Paints a 2-D map into an ImGui window from tiles that are rendered around the engine's frame and
 * kept as OpenGL textures. beforeFrame() asks for the covering tiles that are neither kept nor on
 * their way, draw() applies the pointer to the camera and paints the textures that exist, and
 * afterFrame() uploads what arrived and trims the cache. A tile's key waits in requested_ or
 * reliefQueue_ until it gets an entry in textures_, which may also say that there is nothing to
 * show. Uploads and deletions need the GL context to be current, in the destructor too.
 */
#include "MapViewWidget.h"

#include <imgui.h>

#include "UiProbe.h"
#include "screens/MapScreenModel.h"

#include <algorithm>
#include <cmath>

namespace {

/// Textures kept (512 x 512 each); the least recently drawn go first.
constexpr std::size_t kMaxTextures = 96;
/// The background of a place without map data (the style's land colour).
constexpr ImU32 kNoDataColour = IM_COL32(242, 239, 233, 255);

// Turns a colour packed as 0xRRGGBBAA into ImGui's own order: 0xF40F97FF gives red 244, green 15,
// blue 151 and alpha 255. The alpha is the lowest byte, which draw() tests by itself before
// filling a polygon.
ImU32 colour(std::uint32_t rgba) {
    return IM_COL32((rgba >> 24) & 0xff, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff, rgba & 0xff);
}

}  // namespace

// Returns a reference to the slot, so callers read and set the shown widget through the same call.
// The slot does not own the widget and is null until one is set.
MapViewWidget*& MapViewWidget::active() {
    static MapViewWidget* widget = nullptr;
    return widget;
}

MapViewWidget::MapViewWidget(std::string appDir, std::string stylePath)
    : renderer_(appDir), hillShade_(appDir) {
    styleLoaded_ = renderer_.loadStyle(stylePath);
}

MapViewWidget::~MapViewWidget() {
    // Clears the slot only if it still points here: when another map was made active before this
    // one is destroyed, that registration has to survive.
    if (active() == this)
        active() = nullptr;
    for (auto& [key, texture] : textures_)
        if (texture.name)
            glDeleteTextures(1, &texture.name);
}

// Empties the kept tiles and the work under way together. If requested_ kept its keys after the
// cancel, afterFrame() could take them for tiles without data and mark them empty.
void MapViewWidget::dropTextures() {
    for (auto& [key, texture] : textures_)
        if (texture.name)
            glDeleteTextures(1, &texture.name);
    textures_.clear();
    recent_.clear();
    reliefQueue_.clear();
    names_.clear();
    renderer_.cancel();
    requested_.clear();
}

bool MapViewWidget::beforeFrame(const WebMercatorMap& map) {
    // A base map that arrived since: the tiles drawn without it again.
    if (renderer_.takeBaseMapChange())
        dropTextures();
    // Set before the loop, because withoutVectors() reads it to choose between the relief and an
    // empty tile.
    shaded_ = map.mapType() == MapType::terrain;
    for (const MapTileSlot& slot : map.coveringTiles()) {
        const Key key{slot.z, slot.x, slot.y};
        // A key found in one of these three places is not asked for again. Empty entries in
        // textures_ count too, so a tile without data does not cost a request in each frame.
        if (textures_.contains(key) || requested_.contains(key) ||
            std::find(reliefQueue_.begin(), reliefQueue_.end(), key) != reliefQueue_.end())
            continue;
        if (!renderer_.request(slot.z, slot.x, slot.y)) {
            withoutVectors(key);
            continue;
        }
        requested_[key] = true;
    }
    renderer_.submit();
    return loading();
}

void MapViewWidget::withoutVectors(const Key& key) {
    // The terrain map still shows the relief where elevation is installed.
    if (shaded_)
        reliefQueue_.push_back(key);
    else
        textures_[key] = Texture{0, true};
}

void MapViewWidget::shadeNextRelief() {
    if (reliefQueue_.empty())
        return;
    const auto [z, x, y] = reliefQueue_.front();
    reliefQueue_.pop_front();
    // Shading takes a while: one tile a frame keeps the window answering.
    MapTileImage image{z, x, y, MapTileRenderer_Bridge::kSize, {}};
    image.rgba.resize(std::size_t(image.size) * image.size * 4);
    // The shading works on existing pixels, so the tile first becomes opaque land colour. The
    // constant is in ImGui's packed order, hence ImGui's shifts to take it apart.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = (kNoDataColour >> IM_COL32_R_SHIFT) & 0xff;
        image.rgba[i + 1] = (kNoDataColour >> IM_COL32_G_SHIFT) & 0xff;
        image.rgba[i + 2] = (kNoDataColour >> IM_COL32_B_SHIFT) & 0xff;
        image.rgba[i + 3] = 0xff;
    }
    const Key key{z, x, y};
    // Without elevation the pixels are thrown away and an empty entry is stored: draw() shows the
    // outline, and beforeFrame() does not queue the tile again. The key stays out of recent_, as
    // there is no GL texture to evict.
    if (!hillShade_.shade(z, x, y, image.size, image.rgba)) {
        textures_[key] = Texture{0, true};
        return;
    }
    textures_[key] = Texture{upload(image), false};
    recent_.push_front(key);
}

// The caller owns the returned texture name and has to store it in textures_, from where the
// textures are deleted.
GLuint MapViewWidget::upload(const MapTileImage& image) {
    // The earlier binding is restored at the end, so other code drawing in this GL context finds
    // its texture still bound.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // No mipmaps are uploaded, so the filter must be one that needs none; with GL's default the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the linear filter from mixing in the opposite edge, which would show as seams
    // between neighbouring tiles.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.size, image.size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return name;
}

void MapViewWidget::afterFrame() {
    for (MapTileImage& image : renderer_.takeFinished()) {
        const Key key{image.z, image.x, image.y};
        // Arrived tiles leave requested_ first, so what is left there once nothing is pending are
        // the tiles that never came.
        requested_.erase(key);
        // The terrain map's relief; tiles outside the elevation data stay flat.
        if (shaded_)
            hillShade_.shade(image.z, image.x, image.y, image.size, image.rgba);
        textures_[key] = Texture{upload(image), false};
        recent_.push_front(key);
    }
    // Tiles the renderer dropped (their data could not be read) show no map.
    if (renderer_.pending() == 0) {
        // withoutVectors() does not touch requested_, so it may be called while iterating over it.
        for (const auto& [key, asked] : requested_)
            withoutVectors(key);
        requested_.clear();
    }
    shadeNextRelief();
    // Evicts from the back, where the tile drawn longest ago sits: with 98 keys, two go. If such a
    // tile comes into view again, beforeFrame() asks for it anew.
    while (recent_.size() > kMaxTextures) {
        const Key key = recent_.back();
        recent_.pop_back();
        if (auto it = textures_.find(key); it != textures_.end()) {
            if (it->second.name)
                glDeleteTextures(1, &it->second.name);
            textures_.erase(it);
        }
    }
}

// Handles the pointer before laying out the tiles, so a pan or zoom already shows in the same
// frame.
MapViewWidget::Events MapViewWidget::draw(WebMercatorMap& map, float width, float height) {
    Events events;
    map.setViewSize(width, height);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##map", ImVec2(width, height));
    ImGuiIO& io = ImGui::GetIO();
    // The pointer as the window's events left it, in the interface's
    // points (the layer feeds ImGui from the events: a synthetic or remote
    // drag moves no desktop pointer); off the window, where it was last.
    const bool pointerValid = ImGui::IsMousePosValid(&io.MousePos);
    const float pointerX = pointerValid ? io.MousePos.x : lastX_;
    const float pointerY = pointerValid ? io.MousePos.y : lastY_;
    if (ImGui::IsItemActivated()) {
        pressX_ = lastX_ = pointerX;
        pressY_ = lastY_ = pointerY;
    }
    if (ImGui::IsItemActive()) {
        // Up to 2 points of movement still count as a tap. The last position follows the pointer
        // before that too, so the map does not jump when the drag starts: pressed at x 100, then
        // at 101, then at 104, it pans by 3, not 4.
        if (!dragging_ && std::hypot(pointerX - pressX_, pointerY - pressY_) > 2.0)
            dragging_ = true;
        if (dragging_ && (pointerX != lastX_ || pointerY != lastY_)) {
            map.pan(pointerX - lastX_, pointerY - lastY_);
            events.cameraChanged = true;
        }
        lastX_ = pointerX;
        lastY_ = pointerY;
    }
    if (ImGui::IsItemDeactivated()) {
        // The release tells a drag from a tap. A tap is relative to the map's corner: released at
        // (340, 260) with the corner at (40, 60), it is (300, 200).
        if (dragging_)
            events.cameraIdle = true;
        else
            events.tap = std::make_pair(pointerX - double(origin.x), pointerY - double(origin.y));
        dragging_ = false;
    }
    if (ImGui::IsItemHovered() && io.MouseWheel != 0.0f) {
        // A wheel turn has no release, so it is reported as a change and its end at once.
        map.wheel(io.MouseWheel, pointerX - double(origin.x), pointerY - double(origin.y));
        events.cameraChanged = true;
        events.cameraIdle = true;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(origin, ImVec2(origin.x + width, origin.y + height), true);
    list->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + height), kNoDataColour);
    for (const MapTileSlot& slot : map.coveringTiles()) {
        const ImVec2 a(origin.x + float(slot.left), origin.y + float(slot.top));
        const ImVec2 b(a.x + float(slot.size), a.y + float(slot.size));
        auto it = textures_.find({slot.z, slot.x, slot.y});
        if (it != textures_.end() && it->second.name) {
            list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(it->second.name)), a, b);
            // Moving the key to the front makes the eviction in afterFrame() follow the order of
            // drawing, not of loading.
            recent_.remove(it->first);
            recent_.push_front(it->first);
        } else {
            // Not drawn (yet): the tile's outline keeps the map readable.
            list->AddRect(a, b, IM_COL32(200, 196, 188, 255));
        }
    }
    // Overlays in z-order (stable: equal z keep the order they were added in).
    std::vector<std::shared_ptr<MapOverlay>> overlays = map.overlays();
    std::stable_sort(overlays.begin(), overlays.end(),
                     [](const auto& a, const auto& b) { return a->zIndex < b->zIndex; });
    for (const auto& overlay : overlays) {
        std::vector<ImVec2> points;
        for (const MapPoint& point : overlay->points) {
            const auto [x, y] = map.toView(point);
            points.emplace_back(origin.x + float(x), origin.y + float(y));
        }
        // The marker case reads points[0], so an overlay without points has to stop here.
        if (points.empty())
            continue;
        switch (overlay->kind) {
        case MapOverlay::Kind::marker:
            if (overlay->icon == MapScreenModel::kOwnPositionIcon) {
                // The computer's own position: a blue dot in a pale ring.
                list->AddCircleFilled(points[0], 12.0f, IM_COL32(66, 133, 244, 70));
                list->AddCircleFilled(points[0], 6.0f, IM_COL32(66, 133, 244, 255));
                list->AddCircle(points[0], 6.0f, IM_COL32(255, 255, 255, 255), 0, 2.0f);
                UiProbe::rect("map:own position", points[0].x - 6, points[0].y - 6, 12, 12);
                break;
            }
            list->AddCircleFilled(points[0], 7.0f, IM_COL32(244, 15, 151, 255));
            list->AddCircle(points[0], 7.0f, IM_COL32(255, 255, 255, 255), 0, 2.0f);
            break;
        case MapOverlay::Kind::polygon:
            if ((overlay->fill & 0xff) != 0)
                list->AddConvexPolyFilled(points.data(), int(points.size()), colour(overlay->fill));
            if (overlay->strokeWidth > 0)
                list->AddPolyline(points.data(), int(points.size()), colour(overlay->stroke),
                                  ImDrawFlags_Closed, overlay->strokeWidth);
            break;
        case MapOverlay::Kind::polyline:
            list->AddPolyline(points.data(), int(points.size()), colour(overlay->stroke),
                              ImDrawFlags_None, overlay->strokeWidth);
            break;
        }
    }
    drawNames(map, origin);
    list->PopClipRect();
    if (loading())
        UiProbe::rect("map:loading", origin.x, origin.y, 1, 1);
    return events;
}

void MapViewWidget::drawNames(const WebMercatorMap& map, ImVec2 origin) {
    // Points into the lists held by names_. That is why names_ is emptied before the first pointer
    // is taken: adding to a std::map leaves its other entries in place, but clearing it later
    // would leave the pointers dangling.
    struct Placed {
        const MapTileLabel* label;
        ImVec2 at;
    };
    std::vector<Placed> names;
    // Kept per tile while it is shown; a long pan starts the list anew.
    if (names_.size() > 512)
        names_.clear();
    for (const MapTileSlot& slot : map.coveringTiles()) {
        const Key key{slot.z, slot.x, slot.y};
        auto it = names_.find(key);
        if (it == names_.end())
            it = names_.emplace(key, renderer_.labels(slot.z, slot.x, slot.y)).first;
        // A label's position is a fraction of its tile: x 0.5 in a tile of size 512 at left 100
        // lands at 356 from the map's corner.
        for (const MapTileLabel& label : it->second)
            names.push_back({&label, ImVec2(origin.x + float(slot.left + label.x * slot.size),
                                            origin.y + float(slot.top + label.y * slot.size))});
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const Placed& a, const Placed& b) { return a.label->rank < b.label->rank; });
    ImDrawList* list = ImGui::GetWindowDrawList();
    std::vector<ImVec4> taken;
    const ImU32 halo = kNoDataColour, ink = IM_COL32(70, 80, 96, 255);
    for (const Placed& placed : names) {
        const char* text = placed.label->name.c_str();
        const ImVec2 size = ImGui::CalcTextSize(text);
        const ImVec2 at(placed.at.x - size.x / 2, placed.at.y - size.y / 2);
        // The text is centred on its place and gets a margin of 4 points at the sides and 2 above
        // and below. A 60 x 14 text at (200, 100) starts at (170, 93) and takes the box from (166,
        // 91) to (234, 109).
        const ImVec4 box(at.x - 4, at.y - 2, at.x + size.x + 4, at.y + size.y + 2);
        // Names come in rising rank, so the lower rank keeps the space and a later name that
        // overlaps it is left out for this frame. Boxes that merely touch both stay.
        if (std::any_of(taken.begin(), taken.end(), [&](const ImVec4& t) {
                return box.x < t.z && t.x < box.z && box.y < t.w && t.y < box.w;
            }))
            continue;
        taken.push_back(box);
        for (const ImVec2 d : {ImVec2(-1, 0), ImVec2(1, 0), ImVec2(0, -1), ImVec2(0, 1)})
            list->AddText(ImVec2(at.x + d.x, at.y + d.y), halo, text);
        list->AddText(at, ink, text);
        UiProbe::rect("map:name:" + placed.label->name, at.x, at.y, size.x, size.y);
    }
}
