/*
 * Turns the text lines of a demo program into command objects and runs each one through its time
 * window. createDemoCommand expands the $KEY$ placeholders of a line and picks the command class
 * by the first word of the result. From then on advance is to be called once per frame: it waits
 * for the start time, calls execute, then update, and finally finish. The state and elapsed time
 * kept in the command decide which of these steps a frame reaches.
 */
#include "demo/DemoCommand.h"

#include <spdlog/spdlog.h>

#include <sstream>

#include "demo/DemoCommandLoad.h"
#include "demo/DemoCommandMisc.h"
#include "demo/DemoCommandRecord.h"
#include "demo/DemoCommandSet.h"
#include "demo/DemoCommandSettings.h"
#include "demo/DemoCommandUi.h"
#include "demo/DemoController.h"
#include "demo/DemoProgramConfiguration.h"

DemoCommand::DemoCommand(std::string line, float startTime, float duration)
    : line_(std::move(line)), startTime_(startTime), duration_(duration) {}

void DemoCommand::sequenceEnded(DemoController&, DemoProgramConfiguration&) {}

// Does nothing by default. advance calls it in the frame in which the command becomes Done, and
// not again after that.
void DemoCommand::finish(DemoController&, DemoProgramConfiguration&, double) {}

// Times count from the first call, which relies on elapsed_ starting below zero. With start 2,
// duration 3 and frames of 1 s, the calls see 0, 1, 2 and so on: the third executes, and the
// seventh, at 6, is the first that can end the command.
DemoCommandState DemoCommand::advance(DemoController& demo,
                                      DemoProgramConfiguration& configuration, double seconds) {
    if (state_ == DemoCommandState::Done)
        return DemoCommandState::Done;
    // The frame in which a command is first advanced does not count.
    if (elapsed_ < 0.0)
        elapsed_ = 0.0;
    else
        elapsed_ += seconds;
    if (elapsed_ < startTime_)
        return DemoCommandState::Waiting;
    if (state_ == DemoCommandState::Waiting) {
        spdlog::debug("  -exec {}", toString());
        execute(demo, configuration, seconds);
        state_ = DemoCommandState::Running;
    }
    // Also runs in the frame of execute. An update must answer Running or Done: with Waiting, the
    // next frame would execute the command again.
    state_ = update(demo, configuration, seconds);
    if (state_ != DemoCommandState::Done)
        return state_;
    // Done only once the window has passed as well.
    if (elapsed_ > static_cast<double>(startTime_) + duration_) {
        finish(demo, configuration, seconds);
        return state_;
    }
    // The command was finished early, so it goes back to Running and update is asked again next
    // frame. The window's end must be exceeded, not just reached: with start and duration 0 the
    // first frame, at 0, still ends here.
    state_ = DemoCommandState::Running;
    return state_;
}

std::string DemoCommand::toString() const {
    std::ostringstream out;
    out << "'" << line_ << "' (" << startTime_ << ".." << startTime_ + duration_ << "s)";
    return out.str();
}

// Gives the first group and the group numbered `argumentGroup`; an optional group that took no
// part becomes an empty string. The pattern is searched for anywhere in the line, so it needs its
// own anchors if the position matters. Failures are logged and give nullopt.
std::optional<std::pair<std::string, std::string>> parseDemoLine(const std::string& line,
                                                                 const std::regex& pattern,
                                                                 int argumentGroup) {
    // The standard library's matcher recurses once per character: a long
    // line from a downloaded program would overflow the stack. No command
    // needs more than this.
    constexpr std::size_t kMaxLine = 4096;
    std::smatch match;
    if (line.size() > kMaxLine) {
        spdlog::error("Cannot parse command {}...", line.substr(0, 64));
        return std::nullopt;
    }
    if (!std::regex_search(line, match, pattern)) {
        spdlog::error("Cannot parse command {}", line);
        return std::nullopt;
    }
    return std::make_pair(match[1].str(), match[argumentGroup].matched
                                              ? match[argumentGroup].str()
                                              : std::string());
}

bool DemoCommand::isEngineLoading(DemoController& demo, bool includingElevationLoader) {
    return demo.engine().isLoading(includingElevationLoader);
}

namespace {

/// Expands the placeholders of `text` left to right. Substituted values are
/// expanded on their own (a value may use other variables) but never joined
/// with the text around them, and a "$" in a value that names no key stays
/// a character.
/// `stopped` is set by an unknown key: the rest is copied unchanged.
std::string expand(const DemoProgramConfiguration& configuration, const std::string& line,
                   const std::string& text, int depth, bool& stopped) {
    // Example: with A = "b", "load $A$/x" copies "load ", replaces the key by "b" and goes on
    // behind the closing "$", giving "load b/x".
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('$', i);
        // A nested call can set `stopped` as well, when a value grows too long; the outer text is
        // then copied unchanged from here.
        if (stopped || open == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, open - i);
        const std::size_t close = text.find('$', open + 1);
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        if (close == open + 1) {  // "$$" holds no key
            out += '$';
            // The second "$" is looked at again and may open a key: with A = "b", "$$A$" becomes
            // "$b". A lone "$$" comes out unchanged.
            i = open + 1;
            continue;
        }
        const std::string key = text.substr(open + 1, close - open - 1);
        const std::string* value = nullptr;
        // Checked first, so a variable named LANGUAGE has no effect.
        if (key == "LANGUAGE") {
            value = &configuration.language;
        } else if (auto found = configuration.variables.find(key);
                   found != configuration.variables.end()) {
            value = &found->second;
        }
        if (!value && depth > 0) {
            // Inside a value a "$" that names no key is just a character.
            out += '$';
            // Resumes right after the opening "$", so the one taken for its end can still open a
            // real key.
            i = open + 1;
            continue;
        }
        if (!value) {
            spdlog::error("command {} cannot find key {}", line, key);
            stopped = true;
            out.append(text, open, std::string::npos);
            break;
        }
        // Compares the text built at this depth with the unexpanded value. Nested expansion can
        // still exceed the limit, which is why createDemoCommand measures the result again.
        if (out.size() + value->size() > kMaxDemoLineLength) {
            spdlog::error("command {} grows too long at key {}", line, key);
            stopped = true;
            out.append(text, open, std::string::npos);
            break;
        }
        // Ends the recursion for a variable that refers to itself: its value is inserted once
        // more, with placeholders left as they are.
        if (depth + 1 >= kMaxPlaceholderPasses) {
            spdlog::error("command {} nests placeholders too deep at key {}", line, key);
            out += *value;
        } else {
            out += expand(configuration, line, *value, depth + 1, stopped);
        }
        i = close + 1;
    }
    return out;
}

}  // namespace

std::string substitutePlaceholders(const DemoProgramConfiguration& configuration,
                                   const std::string& line) {
    bool stopped = false;
    return expand(configuration, line, line, 0, stopped);
}

// Gives nullptr for a line that is too long, before or after expansion, and for an unknown
// command, so callers must check. The prefix is tested on the expanded text, which lets a variable
// supply the command word itself.
std::shared_ptr<DemoCommand> createDemoCommand(const DemoProgramConfiguration& configuration,
                                               const std::string& line, float startTime,
                                               float duration) {
    if (line.size() > kMaxDemoLineLength)
        return nullptr;
    const std::string text = substitutePlaceholders(configuration, line);
    if (text.size() > kMaxDemoLineLength)
        return nullptr;
    const auto startsWith = [&](std::string_view prefix) { return text.starts_with(prefix); };
    // The space belongs to the prefix: it keeps "settings ..." from being taken for "set", and a
    // command word without arguments matches nothing.
    if (startsWith("set "))
        return std::make_shared<DemoCommandSet>(text, startTime, duration);
    if (startsWith("load "))
        return std::make_shared<DemoCommandLoad>(text, startTime, duration);
    if (startsWith("ui "))
        return std::make_shared<DemoCommandUi>(text, startTime, duration);
    if (startsWith("settings "))
        return std::make_shared<DemoCommandSettings>(text, startTime, duration);
    if (startsWith("record "))
        return std::make_shared<DemoCommandRecord>(text, startTime, duration);
    // No space here, since idle can stand alone.
    if (startsWith("idle"))
        return std::make_shared<DemoCommandMisc>(text, startTime, duration);
    return nullptr;
}
