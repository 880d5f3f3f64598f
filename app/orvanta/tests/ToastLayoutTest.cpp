// A toast's text broken into lines within an 800 x 600 window, in the
// window's font: every line fits, and all of the text is there, in
// English and German, for a long word and for a text with line breaks.

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToastLayout.h"
#include "base/BuildTree.h"
#include "base/Utf8Text.h"
#include "shell/RegisterLocalizations.h"

namespace {

class ToastLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.IniFilename = nullptr;
        // The window's font at its size where the build has it.
        static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0};
        const std::string font = buildtree::binaryDir() + "/resources/fonts/NotoSans-Regular.ttf";
        if (std::filesystem::exists(font))
            io.Fonts->AddFontFromFileTTF(font.c_str(), 18.0f, nullptr, kRanges);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::NewFrame();
    }
    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext(context_);
    }

    /// The text without its spaces and line breaks: what a break may drop.
    static std::string ink(const std::string& text) {
        std::string out;
        for (const char c : text)
            if (c != ' ' && c != '\n')
                out += c;
        return out;
    }

    /// Every line no wider than `width`, and the lines hold all of the text.
    static void expectWrappedWhole(const std::string& text, float width) {
        const std::vector<std::string> lines = toastlayout::lines(text, width);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(ImGui::CalcTextSize(line.c_str()).x, width) << '"' << line << "\" of: " << text;
            joined += line + "\n";
        }
        EXPECT_EQ(ink(joined), ink(text)) << text;
    }

    /// No UTF-8 character is cut at either end of the line.
    static bool wholeCharacters(const std::string& line) {
        const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
        if (line.empty())
            return true;
        if (continuation(line.front()))
            return false;
        std::size_t lead = line.size() - 1;
        while (lead > 0 && continuation(line[lead]))
            --lead;
        const auto first = static_cast<unsigned char>(line[lead]);
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        return line.size() - lead == length;
    }

private:
    ImGuiContext* context_ = nullptr;
};

TEST_F(ToastLayoutTest, TheCoordinateRefusalFitsASmallWindowWhole) {
    const float width = toastlayout::textWidth(800.0f);
    // The text and its frame stay inside the window.
    EXPECT_LE(width + 2.0f * ImGui::GetStyle().WindowPadding.x, 800.0f);
    for (const char* language : {"en", "de"}) {
        const LocalizedStrings strings =
            LocalizedStrings::load(buildtree::sourceDir() + "/data/locales", language);
        ASSERT_EQ(strings.language(), language);
        ASSERT_TRUE(strings.has("coordinates_no_such_place"));
        const std::string refusal =
            strings.filled("coordinates_no_such_place", "", {"95.00000", "200.00000"});
        // Too wide for one line: it is wrapped, ending with its last words.
        ASSERT_GT(ImGui::CalcTextSize(refusal.c_str()).x, width) << language;
        const std::vector<std::string> lines = toastlayout::lines(refusal, width);
        EXPECT_GE(lines.size(), 2u) << language;
        EXPECT_EQ(lines.back().substr(lines.back().size() - 4), "180.") << language;
        expectWrappedWhole(refusal, width);
    }
}

TEST_F(ToastLayoutTest, LongWordsAndLineBreaksStayWhole) {
    const struct {
        std::string text;
        float width;
    } cases[] = {
        // A word wider than the window is broken inside.
        {"/home/someone/Pictures/" + std::string(120, 'x') + "/photo.jpg cannot be read", 300.0f},
        // Line breaks start new lines; an empty line stays.
        {"First line.\nSecond line, long enough to be wrapped in a narrow toast.\n\nLast.", 200.0f},
        // Umlauts are never cut in half.
        {"Überprüfen Sie die Höhenangaben für Säntis und Größenordnungen", 60.0f},
        {"", 100.0f},
    };
    for (const auto& c : cases) {
        expectWrappedWhole(c.text, c.width);
        for (const std::string& line : toastlayout::lines(c.text, c.width))
            EXPECT_TRUE(wholeCharacters(line)) << line;
    }
    const std::vector<std::string> breaks = toastlayout::lines("a\n\nb", 100.0f);
    EXPECT_EQ(breaks, (std::vector<std::string>{"a", "", "b"}));
}

// White space at a line's end is dropped whatever kind it is (the line
// would stick out of the toast), and bytes that are no UTF-8 become whole
// replacement characters: no character is split after them.
TEST_F(ToastLayoutTest, LineEndsAreTrimmedAndStrayBytesReplacedWhole) {
    const struct {
        std::string text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Saved\u3000", 400.0f, {"Saved"}},
        {"Saved\t\r\nas copy.gpx\u3000\u3000", 400.0f, {"Saved", "as copy.gpx"}},
        {"nbsp\u00a0\u2003\u205f", 400.0f, {"nbsp"}},
        {"\u3000\t", 400.0f, {""}},
        {"one\u3000two", 400.0f, {"one\u3000two"}},
        {"bad \xff\xfe bytes", 400.0f, {"bad \ufffd\ufffd bytes"}},
        {"cut \xe2\x82 short", 400.0f, {"cut \ufffd short"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toastlayout::lines(c.text, c.width), c.lines) << c.text;
    // Narrow: every line is whole characters, and none ends in white space.
    const std::string stray =
        "\xc3 \xa4\xe4\xb8\xad\xe6\x96\x87\xff\xe6\x96\x87\u3000\u3000\xe4\xb8\xad\xe6\x96";
    for (const float width : {1.0f, 12.0f, 30.0f}) {
        const auto lines = toastlayout::lines(stray, width);
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            EXPECT_TRUE(wholeCharacters(line)) << width;
            EXPECT_EQ(line, validUnicodeText(line)) << width;
            EXPECT_FALSE(line.ends_with("\u3000") || line.ends_with(" ")) << width << ": " << line;
        }
    }
}

}  // namespace
