#pragma once

#include <utility>

/// The camera's optics as the panorama needs them: the crop between the
/// camera texture and the screen, the field of view corrected for it, the
/// zoom limits, the renderer's field of view that keeps terrain and camera
/// image aligned, and the texture's orientation code. Pure functions; angles
/// in radians.
namespace camera_optics {

/// (x, y) scale of the camera texture for display aspect D and texture
/// aspect T: (D / T, 1) when D < T, else (1, T / D).
std::pair<float, float> cropScale(double displayAspect, double textureAspect);

/// The field of view the screen shows of the camera's `fieldOfView`: narrower
/// when the screen crops the image's width (D < T), else unchanged.
float correctedFieldOfView(float fieldOfView, double displayAspect, double textureAspect);

/// The zoom for a requested field of view: corrected / requested, at most
/// min(maxZoom, 4), at least 1.
float zoomFor(float correctedFieldOfView, float requestedFieldOfView, float maxZoom);

/// f · [tan(f/32)/tan(f/2)] / [tan(F/32)/tan(F/2)] with F the corrected field
/// of view and f = F / zoom: equal to F without zoom. It is what the
/// renderer's perspective projection gives for a point 1/32 of the angle off
/// axis, in closed form.
float rendererFieldOfView(float correctedFieldOfView, float zoom);

/// Orientation code of the camera texture (7, 4, 6, 5 for index 0..3), the
/// index being (device + offset + sensor + 3) mod 4, the sensor orientation
/// mirrored (4 - s) when `invert` is set.
int textureOrientation(int deviceOrientation, int developerOffset, int sensorOrientation,
                       bool invert);

}  // namespace camera_optics
