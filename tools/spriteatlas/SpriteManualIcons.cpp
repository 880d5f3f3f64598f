// The pictures of the manual's hints and of the about page's rows: line
// drawings like the other icons, 32 points square. A hint about a control
// shows that control's own icon under the hint's name.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "SpriteGeometry.h"
#include "SpriteIconLines.h"
#include "SpriteShapes.h"

namespace {

using namespace geometry;
using namespace iconlines;

float outline(float d, float w = kThin) { return std::fabs(d) - w; }

/// The hints whose picture is the icon of the control they explain.
constexpr std::pair<const char*, const char*> kSameAsControl[] = {
    {"hint_gps", "gps"},
    {"hint_compasscalibration", "compasscalibration"},
    {"hint_compasscorrection", "compass"},
    {"hint_camera", "camera"},
    {"hint_cameraadjustment", "cameraadjustment"},
    {"hint_snapshot", "snapshot"},
    {"hint_photo_visibilityrange", "visibilityrange"},
    {"hint_marks", "star"},
    {"hint_sliders", "sliders"},
    {"hint_viewpointselection", "viewpointselection"},
};

std::vector<SpriteShape> drawnPictures() {
    std::vector<SpriteShape> s;
    // A phone in a cover that wraps it.
    s.push_back(icon("hint_phonecover", [](float x, float y) {
        return std::min({outline(roundedBox(x, y, 6, 10, 2)), outline(roundedBox(x, y, 9.5f, 13, 3.5f)),
                         line(x, y, -2, 7, 2, 7, kThin)});
    }));
    // A framed photo of a mountain under the sun.
    s.push_back(icon("hint_photos", [](float x, float y) {
        const float frame = roundedBox(x, y, 13, 10, 2);
        const float mountain = std::max(peak(x, y, -2, -2, 1.1f), frame + 2.5f);
        return std::min({outline(frame), mountain, circle(x - 7, y + 4, 2.5f)});
    }));
    // A person: head and shoulders.
    s.push_back(icon("hint_account", [](float x, float y) {
        const float shoulders = std::max(outline(circle(x, y - 14, 11), kStroke), y - 12 + 1e-3f);
        return std::min(outline(circle(x, y + 6, 5.5f), kStroke), std::max(shoulders, -(y - 1)));
    }));
    // A mountain with its name written up to the right.
    s.push_back(icon("hint_peakname", [](float x, float y) {
        const float mountain = std::max({peak(x, y, -4, 2, 1.1f), y - 12, std::fabs(x + 2) - 12});
        return std::min({mountain, line(x, y, -4, -2, -4, 2, kThin), line(x, y, -1, -5, 10, -12, kStroke)});
    }));
    // Binoculars: two barrels joined at the top, their lenses below.
    s.push_back(icon("hint_telescope", [](float x, float y) {
        const float ax = std::fabs(x);
        return std::min({outline(circle(ax - 7, y - 6, 5.5f), kStroke), outline(roundedBox(ax - 7, y + 5, 3.5f, 6, 1.5f)),
                         line(x, y, -3.5f, -3, 3.5f, -3, kStroke)});
    }));
    // The eye raised above the ground: an arrow up over a level line.
    s.push_back(icon("hint_elevationoffset", [](float x, float y) {
        return std::min({line(x, y, -12, 11, 12, 11), line(x, y, 0, 6, 0, -11),
                         line(std::fabs(x), y, 0, -12, 6, -6)});
    }));
    // A list of peaks: three rows, each a small summit and a line of text.
    s.push_back(icon("hint_visiblepeaks", [](float x, float y) {
        float d = 1e9f;
        for (float row : {-9.0f, 0.0f, 9.0f})
            d = std::min({d, triangle(x + 9, y - row, 3.8f), line(x, y, -2, row, 12, row, kThin)});
        return d;
    }));
    // The covered area: four map tiles, one of them filled.
    s.push_back(icon("hint_coverage", [](float x, float y) {
        return std::min({outline(box(x, y, 12, 12)), line(x, y, 0, -12, 0, 12, kThin),
                         line(x, y, -12, 0, 12, 0, kThin), box(x - 6, y - 6, 4, 4)});
    }));
    // A padlock.
    s.push_back(icon("hint_privacy", [](float x, float y) {
        const float shackle = std::max(outline(circle(x, y + 3, 6.5f), kStroke), y + 3);
        return std::min({std::max(roundedBox(x, y - 5, 10, 8, 2), -circle(x, y - 5, 2.2f)),
                         shackle, line(x, y, -6.5f, 3, -6.5f, -3, kStroke),
                         line(x, y, 6.5f, 3, 6.5f, -3, kStroke)});
    }));
    // An envelope: the feedback mail.
    s.push_back(icon("email", [](float x, float y) {
        return std::min({outline(roundedBox(x, y, 13, 9, 1.5f)), line(x, y, -12, -7, 0, 2, kThin),
                         line(x, y, 12, -7, 0, 2, kThin)});
    }));
    // The review row: a star outline, for a rating.
    s.push_back(icon("apple", [](float x, float y) { return outline(star(x, y, 11.5f), kThin); }));
    return s;
}

}  // namespace

void addManualSprites(std::vector<SpriteShape>& sprites) {
    for (const auto& [name, control] : kSameAsControl) {
        const auto& wanted = control;  // clang 14 captures no name of a structured binding
        const auto found = std::find_if(sprites.begin(), sprites.end(),
                                        [&wanted](const SpriteShape& s) { return s.name == wanted; });
        if (found == sprites.end())
            continue;
        SpriteShape same = *found;
        same.name = name;
        sprites.push_back(std::move(same));
    }
    for (auto& shape : drawnPictures())
        sprites.push_back(std::move(shape));
}
