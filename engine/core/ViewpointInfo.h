#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/WorldMeters.h"

class DataLoader;
class ViewPoint;

/// The texts about the current viewpoint that the panorama shows every frame:
/// the viewpoint label at the bottom of the screen and the GPS altitude under
/// it. Both are built on demand and kept until an input changes, so that the
/// label's glyphs are not laid out again each frame. One per panorama
/// renderer; engine thread only.
class ViewpointInfo {
public:
    /// Whether the GPS altitude text is shown (the live screen toggles it).
    static inline std::atomic<bool> showGpsAltitude{false};

    /// A new journey: takes the viewpoint's name (when it has one) and
    /// elevation, the journey's destination and the data loader; drops both
    /// texts.
    void setViewpoint(std::shared_ptr<ViewPoint> viewpoint, std::shared_ptr<DataLoader> dataLoader,
                      const WorldMeters& destination);
    /// A different name (or elevation) drops both texts; an equal one keeps them.
    void setName(const std::string& name);
    void setElevation(float metres);
    /// Drops both texts (the distance unit or coordinate format changed).
    void clearTexts();

    /// The viewpoint label for the renderer state `mode` (0 paused, 1 active,
    /// 2 flying), the camera position (whole world metres relative to the
    /// destination), the terrain elevation under the camera and the eye
    /// offset. Paused gives an empty text; active the name or coordinates
    /// with the elevation and an eye offset above 2 m; flying the camera's
    /// coordinates and height.
    const std::string& labelText(int mode, const WorldMeters& cameraPosition, float terrain,
                                 float eyeOffset);
    /// "1234m (±5m)" for a GPS viewpoint with a known altitude while the
    /// altitude is shown; else empty.
    const std::string& gpsAltitudeText();
    /// The viewpoint's coordinates in the user's format; empty without one.
    std::string coordinatesText() const;

    const std::string& name() const noexcept { return name_; }
    bool hasName() const noexcept { return hasName_; }
    float elevation() const noexcept { return elevation_; }
    std::shared_ptr<ViewPoint> viewpoint() const { return viewpoint_; }

private:
    std::string name_;
    bool hasName_ = false;
    float elevation_ = 0;
    std::string labelText_;
    std::string altitudeText_;
    std::shared_ptr<ViewPoint> viewpoint_;
    int cachedMode_ = 1;
    WorldMeters destination_;
    WorldMeters cachedPosition_;
    float cachedTerrain_ = 0;
    float cachedEyeOffset_ = -1;
    std::shared_ptr<DataLoader> dataLoader_;
    std::string empty_;
};
