#pragma once

#include <optional>
#include <string>
#include <vector>

/// Where the headless panorama looks from, and in which direction.
struct HeadlessViewpoint {
    std::string name;
    double latitude = 0.0;
    double longitude = 0.0;
    /// Compass direction of the view centre, degrees.
    double azimuth = 0.0;
    /// View elevation angle, degrees, positive looks down: by default up a
    /// little, so the peaks stay below the label band.
    double altitude = -5.0;
};

/// The default view: Vaduz castle, looking south up the Rhine valley to the
/// Falknis, with the valley floor's draped map in front.
HeadlessViewpoint defaultHeadlessViewpoint();

/// A viewpoint from "LAT,LON", one of the built-in names ("vaduz",
/// "gokyo-ri", "kala-patthar") or a peak name from the CSV peak lists
/// (name,lat,lon,ele) in `peakFiles` (case-insensitive). Nothing when the
/// text matches none.
std::optional<HeadlessViewpoint> findHeadlessViewpoint(const std::string& text,
                                                       const std::vector<std::string>& peakFiles);
