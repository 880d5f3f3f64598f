#pragma once

#include <cstdint>
#include <string>

/// Metrics of the surface the engine renders into: its pixel size, the
/// screen's density (pixels per point), the enlargement of a hi-res capture
/// relative to the screen, and the safe-area insets. A plain value.
class Display {
public:
    Display() = default;
    Display(std::int32_t width, std::int32_t height, float density, float scale);

    /// Takes a new size. Returns true when it differs from the stored one or
    /// an update was forced (after a density change or `invalidate`).
    bool setDimensions(std::int32_t width, std::int32_t height);
    /// Stores the density and forces the next `setDimensions` to report a change.
    void setDensity(float density);
    /// Forces the next `setDimensions` to report a change.
    void invalidate() { forceUpdate = true; }
    void setInsets(float top, float bottom, float left, float right);

    /// Multi-line description for the log.
    std::string toString() const;
    /// "display: 1170/2532, 3"
    std::string summary() const;

    std::int32_t width = 1;
    std::int32_t height = 1;
    float ratio = 1.0f;
    bool forceUpdate = false;
    float density = 1.0f;
    float scale = 1.0f;
    float insetTop = 0.0f;
    float insetBottom = 0.0f;
    float insetLeft = 0.0f;
    float insetRight = 0.0f;
};
