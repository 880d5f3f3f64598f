/*
 * Writes the peak labels now on the live screen, with the camera position and matrix that placed
 * them, to a JSON file. It needs a live screen with a label view and a perspective projection, and
 * logs an error and returns false without them. Label positions are converted from normalized
 * coordinates to rows and columns of the width and height passed in, so these should match the
 * picture the report describes.
 */
#include "app/Common/bridge/developer/DeveloperBridge.h"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/LiveController.h"
#include "core/MainApp.h"
#include "base/DurableFile.h"
#include "base/Utf8Text.h"
#include "controllers/PanoramaLabels.h"
#include "poi/POI.h"
#include "render/PanoramaRenderer.h"
#include "render/PositionCalc.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/views/BaseView.h"

namespace {

// The sine and cosine of 45 degrees, which makes both direction vectors below one unit long.
constexpr float kDiagonal = 0.7071067811865476f;

/// The rectangle of a label's text: one line high, along the 45-degree
/// diagonal from the name's origin for the measured width (screen points
/// as row, column; rows grow downwards).
nlohmann::json textCorners(PointF origin, float length, float line) {
    // Along the text: up and to the right; across it: down and to the right.
    const PointF along(-kDiagonal, kDiagonal), across(kDiagonal, kDiagonal);
    // Moves s along the text and t across it. From origin (100, 50), s = 20 and t = -10 give row
    // 100 - 14.14 - 7.07 = 78.79 and column 50 + 14.14 - 7.07 = 57.07.
    auto at = [&](float s, float t) {
        return nlohmann::json::array({origin.first + s * along.first + t * across.first,
                                      origin.second + s * along.second + t * across.second});
    };
    // A negative t lies above the text, so the corners run from the upper edge at the start and
    // end of the name to the lower edge at its end and start.
    return nlohmann::json::array({at(0.0f, -line), at(length, -line), at(length, 0.0f),
                                  at(0.0f, 0.0f)});
}

}  // namespace

bool DeveloperBridge::writeLabelReport(const std::string& path, int width, int height) {
    const auto screen = bridge::liveScreen(*bridge_._mainCtrl());
    if (!screen) {
        spdlog::error("developer: no live screen to report");
        return false;
    }
    LiveController& live = *screen;
    auto* labels = live.labels();
    // The perspective pointer below is a view into this object, so calc has to stay in scope for
    // as long as the matrix is read.
    const auto calc = live.panorama().positionCalc();
    // The projection setting picks the kind of calculation at run time.
    const auto* perspective = dynamic_cast<const PositionCalcPerspective*>(calc.get());
    if (!labels || !labels->view() || !perspective) {
        spdlog::error("developer: no perspective labels to report");
        return false;
    }
    UiPOIManager& manager = *labels->view()->poiManager();
    const UiVisiblePeakLabels& peaks = manager.peakLabels();
    const UiPeakLabels* view = labels->view()->peakLabels().get();
    // Starts from the current metrics and replaces only the size, so the text scale and line
    // height stay those in use.
    LabelMetrics m = LabelMetrics::current();
    m.width = static_cast<float>(width);
    m.height = static_cast<float>(height);

    nlohmann::json report;
    report["width"] = width;
    report["height"] = height;
    const Vec3f eye = manager.cameraPosition();
    report["eye"] = {eye.x, eye.y, eye.z};
    nlohmann::json matrix = nlohmann::json::array();
    for (int i = 0; i < 16; ++i)
        matrix.push_back(perspective->matrix()[static_cast<std::size_t>(i)]);
    report["matrix"] = matrix;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [poi, entry] : peaks.activeMap()) {
        // Leaves out labels that a picture would not show: hidden points, fully faded entries and
        // those at or beyond the band edge.
        if (poi->isHidden() || entry->alpha <= 0.0f || entry->y >= peaks.bandEdge())
            continue;
        nlohmann::json label;
        label["name"] = poi->name();
        label["south"] = poi->position().first;
        label["east"] = poi->position().second;
        label["elevation"] = poi->elevation();
        label["distance"] = poi->distance();
        label["visible"] = {poi->visiblePosition().first, poi->visiblePosition().second,
                            poi->visibleElevation()};
        // The row flips the upward y: with height 720, y = 1 gives row 0, y = 0.5 gives 180 and y
        // = -1 gives 720.
        label["anchor"] = {(1.0f - entry->y) * m.height / 2.0f,
                           UiPeakLabels::anchorColumn(entry->x, m)};
        // Without a peak label view the entry keeps its anchor but has no "text" corners, so
        // readers must treat that key as optional.
        if (view)
            label["text"] = textCorners(view->nameOrigin(entry->x, entry->hasActiveMark(), m),
                                        entry->width() * m.textScale, m.lineHeight());
        list.push_back(label);
    }
    report["labels"] = list;
    // What the window says when no summit is labelled (empty otherwise).
    report["noLabelsReason"] = bridge_.renderer_noLabelsReason();
    return writeFileDurably(path, jsonText(report, 1) + "\n");
}
