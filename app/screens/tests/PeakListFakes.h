#pragma once

// Fake engines for the peak lists: peaks in memory, marks in a map, every
// call the lists make recorded in order.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "screens/PeakListRows.h"

namespace screenstest {

struct FakeMark {
    bool active = true;
    std::string group = "star";
    std::uint32_t colour = 0xF40F97;
};

/// The marks side both lists share.
template <class Engine>
class FakeMarks : public Engine {
public:
    std::map<std::int32_t, std::string> markOfDbid;
    std::map<std::string, FakeMark> marks;
    bool createRefused = false;
    std::vector<std::string> calls;

    std::optional<std::string> markIdOfDbid(std::int32_t dbid) override {
        const auto found = markOfDbid.find(dbid);
        if (found == markOfDbid.end())
            return std::nullopt;
        return found->second;
    }
    std::string createMark(std::int32_t dbid, double, double, const std::string& name) override {
        calls.push_back("createMark " + std::to_string(dbid) + " " + name);
        if (createRefused)
            return {};
        const std::string id = "new#" + std::to_string(dbid);
        marks[id] = {false, "favorite", 0};
        return id;
    }
    bool markActive(const std::string& id) override { return marks[id].active; }
    std::string markGroup(const std::string& id) override { return marks[id].group; }
    std::uint32_t markColorHex(const std::string& id) override { return marks[id].colour; }
    void drainEngineCommands() override { calls.push_back("drain"); }
};

/// Records the navigation a list asks for; pops run their action at once
/// after noting the pop.
struct RecordedNavigation {
    std::vector<std::string> log;
    std::vector<std::function<void()>> editorFinished;
    PeakListNavigation navigation() {
        return {[this](std::function<void()> after) {
                    log.push_back("pop");
                    if (after)
                        after();
                },
                [this](const std::string& id, std::function<void()> finished) {
                    log.push_back("edit " + id);
                    editorFinished.push_back(std::move(finished));
                }};
    }
};

}  // namespace screenstest
