/*
 * Loads square grids of elevation posts and answers height queries at any latitude and longitude
 * inside them. The constructor takes the corner from the file name and the side length from the
 * byte count, and every later lookup depends on both. A query checks coverage first, then turns
 * the place into a post cell with fractions and blends the posts around it. Cubic reading falls
 * back to bilinear near voids, and the source asks its files in the order they were added.
 */
#include "tilekit/Hgt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tilekit {

HgtFile::HgtFile(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.size() < 7 || (name[0] != 'N' && name[0] != 'S') ||
        (name[3] != 'E' && name[3] != 'W')) {
        throw std::runtime_error("hgt: cannot read the corner from the name " + name);
    }
    south_ = std::stoi(name.substr(1, 2)) * (name[0] == 'S' ? -1 : 1);
    west_ = std::stoi(name.substr(4, 3)) * (name[3] == 'W' ? -1 : 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("hgt: cannot open " + path);
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The size alone tells the side: 1201 x 1201 posts of two bytes make 2,884,802 bytes. A match
    // with neither side leaves side_ at 0, which is rejected below.
    for (int side : {1201, 3601}) {
        if (bytes.size() == static_cast<std::size_t>(side) * side * 2) {
            side_ = side;
        }
    }
    if (side_ == 0) {
        throw std::runtime_error("hgt: unexpected size of " + path);
    }
    posts_.resize(static_cast<std::size_t>(side_) * side_);
    for (std::size_t i = 0; i < posts_.size(); ++i) {
        // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended and spoiling
        // the other half; bytes 0x01 0x2C give 300.
        posts_[i] = static_cast<int16_t>((static_cast<uint8_t>(bytes[2 * i]) << 8) |
                                         static_cast<uint8_t>(bytes[2 * i + 1]));
    }
}

bool HgtFile::covers(double latitude, double longitude) const noexcept {
    return latitude >= south_ && latitude <= south_ + 1 && longitude >= west_ &&
           longitude <= west_ + 1;
}

std::optional<int16_t> HgtFile::nearestPost(double latitude, double longitude) const {
    if (!covers(latitude, longitude)) {
        return std::nullopt;
    }
    const int n = side_ - 1;
    const int row = static_cast<int>(std::lround((south_ + 1 - latitude) * n));
    const int column = static_cast<int>(std::lround((longitude - west_) * n));
    return post(row, column);
}

namespace {

/// Catmull-Rom weights of the four posts around a fraction t.
std::array<double, 4> cubicWeights(double t) {
    const double t2 = t * t, t3 = t2 * t;
    // The weights sum to 1. At t = 0 they are 0, 1, 0, 0, so the surface meets the post; at t =
    // 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625, so results can exceed the posts around.
    return {-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t,
            0.5 * t3 - 0.5 * t2};
}

/// The post cell holding a position (its north-west post) and the position's
/// fractions within it.
struct PostCell {
    int row;
    int column;
    double fr;
    double fc;
};

PostCell cellOf(const HgtFile& file, double latitude, double longitude) {
    const int n = file.side() - 1;
    const double r = (file.south() + 1 - latitude) * n;
    const double c = (longitude - file.west()) * n;
    // On the south or east edge r or c equals n; the cap picks the last cell with fraction 1, so
    // post r0 + 1 still exists.
    const int r0 = std::min(static_cast<int>(std::floor(r)), n - 1);
    const int c0 = std::min(static_cast<int>(std::floor(c)), n - 1);
    return {r0, c0, r - r0, c - c0};
}

}  // namespace

std::optional<double> HgtFile::elevation(double latitude, double longitude) const {
    if (!covers(latitude, longitude)) {
        return std::nullopt;
    }
    const auto [r0, c0, fr, fc] = cellOf(*this, latitude, longitude);
    double sum = 0.0;
    double weight = 0.0;
    for (int dr = 0; dr <= 1; ++dr) {
        for (int dc = 0; dc <= 1; ++dc) {
            const int16_t v = post(r0 + dr, c0 + dc);
            const double w = (dr ? fr : 1.0 - fr) * (dc ? fc : 1.0 - fc);
            if (v != kVoid) {
                sum += v * w;
                weight += w;
            }
        }
    }
    // Also reached when the place lies exactly on a void post, since the other three then weigh
    // nothing.
    if (weight <= 1e-12) {
        return std::nullopt;
    }
    // Dividing by the weight found makes up for voids: 100 and 200 at weight 0.25 each, the rest
    // void, give 75 / 0.5 = 150.
    return sum / weight;
}

std::optional<double> HgtFile::elevationCubic(double latitude, double longitude) const {
    if (!covers(latitude, longitude)) {
        return std::nullopt;
    }
    const int n = side_ - 1;
    const auto [r0, c0, fr, fc] = cellOf(*this, latitude, longitude);
    const std::array<double, 4> wr = cubicWeights(fr), wc = cubicWeights(fc);
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        double across = 0.0;
        for (int j = 0; j < 4; ++j) {
            // Beyond the file the border posts repeat.
            const int16_t v =
                post(std::clamp(r0 - 1 + i, 0, n), std::clamp(c0 - 1 + j, 0, n));
            if (v == kVoid) {
                return elevation(latitude, longitude);
            }
            across += wc[j] * v;
        }
        sum += wr[i] * across;
    }
    return sum;
}

std::optional<double> DemSource::elevation(double latitude, double longitude,
                                           DemInterpolation interpolation) const {
    for (const HgtFile& file : files_) {
        if (file.covers(latitude, longitude)) {
            // A void here is not final: a later file that covers the same place, such as a shared
            // edge, may still answer.
            if (auto v = file.elevation(latitude, longitude, interpolation)) {
                return v;
            }
        }
    }
    return std::nullopt;
}

}  // namespace tilekit
