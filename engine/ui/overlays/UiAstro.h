#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "astro/AziAltJd.h"
#include "astro/Ecliptic.h"
#include "ui/data/Color.h"
#include "ui/overlays/OverlayCanvas.h"
#include "ui/overlays/OverlayShapes.h"
#include "ui/text/LabelGlyph.h"
#include "ui/widgets/GlyphRuns.h"

class AstroManager;
class OverlayProjection;

/// The sun and the moon over the live panorama: each body's path across the
/// sky for the astronomy date, its disc where it stands now (the moon with its
/// phase), and a small arrow with the local time where it rises or sets behind
/// the terrain. While the binoculars are shown everything is drawn again,
/// magnified, inside the lens. Passive: it owns no astronomy and takes no
/// touches; `update` recomputes every frame from the astronomy manager's
/// published results and the frame's projections.
class UiAstro {
public:
    using Point3 = std::array<float, 3>;

    static constexpr Color kSunColor{1.0f, 0.7529412f, 0.0f, 1.0f};
    static constexpr Color kMoonColor{0.0f, 0.7568628f, 0.9647059f, 1.0f};

    struct EventLabel {
        int kind = 0;  // 0 rise, 2 set
        int body = 0;  // 0 sun, 1 moon
        Point3 point{};
        Point3 lensPoint{};
        float textWidth = 0;
        float textHeight = 0;
        bool shown = false;
        double time = 0;  // local Julian day of the event
        double date = 0;  // local Julian day of the date it was found for
        GlyphRun glyphs;
    };

    /// The frame's view and camera values that the update needs.
    struct Frame {
        const OverlayProjection* main = nullptr;
        /// The binoculars' magnified projection; null while the lens is hidden.
        const OverlayProjection* lens = nullptr;
        /// The panorama's view mode; mode 2 shows no rise or set labels.
        int viewMode = 0;
        /// The camera picture is blended in behind the panorama.
        bool cameraShown = false;
        float azimuth = 0;
        float horizontalFov = 1;
        float aspect = 1;
        bool showSun = true;
        bool showMoon = false;
    };

    UiAstro();

    void update(const AstroManager& astro, const Frame& frame);
    /// Fills one path list from the body's day path; fewer than two points
    /// leave it as it was.
    void buildPathSegments(const OverlayProjection& projection, const std::vector<AziAltJd>& path,
                           const Ecliptic::Event& rise, const Ecliptic::Event& set,
                           std::vector<Point3>& segments, float azimuth, float horizontalFov,
                           float depth) const;
    /// "hh:mm", with " -1d" / " +1d" when the event falls on another day.
    static std::string eventText(const EventLabel& label);
    /// The disc radius in vertical device units for a horizontal field of view.
    static float discRadius(float horizontalFov, float aspect);

    /// Draws the prepared frame (paths, discs, labels and the lens copies).
    void draw(const OverlayCanvas& canvas);
    void invalidateGlyphs();

    float alpha = 1;
    float depth = 0.5f;

    // Results of the last update, read by the draw and by tests.
    float radius = 0;
    bool cameraMode = false;
    bool binoculars = false;
    bool sunShown = false;
    bool moonShown = false;
    Point3 sunPoint{}, sunLensPoint{}, moonPoint{}, moonLensPoint{};
    float moonFraction = 0;
    float moonLimbAngle = 0;
    std::vector<Point3> sunPath, sunLensPath, moonPath, moonLensPath;
    std::array<EventLabel, 4> labels;  // sun rise, sun set, moon rise, moon set

private:
    struct Body;
    void updateBody(const Body& body, const Frame& frame, double zone, float baseDepth);
    void updateLabel(EventLabel& label, const Ecliptic::Event& event, const Frame& frame,
                     double zone, float baseDepth);
    void prepareText(const OverlayCanvas& canvas, float fontSize);
    void drawLabels(const OverlayCanvas& canvas, float fontSize);
    void drawPaths(const OverlayCanvas& canvas);
    void drawDiscs(const OverlayCanvas& canvas);
    bool labelActive(const EventLabel& label) const;

    bool showSun_ = true;
    bool showMoon_ = false;
    /// The atlas upload the labels' runs point into: a new upload frees its table.
    GlyphRunStamp glyphStamp_;
    float aspect_ = 1;
    std::vector<overlayshapes::Point2> scratch_;
};
