#include "SpriteShapes.h"

#include <algorithm>
#include <cmath>

#include "SpriteGeometry.h"

SpriteShape distanceShape(std::string name, float w, float h,
                          std::function<float(float, float)> d) {
    return {std::move(name), w, h, SpriteShape::Kind::Distance, std::move(d), {}};
}

namespace {

using namespace geometry;

/// The logo: two peaks in a ring, 64 points across.
float logo(float x, float y) {
    auto peak = [x, y](float ax, float ay, float k) {
        return (ay + k * std::fabs(x - ax) - y) / std::hypot(1.0f, k);
    };
    const float peaks =
        std::max({std::min(peak(-6, -13, 1.3f), peak(10, -4, 1.1f)), y - 13, circle(x, y, 25)});
    return std::min(std::fabs(circle(x, y, 28)) - 2.5f, peaks);
}

SpriteShape blurShape(std::string name, float w, float h, std::function<float(float, float)> d) {
    return {std::move(name), w, h, SpriteShape::Kind::Blur, std::move(d), {}};
}

}  // namespace

std::vector<SpriteShape> mainSprites() {
    std::vector<SpriteShape> s;
    // Point frames by size, drawn with a margin for the soft edge.
    for (int size : {6, 8, 10, 12, 16}) {
        const float r = size / 2.0f;
        const float box = size + 4.0f;
        const auto n = std::to_string(size);
        s.push_back(distanceShape("circlesmooth" + n, box, box,
                                  [r](float x, float y) { return circle(x, y, r); }));
        s.push_back(distanceShape("circle" + n, box, box, [r](float x, float y) {
            return std::max(circle(x, y, r), -circle(x, y, r * 0.55f));
        }));
        s.push_back(distanceShape("square" + n, box, box,
                                  [r](float x, float y) { return ::box(x, y, r * 0.85f, r * 0.85f); }));
        // Point sprites sample the atlas with its rows running up the screen:
        // the triangle is stored upside down so that it points up.
        s.push_back(distanceShape("triangle" + n, box, box,
                                  [r](float x, float y) { return triangle(x, -y, r); }));
    }
    // Shadows are the top-left quarter of a soft ring around a circle of the
    // size, centred on the frame's bottom-right corner: the widgets turn the
    // quarter into all four corners and stretch its edge column and row
    // between them. "shadow" is the tight one; "gauss" twice as soft.
    for (int size : {40, 80}) {
        const float r = size / 2.0f;
        const float q = size * 0.75f;  // the ring is 1.5 circles wide
        const auto n = std::to_string(size);
        s.push_back(distanceShape("circle" + n, size + 4.0f, size + 4.0f,
                                  [r](float x, float y) { return circle(x, y, r); }));
        s.push_back(blurShape("circle" + n + "shadow", q, q, [r, q](float x, float y) {
            return circle(x - q / 2, y - q / 2, r);
        }));
        s.push_back(blurShape("circle" + n + "gauss", q, q, [r, q](float x, float y) {
            return 0.5f * circle(x - q / 2, y - q / 2, 0.9f * r);
        }));
    }
    s.push_back(distanceShape("square", 16, 16, [](float x, float y) { return box(x, y, 7, 7); }));
    // Demo visuals: a large arrow pointing left (its owner turns it) and the
    // small logo, two peaks in a ring.
    s.push_back(distanceShape("arrow_large", 96, 48, [](float x, float y) {
        const float k = 20.0f / 30.0f;
        const float head = std::max(x + 14, (std::fabs(y) - (x + 44) * k) / std::hypot(1.0f, k));
        return std::min(head, box(x - 13, y, 27, 6));
    }));
    s.push_back(distanceShape("orvanta_small", 64, 64, logo));
    // The same a quarter the size, for the logo button in the corner.
    s.push_back(distanceShape("orvanta_xsmall", 16, 16,
                              [](float x, float y) { return logo(4 * x, 4 * y) / 4; }));
    s.push_back(distanceShape("roundedrect", 80, 80,
                              [](float x, float y) { return roundedBox(x, y, 38, 38, 12); }));
    s.push_back(distanceShape("slidercenter", 8, 28,
                              [](float x, float y) { return roundedBox(x, y, 2, 12, 2); }));
    s.push_back(distanceShape("angle", 28, 28, [](float x, float y) {
        return std::min(segment(x, y, -6, -8, 4, 0, 2.2f), segment(x, y, 4, 0, -6, 8, 2.2f));
    }));
    s.push_back(distanceShape("cross", 28, 28, [](float x, float y) {
        return std::min(segment(x, y, -7, -7, 7, 7, 2), segment(x, y, -7, 7, 7, -7, 2));
    }));
    s.push_back(distanceShape("unchecked", 32, 32, [](float x, float y) {
        return std::fabs(roundedBox(x, y, 13, 13, 4)) - 1.5f;
    }));
    s.push_back(distanceShape("reset", 28, 28, [](float x, float y) {
        // A ring open at the top right with an arrow head at the gap.
        const float ring = std::fabs(circle(x, y, 8)) - 1.8f;
        const float gap = box(x - 5, y + 5, 5, 5);
        return std::min(std::max(ring, -gap), std::min(segment(x, y, 1, -11, 6, -7, 1.8f),
                                                       segment(x, y, 6, -7, 1, -3, 1.8f)));
    }));
    s.push_back(distanceShape("exclamation", 28, 28, [](float x, float y) {
        return std::min(segment(x, y, 0, -10, 0, 3, 2.2f), circle(x, y - 9, 2.4f));
    }));
    s.push_back(distanceShape("download_arrow", 28, 28, [](float x, float y) {
        return std::min({segment(x, y, 0, -10, 0, 6, 2), segment(x, y, -7, -1, 0, 6, 2),
                         segment(x, y, 7, -1, 0, 6, 2)});
    }));
    s.push_back(distanceShape("download_underscore", 28, 8,
                              [](float x, float y) { return segment(x, y, -10, 0, 10, 0, 2); }));
    s.push_back(distanceShape("flag", 32, 32, [](float x, float y) {
        return std::min(segment(x, y, -9, -12, -9, 13, 1.8f), box(x - 2, y + 5, 10, 6.5f));
    }));
    s.push_back(distanceShape("star", 32, 32, [](float x, float y) { return star(x, y, 14); }));
    s.push_back(distanceShape("library", 32, 32, [](float x, float y) {
        return std::min({box(x + 8, y, 3, 12), box(x, y, 3, 12), box(x - 9, y + 1, 3, 11)});
    }));
    s.push_back(distanceShape("triangle", 32, 32, [](float x, float y) { return triangle(x, y, 14); }));
    s.push_back(distanceShape("marker", 32, 32, [](float x, float y) {
        return std::max(circle(x, y + 4, 10), -circle(x, y + 4, 4));
    }));
    for (auto* more : {panoramaControlSprites, iconSprites, amenitySprites})
        for (auto& shape : more())
            s.push_back(std::move(shape));
    addManualSprites(s);
    return s;
}

/// The icons of the panorama's round controls, pointers and dialogs.
std::vector<SpriteShape> panoramaControlSprites() {
    std::vector<SpriteShape> s;
    // Shutter: a ring with three blades, so that its turn is visible.
    s.push_back(distanceShape("snapshot", 32, 32, [](float x, float y) {
        const float ring = std::fabs(circle(x, y, 11)) - 1.8f;
        return std::min({ring, segment(x, y, 0, -11, 5, 2, 1.6f), segment(x, y, 9.5f, 5.5f, -4.5f, 3, 1.6f),
                         segment(x, y, -9.5f, 5.5f, -0.5f, -5, 1.6f)});
    }));
    // Positioning target: a ring with four ticks (the same at every quarter turn).
    s.push_back(distanceShape("gps", 32, 32, [](float x, float y) {
        const float ring = std::fabs(circle(x, y, 7.5f)) - 1.8f;
        return std::min({ring, circle(x, y, 2.5f), segment(x, y, 0, -13, 0, -8, 1.6f),
                         segment(x, y, 0, 8, 0, 13, 1.6f), segment(x, y, -13, 0, -8, 0, 1.6f),
                         segment(x, y, 8, 0, 13, 0, 1.6f)});
    }));
    // The show-me arrow: it stands on the side of the circle away from the
    // peak and points through the centre towards it, so the picture points
    // down, at the centre below it.
    s.push_back(distanceShape("show_me_large", 40, 40,
                              [](float x, float y) { return triangle(x, -y + 1, 16); }));
    // A small map pin with a hole, its tip at the bottom (it sits on a badge).
    s.push_back(distanceShape("mapmarker", 16, 16, [](float x, float y) {
        const float body = std::min(circle(x, y + 2, 4.5f), triangle(x, -(y - 2), 5));
        return std::max(body, -circle(x, y + 2, 1.6f));
    }));
    // Four arrows apart: move the picture in any direction.
    s.push_back(distanceShape("cameraadjustment", 40, 40, [](float x, float y) {
        float d = std::min(segment(x, y, -13, 0, 13, 0, 1.6f), segment(x, y, 0, -13, 0, 13, 1.6f));
        for (const auto& [dx, dy] : {std::pair{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}}) {
            const float tx = 14 * dx, ty = 14 * dy;
            d = std::min({d, segment(x, y, tx, ty, tx - 5 * dx - 5 * dy, ty - 5 * dy - 5 * dx, 1.6f),
                          segment(x, y, tx, ty, tx - 5 * dx + 5 * dy, ty - 5 * dy + 5 * dx, 1.6f)});
        }
        return d;
    }));
    // Save: an arrow down into a tray.
    s.push_back(distanceShape("save", 32, 32, [](float x, float y) {
        return std::min({segment(x, y, 0, -11, 0, 4, 1.8f), segment(x, y, -6, -2, 0, 4, 1.8f),
                         segment(x, y, 6, -2, 0, 4, 1.8f), segment(x, y, -11, 3, -11, 11, 1.8f),
                         segment(x, y, -11, 11, 11, 11, 1.8f), segment(x, y, 11, 11, 11, 3, 1.8f)});
    }));
    return s;
}

std::vector<SpriteShape> hintSprites() {
    std::vector<SpriteShape> s;
    auto hint = [&](std::string name, float r, float g, float b) {
        SpriteShape shape{std::move(name), 64, 64, SpriteShape::Kind::Colour,
                          [](float x, float y) { return circle(x, y, 28); }, {}};
        shape.colour = [r, g, b](float x, float y, float* rgba) {
            const float d = circle(x, y, 28);
            const float inner = circle(x, y, 12);
            const float a = std::clamp(0.5f - d, 0.0f, 1.0f);
            const float dot = std::clamp(0.5f - inner, 0.0f, 1.0f);
            rgba[0] = r * (1 - dot) + dot;
            rgba[1] = g * (1 - dot) + dot;
            rgba[2] = b * (1 - dot) + dot;
            rgba[3] = a;
        };
        s.push_back(std::move(shape));
    };
    hint("hint_compass", 0.0f, 0.757f, 0.965f);
    hint("hint_tap", 0.957f, 0.059f, 0.459f);
    hint("hint_pinch", 0.486f, 0.831f, 0.004f);
    hint("hint_tilt", 1.0f, 0.753f, 0.0f);
    return s;
}
