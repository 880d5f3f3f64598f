// The interface's scale for the text size setting: the labels' steps, a
// window point taken into the interface and back is the same point, and
// the probe tells the window tests where a control laid out in interface
// points lies in the window (an ImGui context of its own, no window).

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "InterfaceScale.h"
#include "UiProbe.h"

namespace fs = std::filesystem;

namespace {

struct ScaleCase {
    std::uint32_t setting;
    float factor;
};

TEST(InterfaceScale, GrowsInTheStepsOfTheLabelsAndMapsPointsBothWays) {
    const ScaleCase cases[] = {{0, 1.0f}, {1, 16.5f / 14.5f}, {2, 18.5f / 14.5f}};
    for (const ScaleCase& c : cases) {
        const InterfaceScale scale = InterfaceScale::forTextSize(c.setting);
        EXPECT_FLOAT_EQ(scale.factor, c.factor) << "text size " << c.setting;
        // The middle of a 1280-point window is the middle of the interface.
        EXPECT_FLOAT_EQ(scale.toWindow(scale.toInterface(1280.0f) / 2), 640.0f);
        EXPECT_FLOAT_EQ(scale.toInterface(scale.toWindow(300.0f)), 300.0f);
    }
    // A larger text lays the interface out on fewer points.
    EXPECT_NEAR(InterfaceScale::forTextSize(2).toInterface(1024.0f), 802.6f, 0.1f);
}

TEST(InterfaceScale, TheProbeReportsWindowPoints) {
    const fs::path file =
        fs::temp_directory_path() / ("orvanta-scale-probe-" + std::to_string(::getpid()) + ".json");
    const InterfaceScale scale = InterfaceScale::forTextSize(2);
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DeltaTime = 1.0f / 60.0f;
    io.DisplaySize = ImVec2(scale.toInterface(1024), scale.toInterface(640));
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    UiProbe::enable(file.string());
    UiProbe::setScale(scale.factor);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(100, 50));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::Button("Settings", ImVec2(120, 30));
    const ImVec2 at = ImGui::GetItemRectMin();
    UiProbe::item("menu:Settings");
    UiProbe::rect("panel:menu", 100, 50, 300, 200);
    ImGui::End();
    // The engine's buttons are measured in window points already.
    UiProbe::windowRect("engine:Ok", 10, 20, 80, 40);
    UiProbe::endFrame();
    ImGui::Render();
    UiProbe::enable({});
    UiProbe::setScale(1.0f);
    ImGui::DestroyContext(context);

    std::ifstream in(file);
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    fs::remove(file);
    ASSERT_TRUE(report.contains("items"));
    std::map<std::string, nlohmann::json> items;
    for (const auto& item : report["items"])
        items[item["name"]] = item;
    ASSERT_EQ(items.size(), 3u);
    const float f = scale.factor;
    const struct {
        const char* name;
        float x, y, width, height;
    } expected[] = {{"menu:Settings", at.x * f, at.y * f, 120 * f, 30 * f},
                    {"panel:menu", 100 * f, 50 * f, 300 * f, 200 * f},
                    {"engine:Ok", 10, 20, 80, 40}};
    for (const auto& e : expected) {
        const nlohmann::json& item = items[e.name];
        EXPECT_NEAR(item["x"].get<float>(), e.x, 0.01f) << e.name;
        EXPECT_NEAR(item["y"].get<float>(), e.y, 0.01f) << e.name;
        EXPECT_NEAR(item["width"].get<float>(), e.width, 0.01f) << e.name;
        EXPECT_NEAR(item["height"].get<float>(), e.height, 0.01f) << e.name;
    }
}

TEST(InterfaceScale, TheProbeReportsAControlOnlyWhereItIsShown) {
    // A centred window that sizes itself (as the alerts are) is laid out
    // unseen in its first frame, at a place it leaves in the next: a click
    // at that first place would miss.
    const fs::path file =
        fs::temp_directory_path() / ("orvanta-shown-probe-" + std::to_string(::getpid()) + ".json");
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DeltaTime = 1.0f / 60.0f;
    io.DisplaySize = ImVec2(1024, 576);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    UiProbe::enable(file.string());
    std::vector<std::vector<UiProbe::Item>> frames;
    std::vector<ImVec2> shownAt;
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(512, 288), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::Begin("##question", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::TextUnformatted("The terrain data can be updated to the new tiles. Update now?");
        ImGui::Button("Now");
        shownAt.push_back(ImGui::GetItemRectMin());
        UiProbe::item("alert:Now");
        ImGui::End();
        frames.push_back(UiProbe::current());
        UiProbe::endFrame();
        ImGui::Render();
    }
    UiProbe::enable({});
    ImGui::DestroyContext(context);
    fs::remove(file);

    EXPECT_NE(shownAt[0].x, shownAt[1].x) << "the first frame's layout is where it is shown";
    EXPECT_TRUE(frames[0].empty());
    ASSERT_EQ(frames[1].size(), 1u);
    EXPECT_FLOAT_EQ(frames[1][0].x, shownAt[1].x);
    EXPECT_FLOAT_EQ(frames[1][0].y, shownAt[1].y);
}

}  // namespace
