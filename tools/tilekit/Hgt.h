#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tilekit {

/// How elevation between the source posts is read: bilinear over the four
/// posts around a place (its crests lie on the posts), or Catmull-Rom over
/// the sixteen (it passes through the posts and follows a crest between
/// them, where the bilinear value lies on the chord below it). For tiles,
/// Crests reads bilinear and then lifts the tile where the posts' surface
/// stands above the tile's own (MercatorDem.cpp): far skylines keep their
/// height, but beside a sharp ridge the tile stands metres above the posts'
/// surface, which a ridge a few tens of metres from the eye shows.
enum class DemInterpolation { Bilinear, Cubic, Crests };

/// One SRTM .hgt file: n x n big-endian int16 posts (1201 or 3601 per side),
/// row 0 at the north edge, column 0 at the west edge; the file name
/// (N47E009.hgt) gives the south-west corner; -32768 marks a void.
class HgtFile {
public:
    static constexpr int16_t kVoid = -32768;

    /// Throws std::runtime_error for an unreadable file or a bad name/size.
    explicit HgtFile(const std::string& path);

    int side() const noexcept { return side_; }
    int south() const noexcept { return south_; }
    int west() const noexcept { return west_; }
    int16_t post(int row, int column) const noexcept {
        return posts_[static_cast<std::size_t>(row) * side_ + column];
    }
    /// Post nearest to a position, or none outside the file.
    std::optional<int16_t> nearestPost(double latitude, double longitude) const;
    /// Bilinear elevation over the valid posts around a position; none
    /// outside the file or when all four are voids.
    std::optional<double> elevation(double latitude, double longitude) const;
    /// Catmull-Rom elevation over the 4 x 4 posts around a position (the
    /// border posts repeat beyond the file); bilinear where one of the
    /// sixteen is a void.
    std::optional<double> elevationCubic(double latitude, double longitude) const;
    std::optional<double> elevation(double latitude, double longitude,
                                    DemInterpolation interpolation) const {
        return interpolation == DemInterpolation::Cubic ? elevationCubic(latitude, longitude)
                                                        : elevation(latitude, longitude);
    }
    /// Row and column of a place in posts (fractional; row 0 at the north).
    double rowOf(double latitude) const noexcept { return (south_ + 1 - latitude) * (side_ - 1); }
    double columnOf(double longitude) const noexcept {
        return (longitude - west_) * (side_ - 1);
    }
    double latitudeOf(double row) const noexcept { return south_ + 1 - row / (side_ - 1); }
    double longitudeOf(double column) const noexcept { return west_ + column / (side_ - 1); }
    bool covers(double latitude, double longitude) const noexcept;

private:
    int side_ = 0;
    int south_ = 0;
    int west_ = 0;
    std::vector<int16_t> posts_;
};

/// Several .hgt files answering for the area they cover together.
class DemSource {
public:
    void add(const std::string& hgtPath) { files_.emplace_back(hgtPath); }
    /// The first file's value that covers the place and has one.
    std::optional<double> elevation(double latitude, double longitude,
                                    DemInterpolation interpolation) const;
    std::optional<double> elevation(double latitude, double longitude) const {
        return elevation(latitude, longitude, DemInterpolation::Bilinear);
    }
    std::optional<double> elevationCubic(double latitude, double longitude) const {
        return elevation(latitude, longitude, DemInterpolation::Cubic);
    }
    const std::vector<HgtFile>& files() const noexcept { return files_; }

private:
    std::vector<HgtFile> files_;
};

}  // namespace tilekit
