// The icons of the buttons, sheets, menus and dialogs, and the amenity
// pictures: line drawings with strokes of one width, 32 points square.

#include <array>
#include <cmath>
#include <string>

#include "SpriteGeometry.h"
#include "SpriteIconLines.h"
#include "SpriteShapes.h"

namespace {

using namespace geometry;
using namespace iconlines;

/// A compass face: a ring and a needle, the north half filled.
float compass(float x, float y, float r) {
    const float s = r / 12;
    const float north = filledTriangle(x, y, -3.5f * s, 0, 0, -9 * s, 3.5f * s, 0);
    const float south = std::fabs(filledTriangle(x, y, 3.5f * s, 0, 0, 9 * s, -3.5f * s, 0)) - 1.0f;
    return std::min({ring(x, y, r, 1.6f), north, south});
}

float clockHands(float x, float y, float r) {
    return std::min(line(x, y, 0, 0, 0, -0.65f * r, 1.6f),
                    line(x, y, 0, 0, 0.45f * r, 0.3f * r, 1.6f));
}

/// A calendar sheet with its two rings, the top band filled.
float calendar(float x, float y) {
    const float sheet = roundedBox(x, y - 1, 12, 11, 2.5f);
    return std::min({std::fabs(sheet) - 1.6f, std::max(sheet, y + 5),
                     line(x, y, -5, -14, -5, -9, 1.6f), line(x, y, 5, -14, 5, -9, 1.6f)});
}

std::vector<SpriteShape> sheetIcons() {
    std::vector<SpriteShape> s;
    // Two sheets, the back one cut where the front one lies over it.
    s.push_back(icon("copy", [](float x, float y) {
        const float front = roundedBox(x - 3, y - 3, 7, 9, 2);
        const float back = std::fabs(roundedBox(x + 3, y + 3, 7, 9, 2)) - kThin;
        return std::min(std::fabs(front) - kThin, std::max(back, -(front - 2.5f)));
    }));
    // A track between a start ring and an end point.
    s.push_back(icon("gpx", [](float x, float y) {
        const float track =
            std::min({line(x, y, -7.5f, 6, -3, -2, 1.5f), line(x, y, -3, -2, 3, 4, 1.5f),
                      line(x, y, 3, 4, 8, -5, 1.5f)});
        return std::min({std::max(track, -circle(x + 10, y - 9, 4.5f)),
                         ring(x + 10, y - 9, 3, 1.4f), circle(x - 10, y + 9, 3.2f)});
    }));
    // A globe.
    s.push_back(icon("kml", [](float x, float y) {
        const float inside =
            std::min({std::fabs(ellipse(x, y, 5, 12)) - 1.3f, line(x, y, -12, 0, 12, 0, 1.3f),
                      line(x, y, 0, -12, 0, 12, 1.3f)});
        return std::min(ring(x, y, 12, 1.6f), std::max(inside, circle(x, y, 12)));
    }));
    // Three nodes linked from the left one.
    s.push_back(icon("share", [](float x, float y) {
        return std::min({circle(x - 8, y + 9, 3.8f), circle(x + 8, y, 3.8f),
                         circle(x - 8, y - 9, 3.8f), line(x, y, -8, 0, 8, -9, 1.5f),
                         line(x, y, -8, 0, 8, 9, 1.5f)});
    }));
    // A pencil leaning to the right, its tip at the bottom left.
    s.push_back(icon("edit", [](float x, float y) {
        const float u = (x - y) / std::sqrt(2.0f), v = (x + y) / std::sqrt(2.0f);
        const float body = std::max(box(u - 2, v, 8, 3.2f), -box(u - 6.5f, v, 0.7f, 4));
        const float tip = filledTriangle(u, v, -6, -3.2f, -6, 3.2f, -12, 0);
        return std::min(body, tip);
    }));
    // An eye: two arcs and the pupil.
    s.push_back(icon("eye", [](float x, float y) {
        const float almond = std::max(circle(x, y - 9, 15), circle(x, y + 9, 15));
        return std::min(std::fabs(almond) - 1.6f, circle(x, y, 3.5f));
    }));
    // A gull in flight: to fly over the terrain.
    s.push_back(icon("bird", [](float x, float y) {
        const float pi = float(M_PI);
        const float wings =
            arc(-std::fabs(x) + 6.5f, y - 3.5f, 6.5f, pi + 0.35f, 2 * pi - 0.05f, kStroke);
        return std::min(wings, ellipse(x, y - 3.5f, 2.6f, 2.2f));
    }));
    // A walker: to walk there.
    s.push_back(icon("walk", [](float x, float y) {
        return std::min({circle(x - 1.5f, y + 10.5f, 2.8f), line(x, y, 0.5f, -6, -1, 3),
                         line(x, y, 0.5f, -5, -5, -0.5f), line(x, y, 0.5f, -5, 5.5f, -1),
                         line(x, y, -1, 3, -5.5f, 12), line(x, y, -1, 3, 4, 7),
                         line(x, y, 4, 7, 4.5f, 12.5f)});
    }));
    // The mark flag, not yet set: the cloth as an outline.
    s.push_back(icon("flag_outlined", [](float x, float y) {
        return std::min(line(x, y, -9, -12, -9, 13), std::fabs(box(x - 2, y + 5, 9.5f, 6)) - 1.6f);
    }));
    s.push_back(icon("sun", [](float x, float y) {
        float d = circle(x, y, 5.5f);
        for (int i = 0; i < 8; ++i) {
            const float a = float(i) * float(M_PI) / 4;
            d = std::min(d, line(x, y, 9 * std::cos(a), 9 * std::sin(a), 12.5f * std::cos(a),
                                 12.5f * std::sin(a), 1.6f));
        }
        return d;
    }));
    s.push_back(icon("moon", [](float x, float y) {
        return std::max(circle(x, y, 11), -circle(x - 6, y + 4, 9.5f));
    }));
    // The mark groups.
    s.push_back(icon("mark_favorite", [](float x, float y) {
        return std::min({circle(x - 5.2f, y + 3, 5.8f), circle(x + 5.2f, y + 3, 5.8f),
                         filledTriangle(x, y, -10.6f, -1, 10.6f, -1, 0, 11.5f)});
    }));
    s.push_back(icon("mark_star", [](float x, float y) { return star(x, y, 13); }));
    s.push_back(icon("mark_bookmark", [](float x, float y) {
        return std::max(roundedBox(x, y, 7.5f, 12, 1.5f),
                        -filledTriangle(x, y, -7.5f, 13, 0, 6, 7.5f, 13));
    }));
    s.push_back(icon("mark_home", [](float x, float y) {
        const float roof = filledTriangle(x, y, -13, -1, 0, -12.5f, 13, -1);
        const float walls = box(x, y - 5, 8.5f, 7);
        return std::max(std::min(roof, walls), -box(x, y - 8.5f, 2.5f, 4));
    }));
    return s;
}

std::vector<SpriteShape> menuIcons() {
    std::vector<SpriteShape> s;
    // Three rails with their knobs at different places.
    s.push_back(icon("sliders", [](float x, float y) {
        float d = 1e9f;
        for (const auto& [rail, knob] : {std::pair{-8.0f, -5.0f}, {0.0f, 5.0f}, {8.0f, -1.0f}})
            d = std::min(
                {d, line(x, y, -12, rail, 12, rail, kThin), circle(x - knob, y - rail, 3.3f)});
        return d;
    }));
    s.push_back(icon("date", [](float x, float y) {
        float d = calendar(x, y);
        for (float dy : {2.0f, 7.0f})
            for (float dx : {-5.5f, 0.0f, 5.5f})
                d = std::min(d, box(x - dx, y - dy, 1.6f, 1.4f));
        return d;
    }));
    s.push_back(icon("time", [](float x, float y) {
        return std::min(ring(x, y, 12, kStroke), clockHands(x, y, 12));
    }));
    // Date and time: a calendar sheet with a clock on it.
    s.push_back(icon("datetime", [](float x, float y) {
        return std::min({calendar(x, y), ring(x, y - 2.5f, 5, 1.3f), clockHands(x, y - 2.5f, 5)});
    }));
    // How far: two ranges under an arrow pointing both ways.
    s.push_back(icon("visibilityrange", [](float x, float y) {
        const float ranges =
            std::max(std::min(peak(x, y, -4, -1, 1.2f), peak(x, y, 6, 3, 1.0f)), y - 11);
        float arrow = line(x, y, -12, -9, 12, -9, 1.5f);
        for (float side : {-1.0f, 1.0f})
            arrow = std::min({arrow, line(x, y, 12 * side, -9, 8 * side, -12.5f, 1.5f),
                              line(x, y, 12 * side, -9, 8 * side, -5.5f, 1.5f)});
        return std::min(std::max(ranges, std::fabs(x) - 14), arrow);
    }));
    // The lowest elevation shown: a level line across a mountain.
    s.push_back(icon("minimalelevation", [](float x, float y) {
        const float mountain = std::max({peak(x, y, 0, -11, 1.1f), y - 11, std::fabs(x) - 14});
        return std::min(std::max(mountain, -box(x, y - 2, 20, 3)), line(x, y, -13, 2, 13, 2, 1.5f));
    }));
    return s;
}

std::vector<SpriteShape> screenIcons() {
    std::vector<SpriteShape> s;
    s.push_back(icon("menu", [](float x, float y) {
        return std::min(
            {line(x, y, -11, -7, 11, -7), line(x, y, -11, 0, 11, 0), line(x, y, -11, 7, 11, 7)});
    }));
    s.push_back(icon("camera", [](float x, float y) {
        const float body =
            std::min(roundedBox(x, y - 2, 13, 9, 3), roundedBox(x, y + 8, 5, 3, 1.5f));
        return std::min(std::max(body, -circle(x, y - 2, 6.5f)), circle(x, y - 2, 4));
    }));
    // The camera of the second camera texture format: the same body with a
    // filled lens.
    s.push_back(icon("camera2", [](float x, float y) {
        const float body =
            std::min(roundedBox(x, y - 2, 13, 9, 3), roundedBox(x, y + 8, 5, 3, 1.5f));
        return std::min(std::max(body, -circle(x, y - 2, 6.5f)), circle(x, y - 2, 5.5f));
    }));
    // Turning the phone in a figure of eight calibrates the compass.
    s.push_back(icon("compasscalibration", [](float x, float y) {
        return std::min(ring(x - 6, y, 6, 1.6f), ring(x + 6, y, 6, 1.6f));
    }));
    // The field of view: an angle opening upwards with its arc.
    s.push_back(icon("viewangle", [](float x, float y) {
        const float left = std::atan2(-18.0f, -10.0f), right = std::atan2(-18.0f, 10.0f);
        return std::min({line(x, y, 0, 11, -10, -7), line(x, y, 0, 11, 10, -7),
                         arc(x, y - 11, 9, left, right, 1.5f)});
    }));
    s.push_back(icon("plus", [](float x, float y) {
        return std::min(line(x, y, -10, 0, 10, 0, 2), line(x, y, 0, -10, 0, 10, 2));
    }));
    s.push_back(icon("minus", [](float x, float y) { return line(x, y, -10, 0, 10, 0, 2); }));
    s.push_back(icon("compass", [](float x, float y) { return compass(x, y, 12); }));
    // The compass hints: switching it on (a tick) and off (struck through).
    s.push_back(icon("hint_compass_activate", [](float x, float y) {
        const float face = std::max(compass(x + 3, y + 3, 10), -circle(x - 8, y - 8, 7));
        return std::min({face, line(x, y, 4.5f, 8, 7.5f, 11), line(x, y, 7.5f, 11, 13, 4)});
    }));
    s.push_back(icon("hint_compass_deactivate", [](float x, float y) {
        const float slash = line(x, y, -11, -11, 11, 11, 1.6f);
        return std::min(std::max(compass(x, y, 12), -(slash - 2.5f)), slash);
    }));
    return s;
}

/// The photo screen's buttons.
std::vector<SpriteShape> photoIcons() {
    std::vector<SpriteShape> s;
    // Four arrows out from the middle: moving the panorama over the photo.
    s.push_back(icon("move", [](float x, float y) {
        const float ax = std::fabs(x), ay = std::fabs(y);
        return std::min({line(x, y, -12, 0, 12, 0), line(x, y, 0, -12, 0, 12),
                         line(ax, ay, 12.5f, 0, 8, 4.5f), line(ax, ay, 0, 12.5f, 4.5f, 8)});
    }));
    // A bin with its lid and handle, two ribs on the body.
    s.push_back(icon("trash", [](float x, float y) {
        const float body = std::fabs(roundedBox(x, y + 3, 8, 9.5f, 1.5f)) - kThin;
        return std::min({std::max(body, -6.5f - y), line(x, y, -12, -8, 12, -8, 1.6f),
                         line(x, y, -4, -12, 4, -12, 1.6f), line(x, y, -3.2f, -2, -3.2f, 8, kThin),
                         line(x, y, 3.2f, -2, 3.2f, 8, kThin)});
    }));
    // A skyline of peaks: the panorama's outline alone.
    s.push_back(icon("silhouette", [](float x, float y) {
        return std::min({line(x, y, -13, 9, -6, -2), line(x, y, -6, -2, -1, 4),
                         line(x, y, -1, 4, 6, -10), line(x, y, 6, -10, 13, 9)});
    }));
    // An arrow leaving an open tray.
    s.push_back(icon("export", [](float x, float y) {
        return std::min({line(x, y, -11, 2, -11, 11), line(x, y, -11, 11, 11, 11),
                         line(x, y, 11, 11, 11, 2), line(x, y, 0, 5, 0, -12),
                         line(std::fabs(x), y, 0, -12.5f, 6, -6.5f)});
    }));
    // The export's crop formats: a frame of the picture's proportions.
    s.push_back(icon("format_4_3", [](float x, float y) {
        return std::fabs(roundedBox(x, y, 12, 9, 1.5f)) - kStroke;
    }));
    s.push_back(icon("format_16_9", [](float x, float y) {
        return std::fabs(roundedBox(x, y, 14, 7.9f, 1.5f)) - kStroke;
    }));
    // A map pin: choosing where the photo was taken.
    s.push_back(icon("viewpointselection", [](float x, float y) {
        const float pin = std::min(circle(x, y + 4, 8.5f),
                                   filledTriangle(x, y, -7.4f, -0.5f, 0, 13.5f, 7.4f, -0.5f));
        return std::min(std::fabs(pin) - kThin, circle(x, y + 4, 3));
    }));
    return s;
}

/// Arrow head pointing right with its tip at (tx, 0).
float head(float x, float y, float tx, float length, float w) {
    return std::min(segment(x, y, tx, 0, tx - length, -length, w),
                    segment(x, y, tx, 0, tx - length, length, w));
}

/// The overlays' marks: rise and set arrows, the binoculars' crosshair and
/// its measuring arrows, the compass correction dot. Arrows point right;
/// their owners turn them.
std::vector<SpriteShape> overlayIcons() {
    std::vector<SpriteShape> s;
    s.push_back(distanceShape("arrow", 28, 28, [](float x, float y) {
        return std::min(segment(x, y, -10, 0, 9, 0, 2), head(x, y, 10, 7, 2));
    }));
    s.push_back(distanceShape("doublearrow", 28, 28, [](float x, float y) {
        return std::min(segment(x, y, -10, 0, 10, 0, 1.5f), head(std::fabs(x), y, 11, 5, 1.5f));
    }));
    // From a stop bar to the head: a distance away from here.
    s.push_back(distanceShape("singlearrow", 28, 28, [](float x, float y) {
        return std::min({segment(x, y, -10, 0, 10, 0, 1.5f), head(x, y, 11, 5, 1.5f),
                         segment(x, y, -11, -5, -11, 5, 1.5f)});
    }));
    // Four ticks around a gap and a dot in it.
    s.push_back(distanceShape("crosshair", 40, 40, [](float x, float y) {
        const float ax = std::fabs(x), ay = std::fabs(y);
        return std::min({segment(ax, ay, 6, 0, 16, 0, 1.2f), segment(ax, ay, 0, 6, 0, 16, 1.2f),
                         circle(x, y, 1.8f)});
    }));
    s.push_back(distanceShape("correctiondot", 12, 12,
                              [](float x, float y) { return circle(x, y, 3.5f); }));
    return s;
}

/// A flame: a drop whose tip sways from frame to frame, with a hollow core.
float flame(float x, float y, float tipX, float tipY) {
    const float drop =
        std::min(circle(x, y - 5, 6.5f), filledTriangle(x, y, -6.2f, 3, tipX, tipY, 6.2f, 3));
    return std::max(drop, -ellipse(x, y - 6, 2.5f, 3.5f));
}

/// Four legs standing on the line y = 12.
float legs(float x, float y, std::array<float, 4> at, float top) {
    float d = 1e9f;
    for (float lx : at)
        d = std::min(d, segment(x, y, lx, top, lx, 12, 1.6f));
    return d;
}

}  // namespace

std::vector<SpriteShape> iconSprites() {
    std::vector<SpriteShape> s = sheetIcons();
    for (auto* more : {menuIcons, screenIcons, photoIcons, overlayIcons})
        for (auto& shape : more())
            s.push_back(std::move(shape));
    return s;
}

std::vector<SpriteShape> amenitySprites() {
    std::vector<SpriteShape> s;
    // A kettle grill: the bowl, the grate across it and two legs.
    s.push_back(icon("amenity_grill", [](float x, float y) {
        const float bowl = std::max(circle(x, y + 1, 11), -(y + 1));
        return std::min({bowl, line(x, y, -13, -3, 13, -3, 1.2f), line(x, y, -5, 8, -8.5f, 13),
                         line(x, y, 5, 8, 8.5f, 13)});
    }));
    const std::array<std::pair<float, float>, 4> tips = {
        std::pair{-2.0f, -12.0f}, {0.0f, -13.5f}, {2.0f, -12.0f}, {0.0f, -10.5f}};
    for (int i = 0; i < 4; ++i) {
        const auto tip = tips[std::size_t(i)];
        s.push_back(icon("amenity_fire_" + std::to_string(i),
                         [tip](float x, float y) { return flame(x, y, tip.first, tip.second); }));
    }
    s.push_back(icon("pig", [](float x, float y) {
        return std::min({ellipse(x - 2, y - 1, 10, 7), circle(x + 9, y + 1, 5.5f),
                         roundedBox(x + 14, y, 2, 2.5f, 1),
                         filledTriangle(x, y, -11, -4, -9, -10, -6, -6),
                         legs(x, y, {-5, -1, 5, 8}, 4), ring(x - 13, y + 3, 2, 1)});
    }));
    s.push_back(icon("cow", [](float x, float y) {
        return std::min({roundedBox(x - 2, y, 10, 6, 3), ellipse(x + 10, y + 4, 4.5f, 4),
                         line(x, y, 12, -2, 14, 6, 1.2f), line(x, y, -8, -8, -6, -12, 1.3f),
                         line(x, y, -12, -8, -14, -12, 1.3f), legs(x, y, {-5, -1, 6, 10}, 4)});
    }));
    // A sitting cat, its tail up in one frame and curled round in the other.
    for (const bool up : {true, false}) {
        s.push_back(icon(up ? "cat1" : "cat2", [up](float x, float y) {
            const float ears = filledTriangle(-std::fabs(x), y, -5, -9, -5, -15, -1, -11);
            const float tail =
                up ? std::min(line(x, y, 6, 10, 11, 4, 1.4f), line(x, y, 11, 4, 10, -2, 1.4f))
                   : std::min(line(x, y, 6, 11, 12, 12, 1.4f), line(x, y, 12, 12, 14, 9, 1.4f));
            return std::min({ellipse(x, y - 5, 7, 8), circle(x, y + 7, 5), ears, tail});
        }));
    }
    return s;
}
