/*
 * Turns demo JSON into a program of timed sequences and plays it one step per frame, and reads the
 * index that lists programs. Parsing picks one configuration and builds the command lists with it;
 * an exception from a malformed member drops the whole document. While playing,
 * DemoProgram::update walks the sequences in order through current_, and each sequence advances
 * its commands with the shared configuration until its time is over and all of them are done.
 * start saves user settings and the calendar date before the first sequence, and finish puts them
 * back after the last.
 */
#include "demo/DemoProgram.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <sstream>
#include <stdexcept>

#include "core/EngineSettings.h"
#include "demo/DemoController.h"
#include "demo/DemoEngine.h"
#include "demo/DemoPaths.h"

// ---- sequence -----------------------------------------------------------------------------

DemoProgramSequence::DemoProgramSequence(std::string name, float duration)
    : name_(std::move(name)), duration_(duration) {}

// Elements without "exec" are skipped, and a line that yields no command is logged and skipped,
// but a value of the wrong type throws, which makes DemoProgram::parse refuse the document.
void DemoProgramSequence::addCommands(const DemoProgramConfiguration& configuration,
                                      const nlohmann::json& array) {
    if (!array.is_array())
        throw std::invalid_argument("sequence " + name_ + ": commands are no array");
    for (const auto& element : array) {
        if (!element.is_object() || !element.contains("exec"))
            continue;
        const auto line = element.at("exec").get<std::string>();
        const float start = element.value("starttime", 0.0f);
        const float duration = element.value("duration", 0.0f);
        if (auto command = createDemoCommand(configuration, line, start, duration))
            addCommand(std::move(command));
        else
            spdlog::error("cannot create command: {}", line);
    }
}

void DemoProgramSequence::addCommand(std::shared_ptr<DemoCommand> command) {
    commands_.push_back(std::move(command));
}

DemoCommandState DemoProgramSequence::update(DemoController& demo,
                                             DemoProgramConfiguration& configuration,
                                             double seconds) {
    // A negative elapsed_ marks the first update, which starts the clock at 0 without counting
    // that frame's seconds. With a duration of 2 s and frames of 0.5 s the clock reads 0, 0.5, 1,
    // 1.5, 2, 2.5; the test below is strict, so the sixth update is the first that can finish.
    if (elapsed_ < 0.0)
        elapsed_ = 0.0;
    else
        elapsed_ += seconds;
    bool allDone = true;
    // Each command is advanced every frame, even after one has reported that it is still running;
    // stopping early would starve the later ones.
    for (const auto& command : commands_) {
        if (command->advance(demo, configuration, seconds) != DemoCommandState::Done)
            allDone = false;
    }
    return elapsed_ > duration_ && allDone ? DemoCommandState::Done : DemoCommandState::Running;
}

void DemoProgramSequence::end(DemoController& demo, DemoProgramConfiguration& configuration) {
    for (const auto& command : commands_)
        command->sequenceEnded(demo, configuration);
}

std::string DemoProgramSequence::toString() const {
    std::ostringstream out;
    out << " +" << name_ << " (" << duration_ << "s)\n";
    for (const auto& command : commands_)
        out << "  -" << command->toString() << "\n";
    return out.str();
}

// ---- program ------------------------------------------------------------------------------

std::string& DemoProgram::lastLoadError() {
    static std::string message;
    return message;
}

std::shared_ptr<DemoProgram> DemoProgram::load(const std::string& path,
                                               std::int32_t configurationIndex,
                                               const std::string& language) {
    const auto text = readDemoDocument(path);
    if (!text)
        return nullptr;
    return parse(*text, configurationIndex, language);
}

namespace {

// A null command list gives an empty sequence, which acts as a pause of the given duration.
void addSequence(std::vector<std::shared_ptr<DemoProgramSequence>>& list, const DemoProgramConfiguration& configuration, std::string name, float duration,
                 const nlohmann::json* commands) {
    auto sequence = std::make_shared<DemoProgramSequence>(std::move(name), duration);
    if (commands)
        sequence->addCommands(configuration, *commands);
    list.push_back(std::move(sequence));
}

// The result points into the given object, so it is valid only while the parsed root lives. A key
// holding JSON null still counts as found; reading it as text or a number then throws.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::shared_ptr<DemoProgram> DemoProgram::parse(const std::string& text,
                                                std::int32_t configurationIndex,
                                                const std::string& language) {
    // A document outside the format (a member of the wrong type, an empty
    // list of configurations) is refused like a syntax error: nothing of it
    // runs.
    try {
        const nlohmann::json root = nlohmann::json::parse(text);
        auto program = std::make_shared<DemoProgram>();
        const nlohmann::json* about = member(root, "about");
        if (about && about->is_object()) {
            if (const auto* name = member(*about, "name"))
                program->name_ = name->get<std::string>();
        }
        if (const auto* configurations = member(root, "configurations")) {
            if (!configurations->is_array() || configurations->empty())
                throw std::invalid_argument("configurations: no list of configurations");
            const auto count = static_cast<std::int64_t>(configurations->size());
            // An index outside the list falls back to the first entry: with 3 configurations, 2
            // picks the last, while 3 and -1 both pick entry 0.
            const std::int64_t index =
                configurationIndex >= 0 && configurationIndex < count ? configurationIndex : 0;
            program->configuration_ =
                DemoProgramConfiguration::load((*configurations)[index], language);
        }
        // Such a program is returned without sequences, and its update reports Done without
        // calling start or finish.
        if (!program->configuration_) {
            spdlog::error("Cannot find configuratiuon");
            return program;
        }
        auto& configuration = *program->configuration_;
        // The type waits until here because its flag lives in the configuration, which does not
        // exist yet when the name is read. A type that is not text compares unequal rather than
        // throwing.
        if (about && about->is_object()) {
            if (const auto* type = member(*about, "type"); type && *type == "Screencast")
                configuration.screencast = 1;
        }
        std::vector<std::shared_ptr<DemoProgramSequence>> sequences;
        if (const auto* elements = member(root, "program")) {
            if (!elements->is_array())
                throw std::invalid_argument("program is no array");
            for (const auto& element : *elements) {
                if (const auto* skip = member(element, "skip"); skip && *skip == "true")
                    continue;
                std::string name;
                float duration = 0.0f;
                if (const auto* value = member(element, "sequence"))
                    name = value->get<std::string>();
                if (const auto* value = member(element, "duration"))
                    duration = value->get<float>();
                // One element can become three sequences: "a" with both extras plays as a_init, a,
                // a_release. The extras have no set length and last as long as their commands
                // need, and init must be added first because play follows list order.
                if (const auto* init = member(element, "init"))
                    addSequence(sequences, configuration, name + "_init", 0.0f, init);
                addSequence(sequences, configuration, name, duration,
                            member(element, "commands"));
                if (const auto* release = member(element, "release"))
                    addSequence(sequences, configuration, name + "_release", 0.0f,
                                release);
            }
        }
        program->sequences_ = std::move(sequences);
        return program;
    } catch (const std::exception& e) {
        lastLoadError() = e.what();
        spdlog::error("Parsing json failed. {}", e.what());
        return nullptr;
    }
}

// current_ is -1 before the first frame, then the index of the playing sequence, and the count
// once all have ended. With two sequences, the call that ends the second moves it to 2 and still
// returns Running; the next call finds no sequence left, finishes and returns Done.
DemoCommandState DemoProgram::update(DemoController& demo, double seconds) {
    if (!configuration_)
        return DemoCommandState::Done;
    const auto count = static_cast<std::int32_t>(sequences_.size());
    if (current_ == -1) {
        if (count == 0) {
            finish(demo);
            return DemoCommandState::Done;
        }
        current_ = 0;
        start(demo);
        spdlog::debug("start program '{}'", name_);
        spdlog::debug(" +start sequence '{}'", sequences_[0]->name());
    }
    if (current_ < count) {
        auto& sequence = *sequences_[static_cast<std::size_t>(current_)];
        if (sequence.update(demo, *configuration_, seconds) == DemoCommandState::Running)
            return DemoCommandState::Running;
        // The end actions of this sequence run a frame ahead of the next sequence's first
        // commands, so what they undo cannot be something the next one has just shown.
        sequence.end(demo, *configuration_);
        ++current_;
        if (current_ < count)
            spdlog::debug(" +start sequence '{}'",
                          sequences_[static_cast<std::size_t>(current_)]->name());
        // The program finishes in the next frame.
        return DemoCommandState::Running;
    }
    finish(demo);
    return DemoCommandState::Done;
}

void DemoProgram::start(DemoController& demo) {
    DemoEngine& engine = demo.engine();
    // The view calls below take 0 seconds, so the first sequence, updated in this same frame, does
    // not begin in the middle of a glide from the user's view.
    engine.setCameraDemoMode(true);
    engine.setCameraViewBlend(0.0f, 0.0f);
    engine.setCenterOffset(PointF(0.0f, 0.0f), 0.0f);
    engine.setZoom(1.0f, 0.0f);
    engine.setRoll(0.0f, 0.0f);
    applyDemoSettings();
    // Saved before any command can set a date; empty means the calendar follows the clock, which
    // finish must tell apart from a fixed date.
    astroDate_ = engine.astroFixedDate();
    if (auto* widgets = engine.widgets())
        widgets->hideHorizon(0.4f);
    stopwatch_.start();
}

void DemoProgram::finish(DemoController& demo) {
    spdlog::info("Program '{} duration: {}s", name_, stopwatch_.stop());
    DemoEngine& engine = demo.engine();
    engine.setCameraDemoMode(false);
    engine.setCameraViewBlend(0.0f, 0.0f);
    engine.setCenterOffset(PointF(0.0f, 0.0f), 0.0f);
    engine.setZoom(1.0f, 0.0f);
    engine.setRoll(0.0f, 0.0f);
    if (auto* widgets = engine.widgets()) {
        widgets->deselectCameraButton();
        widgets->hideDialogs(0.4f);
    }
    restoreSettings();
    // A program's date is its own: the calendar goes back to what it was
    // (the clock, most often), with the zone offset of that date.
    const auto date = engine.astroFixedDate();
    // Two empty dates count as equal, and julianDay is read only when both exist. If the calendar
    // followed the clock before and a command fixed a date, has_value differs and the clock is
    // taken up again; an unchanged date causes no call.
    const bool same = date.has_value() == astroDate_.has_value() &&
                      (!date || date->julianDay() == astroDate_->julianDay());
    if (!same) {
        if (astroDate_)
            engine.setAstroDate(*astroDate_);
        else
            engine.setAstroUseNow();
    }
}

void DemoProgram::applyDemoSettings() {
    // The user's values must be read before the first set below, or restoreSettings would write
    // the demo's own values back. The font size is kept too, although it is not changed here, so a
    // change made during the program is undone.
    distanceUnit_ = EngineSettings::distanceUnit.get();
    fontSize_ = EngineSettings::fontSize.get();
    coordinateFormat_ = EngineSettings::coordinateFormat.get();
    showElevations_ = EngineSettings::showElevations.get();
    showSun_ = EngineSettings::showSun.get();
    showMoon_ = EngineSettings::showMoon.get();
    // Each setter tells its observers only when the value changes.
    EngineSettings::distanceUnit.set(0);
    EngineSettings::coordinateFormat.set(1);
    EngineSettings::showElevations.set(true);
    EngineSettings::showSun.set(false);
    EngineSettings::showMoon.set(false);
    EngineSettings::minimalElevation.set(0);
    EngineSettings::visibilityRange.set(312474.5625f);
}

void DemoProgram::restoreSettings() {
    EngineSettings::distanceUnit.set(distanceUnit_);
    EngineSettings::fontSize.set(fontSize_);
    EngineSettings::coordinateFormat.set(coordinateFormat_);
    EngineSettings::showElevations.set(showElevations_);
    EngineSettings::showSun.set(showSun_);
    EngineSettings::showMoon.set(showMoon_);
}

std::string DemoProgram::toString() const {
    std::ostringstream out;
    out << "program:       " << name_ << "\n";
    if (configuration_)
        out << configuration_->toString();
    out << "\n";
    for (const auto& sequence : sequences_)
        out << sequence->toString();
    return out.str();
}

// ---- index --------------------------------------------------------------------------------

std::shared_ptr<DemoProgramIndex> DemoProgramIndex::load(const std::string& path) {
    const auto text = readDemoDocument(path);
    if (!text)
        return nullptr;
    return parse(*text);
}

// Null means the text could not be used; a document without "programs" gives an empty index
// instead. A member of the wrong type discards the whole index, while a refused file name costs
// just its own entry.
std::shared_ptr<DemoProgramIndex> DemoProgramIndex::parse(const std::string& text) {
    try {
        const nlohmann::json root = nlohmann::json::parse(text);
        auto index = std::make_shared<DemoProgramIndex>();
        const nlohmann::json* programs = member(root, "programs");
        if (!programs)
            return index;
        if (!programs->is_array())
            throw std::invalid_argument("programs is no array");
        for (const auto& element : *programs) {
            auto program = std::make_shared<Program>();
            if (element.is_object()) {
                program->name = element.value("name", std::string());
                program->filename = element.value("filename", std::string());
                if (const auto* list = member(element, "configurations")) {
                    if (!list->is_array())
                        throw std::invalid_argument("configurations is no array");
                    for (const auto& item : *list) {
                        auto configuration = std::make_shared<Configuration>();
                        if (item.is_object())
                            configuration->name = item.value("name", std::string());
                        // Added even when the item is no object, so a configuration's position
                        // matches its place in the document.
                        program->configurations.push_back(std::move(configuration));
                    }
                }
            }
            // The shell fetches the file into the programs folder: an entry
            // that names a file anywhere else is left out.
            if (!program->filename.empty() && !isPlainFileName(program->filename)) {
                spdlog::error("demo: refused file name '{}'", program->filename);
                continue;
            }
            // Entries with an empty file name are listed too, since the check above applies only
            // to names that are given.
            index->programs_.push_back(std::move(program));
        }
        return index;
    } catch (const std::exception& e) {
        spdlog::error("Parsing json failed. {}", e.what());
        return nullptr;
    }
}

std::string DemoProgramIndex::toString() const {
    std::ostringstream out;
    for (const auto& program : programs_) {
        out << program->name << " (" << program->filename << ")\n";
        for (const auto& configuration : program->configurations)
            out << "    " << configuration->name << "\n";
    }
    return out.str();
}
