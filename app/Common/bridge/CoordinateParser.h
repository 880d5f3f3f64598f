#pragma once

#include <string>

/// A coordinate text as a user types or pastes it: decimal degrees, degrees
/// with minutes and seconds, hemisphere letters N/S/E/W, and the packed forms
/// DDMM.m, DDMMSS and thousandths of an arc second. A decimal comma
/// separates numbers.
struct ParsedCoordinates {
    bool ok = false;
    double latitude = 0.0;
    double longitude = 0.0;
};

/// Parses the text; on failure `ok` is false and both values are 0. No range
/// is checked here.
ParsedCoordinates parseCoordinateText(const std::string& text);
