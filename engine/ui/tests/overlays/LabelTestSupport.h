#pragma once

// Synthetic points of interest and a screen projection that puts each one
// where a test wants it, for the label pipeline tests.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ScreenViews.h"
#include "poi/POI.h"
#include "render/PositionCalc.h"

namespace labeltest {

/// Device x is the point's east coordinate and device y its south
/// coordinate, both in kilometres (or in units of `metres`); depth 0.5.
/// Nothing lies behind it.
class PlaneProjection final : public PositionCalc {
public:
    explicit PlaneProjection(float metres = 1000.0f) : metres_(metres) {}
    bool project(const Vec4f& point, Vec3f& out) const override {
        out = Vec3f(point.x / metres_, point.z / metres_, 0.5f);
        return true;
    }
    bool projectDirection(Vec2f, Vec3f&, float) const override { return false; }

private:
    float metres_;
};

/// A visible POI whose label anchor lands at device (x, y) under
/// `PlaneProjection`, seen from the origin.
inline std::shared_ptr<POI> poiAt(uint32_t id, float x, float y, uint32_t type = 1,
                                  const std::string& name = "Peak") {
    const PointF position(y * 1000.0f, x * 1000.0f);
    auto poi = std::make_shared<POI>(id, WorldMeters{}, position, name, std::string(),
                                     int16_t{2000}, int16_t{2000},
                                     (static_cast<uint64_t>(type) << 32) | 100u, uint8_t{0});
    poi->updateObserver(PointF(0.0f, 0.0f));
    poi->setVisibilityResult(0, 2000, position, 0);
    return poi;
}

/// Moves the POI's anchor to device (x, y).
inline void moveTo(POI& poi, float x, float y) {
    poi.setVisibilityResult(0, 2000, PointF(y * 1000.0f, x * 1000.0f), 0);
}

/// A screen of the size and density for the label metrics.
inline void useDisplay(int width, int height, float density) {
    screenDisplay().setDimensions(width, height);
    setScreenDensity(density);
}

}  // namespace labeltest
