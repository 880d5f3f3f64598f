#pragma once

#include <array>
#include <string>
#include <vector>

/// Point lists of the round figures the overlays fill (sun and moon discs,
/// the compass sector, the binoculars lens) and the small number texts they
/// show. Points are 2-float device points; `aspect` (width / height of the
/// surface) divides every horizontal offset, so a figure is round on screen.
namespace overlayshapes {

using Point2 = std::array<float, 2>;

/// A fan filling a circle: the centre, the rim from the top turning left in
/// `step` increments, and the top again to close it.
void appendCircleFan(std::vector<Point2>& points, Point2 centre, float step, float radius,
                     float aspect);
/// A fan filling the sector of compass angles middle ± width / 2 (0 up,
/// clockwise), walked from its right edge to its left.
void appendSectorFan(std::vector<Point2>& points, Point2 centre, float step, float radius,
                     float middle, float width, float aspect);
/// A triangle strip filling the lit part of a disc: terminator 1 is full,
/// -1 nothing, 0 half; the figure is turned by `rotation` (radians).
void appendMoonPhaseStrip(std::vector<Point2>& points, Point2 centre, float step, float radius,
                          float terminator, float rotation, float aspect);

/// Degrees normalised into [0, 360) with one decimal and "°"; empty for NaN.
/// 359.96° reads "360.0°": normalised first, rounded after.
std::string azimuthText(float radians);
/// Degrees with one decimal, a minus sign below zero, and "°"; empty for NaN.
std::string angleText(float radians);
/// Whole degrees in [0, 360) and "°" with a prefix; empty for NaN.
std::string wholeDegreesText(float radians, const char* prefix = "");

}  // namespace overlayshapes
