// The screens' text field over a string: long and multi-byte texts typed
// into it come out whole, with an ImGui context of its own (no window).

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

}  // namespace
