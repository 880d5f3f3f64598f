#pragma once

#include <map>
#include <string>
#include <vector>

/// The icons of the program's sprite atlas for the window's screens: the
/// frame table and the picture read from the resources, the distance field
/// turned into a white mask that a screen tints. The GL texture is made on
/// the first draw (it needs the window's context). UI thread only.
class AtlasIcons {
public:
    struct Frame {
        int x = 0, y = 0, w = 0, h = 0;
    };

    /// Reads "<folder>/<base>.json" and its picture; false (no icons) when
    /// either is missing or unreadable.
    bool load(const std::string& folder, const std::string& base);
    bool has(const std::string& name) const { return frames_.count(name) != 0; }
    const std::map<std::string, Frame>& frames() const { return frames_; }
    int width() const { return width_; }
    int height() const { return height_; }
    /// Coverage 0-255 of the mask at a pixel (for tests and the texture).
    unsigned char coverage(int x, int y) const;

    /// Draws the named icon `side` pixels square at the cursor in the
    /// colour (ImGui's packed colour); an unknown name leaves the room empty.
    void draw(const std::string& name, float side, unsigned int colour);

private:
    unsigned int texture();

    std::map<std::string, Frame> frames_;
    std::vector<unsigned char> mask_;
    int width_ = 0, height_ = 0;
    unsigned int texture_ = 0;
};
