#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/LocationAndMotion.h"

/// The attitude steered by hand: keys and mouse turn the azimuth, tilt the
/// altitude and roll; the frame loop reads it as the device's rotation.
class ManualAttitude final : public AttitudeSource {
public:
    /// Radians; the altitude stays within ±85°.
    void turn(double azimuth, double altitude, double roll);
    void set(double azimuth, double altitude, double roll);
    std::optional<BridgeRotationMatrix> current(double seconds) override;
    double azimuth() const { return azimuth_; }
    double altitude() const { return altitude_; }

private:
    double azimuth_ = 0, altitude_ = 0, roll_ = 0;
};

/// An attitude recorded in a file and played back by time: one sample a
/// line, "<seconds> <azimuth> <altitude> [<roll>]" in degrees, '#' starts a
/// comment; samples in rising time. Between samples the earlier one holds;
/// after the last the replay starts again.
class ReplayedAttitude final : public AttitudeSource {
public:
    struct Sample {
        double time, azimuth, altitude, roll;
    };
    /// False (with the line in `error`) for a file that cannot be read or a
    /// line that is no sample.
    bool load(const std::string& path, std::string& error);
    bool parse(const std::string& text, std::string& error);
    std::optional<BridgeRotationMatrix> current(double seconds) override;
    const std::vector<Sample>& samples() const { return samples_; }
    /// The sample in force at that time of the replay.
    const Sample* sampleAt(double time) const;

private:
    std::vector<Sample> samples_;
    double clock_ = 0;
};
