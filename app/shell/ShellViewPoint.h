#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/AppLink.h"

class UserDefaults;

namespace shell {

/// The shell's viewpoint: the fields the bridge's viewpoint carries, with
/// the shell's defaults, link and command-text parsing and the last
/// viewpoint kept in the user defaults.
struct ViewPoint {
    /// Source codes the shell itself assigns.
    static constexpr std::uint32_t kSourceLink = 8;
    static constexpr std::uint32_t kSourceArchive = 7;
    /// A name from a link or the engine is cut to this many characters (as
    /// a mark's name) and made valid UTF-8.
    static constexpr std::size_t kMaxNameCharacters = 127;

    double latitude = 0, longitude = 0;
    std::string name;
    float elevation = 0, elevationOffset = 0;
    float horizaccuracy = -1, gpsaltitude = -1, vertaccuracy = -1;
    std::uint32_t source = 0;

    ViewPoint() = default;
    ViewPoint(std::string name, std::uint32_t source, double latitude, double longitude)
        : latitude(latitude), longitude(longitude), name(std::move(name)), source(source) {}

    /// "%.5f %.5f %d", or "%.5f %.5f <name> %d" with a name.
    std::string description() const;

    /// Whether a position can be a viewpoint: finite, |lat| <= 90 and
    /// |lng| <= 180 (what a link and typed coordinates must meet).
    static bool validPosition(double latitude, double longitude);

    /// A viewpoint from a link's query items (lat, lng, name, ele, off, acc,
    /// gpsalt, vacc; later items win); none without a whole-number latitude
    /// and longitude, or with one out of range (|lat| > 90, |lng| > 180).
    /// Heights as viewheights bounds them (an offset at most 20000 m, an
    /// elevation beyond ±20000 m read as 0).
    static std::optional<ViewPoint> fromQueryItems(const std::vector<QueryItem>* items);
    /// A viewpoint from the text the engine sends with "viewpoint changed"
    /// ("lat=..&lng=..[&elev=..&off=..&acc=..&src=..&gpsalt=..&vacc=..&name=..]").
    /// The position is kept in double precision; read in one linear pass, so
    /// that a long name costs no stack.
    static std::optional<ViewPoint> fromChangedQuery(const std::string& text);

    static void saveAsLast(const ViewPoint& viewpoint, UserDefaults& defaults);
    static bool hasLast(const UserDefaults& defaults);
    static std::optional<ViewPoint> loadLast(const UserDefaults& defaults);
    static std::optional<std::chrono::system_clock::time_point> lastTimestamp(
        const UserDefaults& defaults);

    /// The viewpoint used when a stored one cannot be read.
    static ViewPoint builtInDefault();

    bool operator==(const ViewPoint&) const = default;
};

/// A view direction in degrees.
struct AziAlt {
    double azimut = 0, altitude = 0;
    /// "azi" and "alt" items as whole numbers (0 when not a number); never none.
    static AziAlt fromQueryItems(const std::vector<QueryItem>* items);
};

/// A position with its description "47.35080°N 8.49080°E".
struct LatLng {
    double latitude, longitude;
    LatLng(double latitude, double longitude) : latitude(latitude), longitude(longitude) {}
    std::string description() const;
};

}  // namespace shell
