/*
 * Builds a grid of azimuth and altitude lines around the view direction and draws it with degree
 * labels. update picks a spacing, fills the two angle lists, projects every crossing through the
 * main and, if given, the lens projection, and then places the labels. draw only reads those
 * lists, so update has to run again whenever the view changes. Angles are radians once the spacing
 * has been chosen.
 */
#include "ui/overlays/UiCoordinateGrid.h"

#include <cmath>
#include <numbers>

#include "core/EngineSettings.h"
#include "ui/data/ThemePalette.h"
#include "ui/overlays/OverlayProjection.h"
#include "ui/overlays/OverlayShapes.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/text/LabelTexture.h"

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
constexpr Color kGridColor{0.95686f, 0.05882f, 0.45882f, 1.0f};

/// Joins the visible samples of one line: an invisible sample is skipped, so
/// its visible neighbours are joined directly.
class Polyline {
public:
    explicit Polyline(std::vector<UiCoordinateGrid::Point3>& out) : out_(out) {}
    void add(const OverlayProjection& projection, float azimuth, float altitude, float depth) {
        Vec3f p;
        if (!projection.projectDirection({azimuth, altitude}, p, depth))
            return;
        const UiCoordinateGrid::Point3 point{p.x, p.y, p.z};
        if (hasLast_) {
            // The output is a list of separate segments, two points each, so inner samples are
            // stored twice: 9 visible samples give 16 points, and a single visible one gives none.
            out_.push_back(last_);
            out_.push_back(point);
        }
        last_ = point;
        hasLast_ = true;
    }

private:
    std::vector<UiCoordinateGrid::Point3>& out_;
    UiCoordinateGrid::Point3 last_{};
    bool hasLast_ = false;
};

}  // namespace

float UiCoordinateGrid::stepDegrees(float q) {
    if (q < 0.5f)
        return 0.5f;
    if (q < 1)
        return 1;
    if (q < 2)
        return 2;
    if (q < 5)
        return 5;
    if (q < 10)
        return 10;
    return 20;  // also NaN, for which every comparison fails
}

float UiCoordinateGrid::stepDegrees(float density, float horizontalFov, float width) {
    // Density 1, a field of view of 1 rad and a width of 2000 give 2.5, hence a 5° step.
    return stepDegrees(density * horizontalFov / width * 5000.0f);
}

void UiCoordinateGrid::update(const OverlayProjection& main, const OverlayProjection* lens,
                              float azimuth, float horizontalFov, float density,
                              float screenWidth) {
    binoculars = lens != nullptr;
    // The step is chosen in degrees; everything below works in radians.
    const float l = stepDegrees(density, horizontalFov, screenWidth) * kDegree;
    // The inner fmod keeps the sign of the azimuth; adding a step and reducing again makes the
    // remainder non-negative. So reference is the grid line at or below the view: with a 10° step,
    // 23° gives 20° and -3° gives -10°, not 0°.
    const float m = std::fmod(l + std::fmod(azimuth, l), l);
    const float reference = azimuth - m;
    const float n = std::ceil(horizontalFov / 2 / l);
    azimuths_.clear();
    altitudes_.clear();
    // Must come before the cast, because converting NaN or infinity to int is undefined. The limit
    // of 1000 also bounds the size of both lists.
    if (!std::isfinite(n) || n > 1000)
        return;
    // Counted, not walked by repeated addition, so rounding never adds or
    // drops a line at the end of a range.
    const int count = static_cast<int>(n);
    // Half the view, rounded up, plus a spare line on each side. A 60° view with a 10° step has
    // count 3, so i runs from -4 to 4 around reference; the altitudes run from -50° to 40° around
    // the horizon, whatever the azimuth.
    for (int i = -(count + 1); i < count + 2; ++i)
        azimuths_.push_back(reference + static_cast<float>(i) * l);
    for (int i = -(count + 2); i < count + 2; ++i)
        altitudes_.push_back(static_cast<float>(i) * l);

    buildLines(main, meridians, parallels);
    // Without a lens the lens lists keep their old contents; the binoculars flag stops draw from
    // using them.
    if (lens)
        buildLines(*lens, lensMeridians, lensParallels);

    azimuthLabels.clear();
    altitudeLabels.clear();
    Vec3f p;
    for (float a : azimuths_)
        if (main.projectDirection({a, 0.0f}, p, depth))
            azimuthLabels.push_back({a, p.x, p.y});
    // The horizon is left out because its crossing with this meridian already carries an azimuth
    // label. The limit of 0.01 rad is about 0.57°.
    for (float b : altitudes_)
        if (main.projectDirection({reference, b}, p, depth) && std::fabs(b) > 0.01f)
            altitudeLabels.push_back({b, p.x, p.y});
}

void UiCoordinateGrid::buildLines(const OverlayProjection& projection,
                                  std::vector<Point3>& meridianOut,
                                  std::vector<Point3>& parallelOut) const {
    meridianOut.clear();
    parallelOut.clear();
    for (float a : azimuths_) {
        // A fresh Polyline for each line keeps the end of one from being joined to the start of
        // the next.
        Polyline line(meridianOut);
        for (float b : altitudes_)
            line.add(projection, a, b, depth);
    }
    for (float b : altitudes_) {
        Polyline line(parallelOut);
        for (float a : azimuths_)
            line.add(projection, a, b, depth);
    }
}

void UiCoordinateGrid::draw(const OverlayCanvas& canvas) {
    const float w = canvas.density * canvas.textScale;
    Color line = kGridColor;
    line.a = alpha * 0.5f;
    const Color white{1, 1, 1, 1};
    if (canvas.lines) {
        const LineEdge edge = LineRenderer::kOverlayEdge;
        canvas.lines->draw(overlayview::kComposite, meridians, line, white, w, edge);
        canvas.lines->draw(overlayview::kComposite, parallels, line, white, w, edge);
        if (binoculars) {
            gfx::setStencil(lensstencil::kTest);
            canvas.lines->draw(overlayview::kLens, lensMeridians, line, white, 1.5f * w, edge);
            gfx::setStencil(lensstencil::kTest);
            canvas.lines->draw(overlayview::kLens, lensParallels, line, white, 1.5f * w, edge);
        }
    }
    if (!canvas.text || !canvas.labels)
        return;
    const float d = canvas.density * canvas.textScale;
    Color text = kGridColor;
    text.a = alpha * 0.8f;
    Color halo = themePalette().labelOutline;
    halo.a *= alpha * 0.8f;
    const float fontSize = EngineSettings::fontSize.get() == 2 ? 14.0f : 12.0f;
    GlyphRun run;
    const auto put = [&](const std::string& value, float x, float y, float dy) {
        run.clear();
        canvas.labels->glyphsForText(value, run);
        // Maps device coordinates back to (vertical, horizontal) pixels: (0, 0) on a canvas 1000
        // wide and 800 high is (400, 500) before the label offsets.
        const PointF at{(1 - y) / 2 * canvas.height + dy, (x + 1) / 2 * canvas.width + 10 * d};
        canvas.text->drawText(overlayview::kWidgetFirst, at, run, 0, text, halo, false, fontSize,
                              depth + 0.2f);
    };
    for (const Label& label : azimuthLabels)
        put(overlayshapes::azimuthText(label.angle), label.x, label.y, 10 * d);
    for (const Label& label : altitudeLabels)
        put(overlayshapes::angleText(label.angle), label.x, label.y, -10 * d);
}
