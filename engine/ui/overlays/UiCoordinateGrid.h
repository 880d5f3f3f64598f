#pragma once

#include <array>
#include <vector>

#include "ui/data/Color.h"
#include "ui/overlays/OverlayCanvas.h"

class OverlayProjection;

/// Lines of equal azimuth (meridians) and equal altitude (parallels) over the
/// panorama, with a degree label where each meridian crosses the horizon and
/// where each parallel crosses the meridian next to the view centre. The
/// spacing follows the zoom; while the binoculars are shown the grid is drawn
/// again, magnified, inside the lens. Passive; rebuilt by each update.
class UiCoordinateGrid {
public:
    using Point3 = std::array<float, 3>;
    struct Label {
        float angle;  // radians
        float x, y;   // device point
    };

    /// The grid spacing in degrees for the field of view per screen width:
    /// q = density × horizontal field of view (radians) / width × 5000, then
    /// 0.5° below 0.5, 1° below 1, 2°, 5°, 10°, else (also NaN) 20°.
    static float stepDegrees(float q);
    static float stepDegrees(float density, float horizontalFov, float width);

    /// Rebuilds every list; `lens` is the binoculars' projection or null.
    /// Angles in radians.
    void update(const OverlayProjection& main, const OverlayProjection* lens, float azimuth,
                float horizontalFov, float density, float screenWidth);
    void draw(const OverlayCanvas& canvas);

    float alpha = 1;
    float depth = 0.5f;

    std::vector<Point3> meridians, parallels;
    bool binoculars = false;
    std::vector<Point3> lensMeridians, lensParallels;
    std::vector<Label> azimuthLabels, altitudeLabels;

private:
    void buildLines(const OverlayProjection& projection, std::vector<Point3>& meridianOut,
                    std::vector<Point3>& parallelOut) const;

    std::vector<float> azimuths_, altitudes_;
};
