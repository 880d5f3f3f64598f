/*
 * Keeps the surface metrics consistent and tells the caller when a resize needs handling.
 * `setDensity` only raises a flag; the next `setDimensions` reports the change and clears it.
 */
#include "core/Display.h"

#include <sstream>

// The casts avoid integer division: 1170 by 2532 gives about 0.46, not 0.
Display::Display(std::int32_t w, std::int32_t h, float d, float s)
    : width(w),
      height(h),
      ratio(static_cast<float>(w) / static_cast<float>(h)),
      density(d),
      scale(s) {}

// After a density change, a call with the same size returns true once, and a repeat returns false.
// The ratio is recomputed here so that it follows the size.
bool Display::setDimensions(std::int32_t w, std::int32_t h) {
    if (!forceUpdate && w == width && h == height)
        return false;
    width = w;
    height = h;
    ratio = static_cast<float>(w) / static_cast<float>(h);
    forceUpdate = false;
    return true;
}

void Display::setDensity(float d) {
    density = d;
    forceUpdate = true;
}

void Display::setInsets(float top, float bottom, float left, float right) {
    insetTop = top;
    insetBottom = bottom;
    insetLeft = left;
    insetRight = right;
}

std::string Display::toString() const {
    std::ostringstream out;
    out << "display\n";
    out << "dimensions:          " << width << "/" << height << "\n";
    out << "ratio:               " << ratio << "\n";
    out << "scale:               " << scale << "\n";
    out << "density:             " << density << "\n";
    out << "inset:               "
        << "t:" << insetTop << ", b:" << insetBottom << ", l:" << insetLeft << ", r:" << insetRight
        << "\n";
    return out.str();
}

std::string Display::summary() const {
    std::ostringstream out;
    out << "display: " << width << "/" << height << ", " << density;
    return out.str();
}
