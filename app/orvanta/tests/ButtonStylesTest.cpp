// The shared button looks as drawn: the bordered style's fill follows the
// light or the dark look (a dark pill in the light look reads as selected),
// with an ImGui context of its own (no window).

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <optional>

#include "ScreenControls.h"

namespace {

using controls::ButtonStyle;

class ButtonStylesTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    /// The mean fill colour (0..1 grey level) inside the button's border,
    /// drawn in the light or the dark look; none when nothing is filled.
    std::optional<float> fillLevel(ButtonStyle style, bool dark) {
        dark ? ImGui::StyleColorsDark() : ImGui::StyleColorsLight();
        ImVec2 min, max;
        // A new window is drawn from its second frame on.
        for (int frame = 0; frame < 2; ++frame) {
            ImGui::NewFrame();
            ImGui::Begin("##test");
            controls::button("Imperial", style, ImVec2(120, 32));
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
            ImGui::End();
            ImGui::Render();
        }
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        float sum = 0;
        int count = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int n = 0; n < data->CmdListsCount; ++n)
            for (const ImDrawVert& vertex : data->CmdLists[n]->VtxBuffer) {
                // Solid shapes on the button (glyphs sample the font), but
                // not its border in the accent colour.
                const bool on = vertex.pos.x >= min.x - 1 && vertex.pos.x <= max.x + 1 &&
                                vertex.pos.y >= min.y - 1 && vertex.pos.y <= max.y + 1;
                if (!on || vertex.uv.x != white.x || vertex.uv.y != white.y)
                    continue;
                const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(vertex.col);
                const ImVec4& accent = controls::kAccent;
                const bool border = std::abs(colour.x - accent.x) + std::abs(colour.y - accent.y) +
                                        std::abs(colour.z - accent.z) < 0.1f;
                if (colour.w < 0.5f || border)
                    continue;
                sum += (colour.x + colour.y + colour.z) / 3;
                ++count;
            }
        if (count == 0)
            return std::nullopt;
        return sum / static_cast<float>(count);
    }

private:
    ImGuiContext* context_ = nullptr;
};

TEST_F(ButtonStylesTest, TheBorderedFillFollowsTheLook) {
    struct Case {
        bool dark;
        bool lightFill;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        const auto level = fillLevel(ButtonStyle::Bordered, c.dark);
        ASSERT_TRUE(level) << (c.dark ? "dark" : "light") << " look: no fill";
        if (c.lightFill)
            EXPECT_GT(*level, 0.9f) << "the light look's bordered button is filled dark";
        else
            EXPECT_LT(*level, 0.25f) << "the dark look's bordered button is filled light";
        EXPECT_EQ(controls::darkLook(), c.dark);
    }
}

}  // namespace
