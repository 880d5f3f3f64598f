// The screens' text field over a string: long and multi-byte texts typed
// into it come out whole, with an ImGui context of its own (no window).
// A text after an item in a small window goes below it, not off the edge.

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

#include "ScreenControls.h"

namespace {

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.KeyMap[ImGuiKey_End] = kEndKey;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override { ImGui::DestroyContext(context_); }

    /// One frame drawing the field (first given the keyboard focus, when asked).
    void frame(const std::function<void()>& draw, bool focus = false) {
        ImGui::NewFrame();
        ImGui::Begin("##test");
        if (focus)
            ImGui::SetKeyboardFocusHere();
        draw();
        ImGui::End();
        ImGui::Render();
    }

    /// Focuses the field, moves to its end, types `typed` and answers
    /// whether the field said it changed.
    bool type(const std::string& typed, const std::function<bool()>& draw) {
        frame([&] { draw(); }, true);
        frame([&] { draw(); });
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[kEndKey] = true;
        frame([&] { draw(); });
        io.KeysDown[kEndKey] = false;
        frame([&] { draw(); });
        io.AddInputCharactersUTF8(typed.c_str());
        bool changed = false;
        frame([&] { changed = draw() || changed; });
        frame([&] { changed = draw() || changed; });
        return changed;
    }

private:
    static constexpr int kEndKey = 1;
    ImGuiContext* context_ = nullptr;
};

const std::string kLong(300, 'x');
// Two- and three-byte characters (the window's ImGui takes characters of
// the basic plane only).
const std::string kMultiByte = "S\xC3\xA4ntis \xE5\xB1\xB1 \xE2\x82\xAC Pic d'Aneto";

TEST_F(TextFieldTest, LongAndMultiByteTextsTypedIntoAnEmptyFieldComeOutWhole) {
    for (const std::string& typed : {kLong, kMultiByte, kLong + kMultiByte}) {
        std::string text;
        const std::string id = "##field" + std::to_string(typed.size());
        EXPECT_TRUE(type(typed, [&] { return controls::textField(id.c_str(), "hint", text); }));
        EXPECT_EQ(text, typed) << typed.size() << " bytes";
    }
}

TEST_F(TextFieldTest, ALongTextAlreadyInTheFieldIsKeptWhenMoreIsTyped) {
    // A 300-byte text past the old 256-byte buffers: typing at its end keeps all of it.
    std::string text = kLong;
    EXPECT_TRUE(type(kMultiByte, [&] { return controls::textField("##field", "", text); }));
    EXPECT_EQ(text.size(), kLong.size() + kMultiByte.size());
    EXPECT_EQ(text, kLong + kMultiByte);
}

TEST_F(TextFieldTest, TheMultiLineBoxKeepsLongMultiByteTexts) {
    std::string text = kLong + kMultiByte;
    EXPECT_TRUE(type("\n" + kMultiByte, [&] { return controls::textBox("##box", text, ImVec2(300, 100)); }));
    EXPECT_EQ(text, kLong + kMultiByte + "\n" + kMultiByte);
}

TEST_F(TextFieldTest, ATextAfterAnItemGoesBelowItWhenTheLineHasNoRoom) {
    const std::string coordinates = "47\u00b0 08' 21\" N  9\u00b0 31' 28\" E";
    struct Placed {
        float itemBottom, textTop, textRight, right;
    };
    const auto place = [&](float windowWidth, float itemWidth) {
        Placed placed{};
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(windowWidth, 360));
        ImGui::Begin("##small");
        ImGui::Button("Search", ImVec2(itemWidth, 0));
        placed.itemBottom = ImGui::GetItemRectMax().y;
        controls::textAfter(coordinates);
        placed.textTop = ImGui::GetItemRectMin().y;
        placed.textRight = ImGui::GetItemRectMax().x;
        placed.right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        ImGui::End();
        ImGui::Render();
        return placed;
    };
    // 480 points wide, as the smallest window: the line is full.
    const Placed small = place(480, 300);
    EXPECT_GE(small.textTop, small.itemBottom) << "on the next line";
    EXPECT_LE(small.textRight, small.right) << "inside the window";
    // With room it stays beside the item.
    const Placed wide = place(1024, 300);
    EXPECT_LT(wide.textTop, wide.itemBottom);
}

}  // namespace
