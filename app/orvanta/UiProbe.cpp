#include "UiProbe.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cstdio>

#include "base/DurableFile.h"
#include "base/Utf8Text.h"

namespace {

struct ProbeState {
    std::string file;
    std::vector<UiProbe::Item> building;
    std::vector<UiProbe::Item> written;
    std::vector<std::string> buildingTexts;
    std::vector<std::string> writtenTexts;
    std::vector<std::string> told;
    std::size_t writtenTold = 0;
    long long sequence = 0;
    long long marker = 0;
    long long frames = 0;
    float scale = 1.0f;
    bool idle = false;
    /// Whether the loop settled after taking the marker, and the turns
    /// without input since.
    bool settled = true;
    int quietTurns = 0;
    /// What the file says of them.
    long long writtenMarker = 0;
    bool writtenIdle = false;
    bool writtenSettled = true;
};

/// Turns drawn without input after which a view that keeps drawing (the
/// photo view) counts as settled too: more than ImGui needs for a click (two
/// frames, then what it asked) and than its slides and fades last at 60 Hz.
constexpr int kSettledTurns = 30;

ProbeState& state() {
    static ProbeState probe;
    return probe;
}

bool same(const std::vector<UiProbe::Item>& a, const std::vector<UiProbe::Item>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].x != b[i].x || a[i].y != b[i].y ||
            a[i].width != b[i].width || a[i].height != b[i].height)
            return false;
    return true;
}

void write(ProbeState& probe) {
    nlohmann::json items = nlohmann::json::array();
    for (const UiProbe::Item& item : probe.written)
        items.push_back({{"name", item.name}, {"x", item.x}, {"y", item.y},
                         {"width", item.width}, {"height", item.height}});
    const nlohmann::json report{{"sequence", ++probe.sequence}, {"marker", probe.marker},
                                {"settled", probe.settled},    {"idle", probe.idle},
                                {"frames", probe.frames},
                                {"items", items},
                                {"texts", probe.writtenTexts},
                                {"told", probe.told}};
    // A reader never sees half a report.
    std::string error;
    if (!writeFileDurably(probe.file, jsonText(report) + "\n", &error))
        spdlog::error("app: probe report: {}", error);
    probe.writtenMarker = probe.marker;
    probe.writtenIdle = probe.idle;
    probe.writtenSettled = probe.settled;
    probe.writtenTold = probe.told.size();
}

}  // namespace

void UiProbe::enable(std::string file) { state().file = std::move(file); }

bool UiProbe::enabled() { return !state().file.empty(); }

void UiProbe::item(const std::string& name) {
    if (!enabled())
        return;
    // A window that sizes itself is laid out unseen in its first frame, at
    // a place it does not keep: what is not shown cannot be clicked.
    if (ImGui::GetCurrentWindowRead()->Hidden)
        return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    rect(name, min.x, min.y, max.x - min.x, max.y - min.y);
}

void UiProbe::rect(const std::string& name, float x, float y, float width, float height) {
    const float scale = state().scale;
    windowRect(name, x * scale, y * scale, width * scale, height * scale);
}

void UiProbe::windowRect(const std::string& name, float x, float y, float width, float height) {
    if (!enabled())
        return;
    state().building.push_back({name, x, y, width, height});
}

void UiProbe::texts(const std::string& lines) {
    if (!enabled())
        return;
    std::vector<std::string>& out = state().buildingTexts;
    std::size_t start = 0;
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        const std::size_t first = lines.find_first_not_of(' ', start);
        if (first != std::string::npos && first < end)
            out.push_back(lines.substr(first, end - first));
        start = end + 1;
    }
}

void UiProbe::told(const std::string& text) {
    if (enabled())
        state().told.push_back(text);
}

void UiProbe::setScale(float factor) { state().scale = factor; }

void UiProbe::endFrame() {
    ProbeState& probe = state();
    if (probe.file.empty())
        return;
    // A frame is being drawn: the loop is not idle.
    probe.idle = false;
    if (!same(probe.building, probe.written) || probe.buildingTexts != probe.writtenTexts ||
        probe.told.size() != probe.writtenTold || probe.sequence == 0) {
        probe.written = probe.building;
        probe.writtenTexts = probe.buildingTexts;
        write(probe);
    }
    probe.building.clear();
    probe.buildingTexts.clear();
}

void UiProbe::marker(long long value) {
    ProbeState& probe = state();
    probe.marker = value;
    probe.settled = false;
    probe.quietTurns = 0;
}

void UiProbe::turnEnded(bool idle, bool input, long long frames) {
    ProbeState& probe = state();
    if (probe.file.empty())
        return;
    probe.idle = idle;
    probe.frames = frames;
    if (!probe.settled) {
        probe.quietTurns = input ? 0 : probe.quietTurns + 1;
        probe.settled = idle || probe.quietTurns >= kSettledTurns;
    }
    // A marker is told at the end of the turn that took it (the input
    // before it handled and drawn), settled or not: while a button is held
    // the loop keeps drawing.
    if (probe.writtenMarker != probe.marker || probe.settled != probe.writtenSettled ||
        (idle && !probe.writtenIdle))
        write(probe);
}

const std::vector<UiProbe::Item>& UiProbe::current() { return state().building; }

const std::vector<std::string>& UiProbe::currentTexts() { return state().buildingTexts; }
