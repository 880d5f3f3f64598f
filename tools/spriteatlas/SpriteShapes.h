#pragma once

#include <functional>
#include <string>
#include <vector>

/// One picture of an atlas: its name, its size in points (pixels at scale 1)
/// and how it is drawn.
struct SpriteShape {
    enum class Kind {
        Distance,  ///< signed distance: 0.75 on the edge, the renderers' SDF convention
        Blur,      ///< soft shadow: coverage fading out over the sprite's margin
        Colour,    ///< full-colour picture (hint atlas)
    };
    std::string name;
    float width = 0;
    float height = 0;
    Kind kind = Kind::Distance;
    /// Signed distance in points from the shape's edge (negative inside) at a
    /// point given in points from the sprite's centre (x right, y down).
    std::function<float(float x, float y)> distance;
    /// For colour pictures: RGBA at a point (x, y from the centre, in points).
    std::function<void(float x, float y, float* rgba)> colour;
};

/// A mask drawn from a signed distance in points.
SpriteShape distanceShape(std::string name, float w, float h, std::function<float(float, float)> d);

/// The pictures of the main atlas (tinted masks).
std::vector<SpriteShape> mainSprites();
/// The control icons among them (shutter, positioning, pointers, dialogs;
/// the small logo of the start-up dialog comes with the demo visuals).
std::vector<SpriteShape> panoramaControlSprites();
/// The icons of buttons, sheets, menus and dialogs.
std::vector<SpriteShape> iconSprites();
/// The amenity pictures the labels draw (grill, its fire frames, animals).
std::vector<SpriteShape> amenitySprites();
/// Adds the manual's hint pictures and the about page's row icons; those of
/// hints about a control are copies of that control's icon, so it comes last.
void addManualSprites(std::vector<SpriteShape>& sprites);
/// The pictures of the hint atlas (in colour).
std::vector<SpriteShape> hintSprites();
