#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "astro/JulianDate.h"
#include "core/Stopwatch.h"
#include "demo/DemoCommand.h"
#include "demo/DemoProgramConfiguration.h"

class DemoController;

/// One sequence of a program: commands that start together; it lasts at
/// least its duration and until its last command has ended.
class DemoProgramSequence {
public:
    DemoProgramSequence(std::string name, float duration);

    /// Builds commands from an array of command objects and appends them;
    /// throws `std::invalid_argument` for members of the wrong type.
    void addCommands(const DemoProgramConfiguration& configuration, const nlohmann::json& array);
    void addCommand(std::shared_ptr<DemoCommand> command);

    /// One frame: Running, or Done once the duration has passed and every
    /// command reported Done in this frame.
    DemoCommandState update(DemoController& demo, DemoProgramConfiguration& configuration,
                            double seconds);
    /// Tells every command that the sequence has ended.
    void end(DemoController& demo, DemoProgramConfiguration& configuration);

    std::string toString() const;
    const std::string& name() const { return name_; }
    float duration() const { return duration_; }
    double elapsed() const { return elapsed_; }
    const std::vector<std::shared_ptr<DemoCommand>>& commands() const { return commands_; }

private:
    std::vector<std::shared_ptr<DemoCommand>> commands_;
    std::string name_;
    double elapsed_ = -1.0;
    float duration_;
};

/// A loaded demo program: its chosen configuration and its sequences, which
/// run one after the other. Starting puts the engine into its demo state
/// (demo camera, plain view, demo settings); finishing takes it out again and
/// restores the user's display settings.
class DemoProgram {
public:
    /// Reads a program file; null when it cannot be read or is not a valid
    /// program document (the message is kept in `lastLoadError`).
    static std::shared_ptr<DemoProgram> load(const std::string& path,
                                             std::int32_t configurationIndex,
                                             const std::string& language);
    /// The same from the document's text.
    static std::shared_ptr<DemoProgram> parse(const std::string& text,
                                              std::int32_t configurationIndex,
                                              const std::string& language);
    /// The message of the most recent program that failed to parse.
    static std::string& lastLoadError();

    /// One frame of the program: Running or Done.
    DemoCommandState update(DemoController& demo, double seconds);
    void start(DemoController& demo);
    void finish(DemoController& demo);
    void applyDemoSettings();
    void restoreSettings();

    std::string toString() const;
    const std::string& name() const { return name_; }
    std::shared_ptr<DemoProgramConfiguration> configuration() const { return configuration_; }
    const std::vector<std::shared_ptr<DemoProgramSequence>>& sequences() const {
        return sequences_;
    }
    std::int32_t current() const { return current_; }

private:
    Stopwatch stopwatch_;
    std::shared_ptr<DemoProgramConfiguration> configuration_;
    std::vector<std::shared_ptr<DemoProgramSequence>> sequences_;
    std::int32_t current_ = -1;
    std::string name_;
    std::int32_t distanceUnit_ = 0;
    std::int32_t fontSize_ = 0;
    std::int32_t coordinateFormat_ = 1;
    bool showElevations_ = false;
    bool showSun_ = false;
    bool showMoon_ = false;
    /// The calendar before the program: none while it followed the clock.
    std::optional<JulianDate> astroDate_;
};

/// The list of demo programs the shell offers, with their configurations.
class DemoProgramIndex {
public:
    struct Configuration {
        std::string name;
    };
    struct Program {
        std::string name;
        std::string filename;
        std::vector<std::shared_ptr<Configuration>> configurations;
    };

    /// Reads an index file; null when it cannot be read or does not parse.
    static std::shared_ptr<DemoProgramIndex> load(const std::string& path);
    static std::shared_ptr<DemoProgramIndex> parse(const std::string& text);

    std::string toString() const;
    const std::vector<std::shared_ptr<Program>>& programs() const { return programs_; }

private:
    std::vector<std::shared_ptr<Program>> programs_;
};
