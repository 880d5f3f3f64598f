#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/Common/bridge/MainController_Bridge.h"

/// The icons of the program's sprite atlas for the window's screens: the
/// atlas the engine read (at this screen's scale, so one atlas pixel is one
/// pixel of the window), its distance field turned into a white mask that a
/// screen tints. The GL texture is made on the first draw (it needs the
/// window's context) and deleted with the icons: their holder lets go once
/// the frames that drew them are shown. UI thread only.
class AtlasIcons {
public:
    using Frame = BridgeSpriteAtlas::Frame;

    AtlasIcons() = default;
    ~AtlasIcons();
    AtlasIcons(const AtlasIcons&) = delete;
    AtlasIcons& operator=(const AtlasIcons&) = delete;

    /// Takes the atlas's frames and makes the mask; false (no icons) when
    /// the atlas is empty or its field does not fill its size.
    bool load(const BridgeSpriteAtlas& atlas);
    bool has(const std::string& name) const { return frames_.count(name) != 0; }
    const std::map<std::string, Frame>& frames() const { return frames_; }
    int width() const { return width_; }
    int height() const { return height_; }
    /// Coverage 0-255 of the mask at a pixel (for tests and the texture).
    unsigned char coverage(int x, int y) const;

    /// Draws the named icon `side` pixels square at the cursor in the
    /// colour (ImGui's packed colour); an unknown name leaves the room empty.
    void draw(const std::string& name, float side, unsigned int colour);
    /// The mask's GL texture, made on the first call with the window's
    /// context current; 0 without icons.
    unsigned int texture();

private:
    std::map<std::string, Frame> frames_;
    std::vector<unsigned char> mask_;
    int width_ = 0, height_ = 0;
    unsigned int texture_ = 0;
};
