#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>

class DemoController;
struct DemoProgramConfiguration;

/// The per-frame result of a command: its start time still ahead, running,
/// or done. Sequences and programs report Running or Done.
enum class DemoCommandState : std::int32_t { Waiting = 0, Running = 1, Done = 2 };

/// One line of a demo script with its time window. The sequence advances
/// every command in every frame; the base turns that into one `execute` when
/// the start time is reached, one `update` per frame from then on and one
/// `finish` once `update` reported Done and the window
/// [startTime, startTime + duration] has passed. `sequenceEnded` comes when
/// the whole sequence ends, whatever the command's state.
class DemoCommand {
public:
    DemoCommand(std::string line, float startTime, float duration);
    virtual ~DemoCommand() = default;

    DemoCommand(const DemoCommand&) = delete;
    DemoCommand& operator=(const DemoCommand&) = delete;

    virtual void sequenceEnded(DemoController& demo, DemoProgramConfiguration& configuration);
    virtual void execute(DemoController& demo, DemoProgramConfiguration& configuration,
                         double seconds) = 0;
    virtual DemoCommandState update(DemoController& demo,
                                    DemoProgramConfiguration& configuration, double seconds) = 0;
    virtual void finish(DemoController& demo, DemoProgramConfiguration& configuration,
                        double seconds);

    /// The per-frame step.
    DemoCommandState advance(DemoController& demo, DemoProgramConfiguration& configuration,
                             double seconds);

    /// "'line' (start..end s)"
    std::string toString() const;

    const std::string& line() const { return line_; }
    float startTime() const { return startTime_; }
    float duration() const { return duration_; }
    DemoCommandState state() const { return state_; }
    double elapsed() const { return elapsed_; }

    /// Whether the engine is still busy around a new place (downloads,
    /// elevation grids, POI calculation, renderer data and reveal, and with
    /// the flag the elevation loader).
    static bool isEngineLoading(DemoController& demo, bool includingElevationLoader);

protected:
    void setDuration(float duration) { duration_ = duration; }

private:
    std::string line_;
    float startTime_;
    float duration_;
    DemoCommandState state_ = DemoCommandState::Waiting;
    double elapsed_ = -1.0;
};

/// The first word and the argument of a script line: the line is searched
/// with the pattern; the word is group 1, the argument group `argumentGroup`
/// (empty when it took no part). Nothing, with "Cannot parse command " and
/// the line logged, when the line does not match.
std::optional<std::pair<std::string, std::string>> parseDemoLine(const std::string& line,
                                                                 const std::regex& pattern,
                                                                 int argumentGroup);

/// Passes of placeholder substitution a line may take; a value that brings
/// its own placeholder back stops here instead of looping.
inline constexpr int kMaxPlaceholderPasses = 16;
/// The longest script line a command is made of (after substitution); the
/// line parsers' regular expressions recurse per character.
inline constexpr std::size_t kMaxDemoLineLength = 2048;

/// Replaces "$KEY$" placeholders from the configuration ("LANGUAGE" is the
/// language, other keys the variables), each key with its own value; values
/// are copied literally. An unknown key is logged and ends substitution with
/// the remaining placeholders left in the line.
std::string substitutePlaceholders(const DemoProgramConfiguration& configuration,
                                   const std::string& line);

/// The command for a script line, chosen by its first word after
/// substitution; null when no class takes the line or it is longer than
/// `kMaxDemoLineLength`.
std::shared_ptr<DemoCommand> createDemoCommand(const DemoProgramConfiguration& configuration,
                                               const std::string& line, float startTime,
                                               float duration);
