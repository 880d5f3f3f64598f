// Label anchors against the camera: peaks spread around a mountain
// viewpoint are laid out through the frame projection the panorama builds
// from its camera (terrain raised by 1.2 as without a camera picture), and
// every label's anchor must lie within 2 px of the summit projected with
// plain trigonometry, written here independently of the engine's matrices.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "LabelTestSupport.h"
#include "core/SmallMath.h"
#include "poi/POIManager.h"
#include "render/PanoramaCamera.h"
#include "render/PositionCalc.h"
#include "render/TerrainRenderer.h"
#include "ui/labels/UiPOIManager.h"

using namespace labeltest;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kW = 1280.0f, kH = 720.0f;

class ListedPOIs final : public POIManager {
public:
    ListedPOIs() : POIManager(nullptr, nullptr) {}
    bool takeDisplayChanged() override { return std::exchange(changed, false); }
    bool changed = true;
};

/// Screen pixel (horizontal, vertical from the top) of a world point seen
/// from `eye` looking along (azimuth, altitude), vertical scale s.
std::pair<double, double> plainProjection(double east, double up, double south, Vec3f eye,
                                          double azimuth, double altitude, double s,
                                          double verticalFov) {
    const double dx = east - eye.x, dy = (up - eye.y) * s, dz = south - eye.z;
    const double ca = std::cos(azimuth), sa = std::sin(azimuth);
    const double cb = std::cos(altitude), sb = std::sin(altitude);
    const double right = ca * dx + sa * dz;
    const double upward = sb * sa * dx + cb * dy - sb * ca * dz;
    const double ahead = -(-cb * sa * dx + sb * dy + cb * ca * dz);
    const double f = 1.0 / std::tan(verticalFov / 2.0);
    const double x = f / (kW / kH) * right / ahead, y = f * upward / ahead;
    return {(x + 1.0) * kW / 2.0, (1.0 - y) * kH / 2.0};
}

}  // namespace

TEST(LabelAnchors, WithinTwoPixelsOfTheSummits) {
    useDisplay(static_cast<int>(kW), static_cast<int>(kH), 1.0f);
    PanoramaCamera camera(true);
    camera.setAspectRatio(kW / kH);
    camera.setFieldOfView(70.0f * kPi / 180.0f);
    camera.setVerticalScale(1.2f);
    camera.setTerrainElevation(5357.0f);
    const Vec3f eye = camera.eyePosition();
    const float azimuth = 95.0f * kPi / 180.0f, altitude = 0.087f;
    const auto view = camera.viewMatrix(eye, azimuth, altitude);
    const auto projection = camera.projectionMatrix(camera.verticalFieldOfView(), kTerrainNear,
                                                    kTerrainFar);
    auto calc = std::make_shared<PositionCalcPerspective>(multiplyMatrices(view, projection));

    // Summits from 5 to 150 km away across the view, 6000 to 8849 m high.
    std::vector<std::shared_ptr<POI>> peaks;
    for (uint32_t i = 0; i < 24; ++i) {
        const float bearing = azimuth + (static_cast<float>(i) - 11.5f) * 2.5f * kPi / 180.0f;
        const float distance = 5000.0f + 6000.0f * static_cast<float>(i);
        const PointF position(-std::cos(bearing) * distance, std::sin(bearing) * distance);
        const auto elevation = static_cast<int16_t>(6000 + 118 * i);
        auto poi = std::make_shared<POI>(i + 1, WorldMeters{}, position, "P", "", elevation,
                                         elevation, uint64_t{1} << 32, 0);
        poi->updateObserver(PointF(0, 0));
        poi->setVisibilityResult(0, elevation, position, 0);
        peaks.push_back(poi);
    }
    ListedPOIs pois;
    {
        std::lock_guard lock(pois.labelsMutex());
        pois.peakLabels() = peaks;
    }
    UiPOIManager manager;
    manager.setProjection(calc);
    manager.peakLabels().setLiveHeight(kH);
    manager.update(pois, kW, kH, eye, 1e9f, 1.0f);  // a 1 px band: every summit admitted

    int checked = 0;
    for (const auto& entry : manager.peakLabels().currentList()) {
        const POI& poi = *entry->poi;
        const auto& drops = curvatureDropTable();
        const double drop = drops[static_cast<std::size_t>(poi.distance() / 256)];
        const PointF p = poi.visiblePosition();
        const auto [h, v] = plainProjection(p.second, poi.visibleElevation() - drop, p.first, eye,
                                            azimuth, altitude, 1.2, camera.verticalFieldOfView());
        if (h < 0 || h > kW || v < 0 || v > kH)
            continue;
        const double ah = (entry->x + 1.0) * kW / 2.0, av = (1.0 - entry->y) * kH / 2.0;
        EXPECT_NEAR(ah, h, 2.0) << poi.id();
        EXPECT_NEAR(av, v, 2.0) << poi.id();
        ++checked;
    }
    EXPECT_GE(checked, 15);
}
