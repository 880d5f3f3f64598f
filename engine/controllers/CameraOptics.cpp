/*
 * Pure trigonometry and index arithmetic that matches a camera image to the display: the crop
 * factor narrows the field of view, which then feeds the zoom and the projection angle.
 */
#include "controllers/CameraOptics.h"

#include <algorithm>
#include <cmath>


namespace camera_optics {

std::pair<float, float> cropScale(double displayAspect, double textureAspect) {
    if (displayAspect < textureAspect)
        return {static_cast<float>(displayAspect / textureAspect), 1.0f};
    return {1.0f, static_cast<float>(textureAspect / displayAspect)};
}

float correctedFieldOfView(float fieldOfView, double displayAspect, double textureAspect) {
    if (!(displayAspect < textureAspect))
        return fieldOfView;
    // The tangent of the half angle ends up scaled by D / T, the same factor as the cropped width
    // in cropScale.
    const double wide = std::atan(std::tan(fieldOfView / 2.0) * displayAspect);
    return static_cast<float>(2.0 * std::atan(std::tan(wide) / textureAspect));
}

float zoomFor(float correctedFieldOfView, float requestedFieldOfView, float maxZoom) {
    const float z = correctedFieldOfView / requestedFieldOfView;
    // The lower bound is applied last, so a maxZoom below 1 still gives 1.
    return std::max(std::min(z, std::min(maxZoom, 4.0f)), 1.0f);
}

float rendererFieldOfView(float correctedFieldOfView, float zoom) {
    const double big = correctedFieldOfView;
    const double f = big / zoom;
    const double ratio = (std::tan(f / 32.0) / std::tan(f / 2.0)) /
                         (std::tan(big / 32.0) / std::tan(big / 2.0));
    return static_cast<float>(f * ratio);
}

int textureOrientation(int deviceOrientation, int developerOffset, int sensorOrientation,
                       bool invert) {
    static constexpr int kCodes[] = {7, 4, 6, 5};
    const int s = invert ? 4 - sensorOrientation : sensorOrientation;
    // C++ remainders keep the sign: a sum of -1 gives -1, and the added 4 turns it into index 3,
    // code 5.
    const int index = (((deviceOrientation + developerOffset + s + 3) % 4) + 4) % 4;
    return kCodes[index];
}

}  // namespace camera_optics
