#include "tilekit/Hgt.h"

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

std::optional<double> HgtFile::elevation(double latitude, double longitude) const {
    if (!covers(latitude, longitude)) {
        return std::nullopt;
    }
    const int n = side_ - 1;
    const double r = (south_ + 1 - latitude) * n;
    const double c = (longitude - west_) * n;
    const int r0 = std::min(static_cast<int>(std::floor(r)), n - 1);
    const int c0 = std::min(static_cast<int>(std::floor(c)), n - 1);
    const double fr = r - r0;
    const double fc = c - c0;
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
    if (weight <= 1e-12) {
        return std::nullopt;
    }
    return sum / weight;
}

std::optional<double> DemSource::elevation(double latitude, double longitude) const {
    for (const HgtFile& file : files_) {
        if (file.covers(latitude, longitude)) {
            if (auto v = file.elevation(latitude, longitude)) {
                return v;
            }
        }
    }
    return std::nullopt;
}

}  // namespace tilekit
