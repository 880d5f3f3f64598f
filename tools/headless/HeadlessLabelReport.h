#pragma once

#include <string>

class LiveController;

/// Writes what the live screen's peak labels show as JSON, for checks from
/// outside the engine: the frame's size, the eye and the view-projection
/// matrix (column-major), and for every visible peak label its summit
/// (local position, elevation), its anchor in pixels and the corners of the
/// rectangle its text takes in pixels (row, column). False when the file
/// cannot be written or the projection is not a perspective one.
bool writeLabelReport(LiveController& live, const std::string& path, int width, int height);
