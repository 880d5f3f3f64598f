#pragma once

// An independent horizon for the accuracy tests: a ray march over the SRTM
// posts themselves (read here, bilinear between posts, voids and places
// outside the files absent), along great circles from the observer, with
// the same curvature and refraction drop as the renderer. It shares no code
// with the engine's grids or samplers.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace hgthorizon {

constexpr double kCurvature = 6.5444297e-08;  // drop per square metre
constexpr double kEarthRadius = 6371008.8;
constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

/// The SRTM3 files of a test, each 1201 x 1201 big-endian posts.
class HgtTerrain {
public:
    /// False when the file cannot be read.
    bool add(const std::string& path, int south, int west) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.size() != 1201u * 1201u * 2u)
            return false;
        File f{south, west, std::vector<int16_t>(1201u * 1201u)};
        for (std::size_t i = 0; i < f.posts.size(); ++i)
            f.posts[i] = static_cast<int16_t>((static_cast<uint8_t>(bytes[2 * i]) << 8) |
                                              static_cast<uint8_t>(bytes[2 * i + 1]));
        files_.push_back(std::move(f));
        return true;
    }

    /// Bilinear between the four posts around the place; absent (NaN) when
    /// one of them is void or no file covers it.
    double elevation(double latitude, double longitude) const {
        for (const File& f : files_) {
            const double r = (f.south + 1 - latitude) * 1200.0;
            const double c = (longitude - f.west) * 1200.0;
            if (r < 0 || c < 0 || r > 1200 || c > 1200)
                continue;
            const int r0 = std::min(static_cast<int>(r), 1199);
            const int c0 = std::min(static_cast<int>(c), 1199);
            const double fr = r - r0, fc = c - c0;
            const auto at = [&](int i, int j) { return f.posts[i * 1201u + j]; };
            const int16_t a = at(r0, c0), b = at(r0, c0 + 1), d = at(r0 + 1, c0),
                          e = at(r0 + 1, c0 + 1);
            if (a == -32768 || b == -32768 || d == -32768 || e == -32768)
                return kAbsent;
            const double top = a + fc * (b - a), bottom = d + fc * (e - d);
            return top + fr * (bottom - top);
        }
        return kAbsent;
    }

private:
    struct File {
        int south;
        int west;
        std::vector<int16_t> posts;
    };
    std::vector<File> files_;
};

/// The horizon of one azimuth: the largest (e - drop - eye) / d, where it
/// lies, and whether the data ended shortly behind it (the data's edge).
struct Horizon {
    double tangent = -std::numeric_limits<double>::infinity();
    double distance = 0;
    double firstVoid = std::numeric_limits<double>::infinity();
    bool found() const { return distance > 0; }
    double degrees() const { return std::atan(tangent) * 180.0 / std::numbers::pi; }
};

/// Marches from 2 m to `far` along the great circle of `azimuth` (radians
/// from north, clockwise): steps of 1 m near the observer, growing with the
/// distance to 30 m, well below the post spacing.
inline Horizon march(const HgtTerrain& terrain, double latitude, double longitude,
                     double azimuth, double eye, double far) {
    const double phi = latitude * std::numbers::pi / 180.0;
    const double lambda = longitude * std::numbers::pi / 180.0;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double sinAz = std::sin(azimuth), cosAz = std::cos(azimuth);
    Horizon best;
    for (double d = 2.0; d <= far; d += std::clamp(d / 400.0, 1.0, 30.0)) {
        const double delta = d / kEarthRadius;
        const double sinDelta = std::sin(delta), cosDelta = std::cos(delta);
        const double sinLat = sinPhi * cosDelta + cosPhi * sinDelta * cosAz;
        const double lat = std::asin(sinLat);
        const double lon =
            lambda + std::atan2(sinAz * sinDelta * cosPhi, cosDelta - sinPhi * sinLat);
        const double e = terrain.elevation(lat * 180.0 / std::numbers::pi,
                                           lon * 180.0 / std::numbers::pi);
        if (std::isnan(e)) {
            best.firstVoid = std::min(best.firstVoid, d);
            continue;
        }
        const double t = (e - d * d * kCurvature - eye) / d;
        if (t > best.tangent) {
            best.tangent = t;
            best.distance = d;
        }
    }
    return best;
}

}  // namespace hgthorizon
