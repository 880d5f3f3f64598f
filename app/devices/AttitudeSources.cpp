/*
 * Two sources of device attitude, each giving a rotation matrix through `current`. The manual one
 * keeps three angles in radians, normalised whenever they are set, and ignores the time passed in.
 * The replayed one must first be filled by `load` or `parse`; each `current` call then advances
 * its clock and looks up the sample for that moment. Samples stay in degrees until the matrix is
 * built.
 */
#include "devices/AttitudeSources.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace {
constexpr double kRadians = std::numbers::pi / 180.0;
constexpr double kAltitudeLimit = 85.0 * kRadians;
}  // namespace

// Goes through `set`, so the sum is limited: 10° up from 80° stops at 85°, and 10° back down gives
// 75°.
void ManualAttitude::turn(double azimuth, double altitude, double roll) {
    set(azimuth_ + azimuth, altitude_ + altitude, roll_ + roll);
}

void ManualAttitude::set(double azimuth, double altitude, double roll) {
    azimuth_ = std::fmod(azimuth, 2 * std::numbers::pi);
    // `fmod` keeps the sign of its input, so -10° is still -10° here and becomes 350°.
    if (azimuth_ < 0)
        azimuth_ += 2 * std::numbers::pi;
    altitude_ = std::clamp(altitude, -kAltitudeLimit, kAltitudeLimit);
    roll_ = roll;
}

std::optional<BridgeRotationMatrix> ManualAttitude::current(double) {
    return attitudeMatrix(azimuth_, altitude_, roll_);
}

bool ReplayedAttitude::load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

bool ReplayedAttitude::parse(const std::string& text, std::string& error) {
    // Filled locally, so a failed parse leaves the loaded replay and its clock untouched.
    std::vector<Sample> samples;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        Sample sample{0, 0, 0, 0};
        std::string word;
        if (!(fields >> word))
            continue;
        std::istringstream first(word);
        fields.clear();
        if (!(first >> sample.time) || !(fields >> sample.azimuth >> sample.altitude)) {
            error = "line " + std::to_string(number) + " is no attitude sample: " + line;
            return false;
        }
        if (!(fields >> sample.roll))
            sample.roll = 0;
        std::string rest;
        // A missing roll leaves the stream failed; without `clear` nothing more could be read and
        // leftover text would go unnoticed.
        if (fields.clear(), fields >> rest) {
            error = "line " + std::to_string(number) + " has more than four numbers: " + line;
            return false;
        }
        // Equal times pass; `sampleAt` then picks the later line.
        if (!std::isfinite(sample.time) || !std::isfinite(sample.azimuth) ||
            !std::isfinite(sample.altitude) || !std::isfinite(sample.roll) ||
            (!samples.empty() && sample.time < samples.back().time)) {
            error = "line " + std::to_string(number) + " is out of order or not a number: " + line;
            return false;
        }
        samples.push_back(sample);
    }
    if (samples.empty()) {
        error = "no attitude samples";
        return false;
    }
    samples_ = std::move(samples);
    clock_ = 0;
    return true;
}

// The pointer goes into `samples_`, so a later successful parse invalidates it.
const ReplayedAttitude::Sample* ReplayedAttitude::sampleAt(double time) const {
    if (samples_.empty())
        return nullptr;
    const double length = samples_.back().time;
    // With a last time of 10, 12 wraps to 2, while exactly 10 still gives the last sample. A zero
    // length must not reach `fmod`, which would return NaN.
    if (length > 0 && time > length)
        time = std::fmod(time, length);
    // Times before the first sample get the first one.
    const Sample* found = &samples_.front();
    for (const Sample& sample : samples_)
        if (sample.time <= time)
            found = &sample;
    return found;
}

std::optional<BridgeRotationMatrix> ReplayedAttitude::current(double seconds) {
    clock_ += seconds;
    const Sample* sample = sampleAt(clock_);
    if (!sample)
        return std::nullopt;
    return attitudeMatrix(sample->azimuth * kRadians, sample->altitude * kRadians,
                          sample->roll * kRadians);
}
