#include "ToastLayout.h"

#include <imgui.h>

#include <algorithm>

namespace toastlayout {

namespace {

/// The space left between a toast's frame and the window's edge.
constexpr float kMargin = 16.0f;

bool blank(char c) { return c == ' ' || c == '\t'; }

/// The end of the UTF-8 character that starts at `s`.
const char* nextCharacter(const char* s, const char* end) {
    ++s;
    while (s < end && (static_cast<unsigned char>(*s) & 0xC0) == 0x80)
        ++s;
    return s;
}

}  // namespace

float textWidth(float displayWidth) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return std::max(1.0f, displayWidth - 2.0f * (kMargin + style.WindowPadding.x));
}

std::vector<std::string> lines(const std::string& text, float width) {
    std::vector<std::string> out;
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    // Each paragraph on lines of its own: the font's wrapping does not stop
    // at a line break.
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        const char* s = text.data() + from;
        const char* const end = text.data() + to;
        if (s == end)
            out.emplace_back();
        while (s < end) {
            const char* lineEnd = font->CalcWordWrapPositionA(scale, s, end, width);
            // Not even one character fits: it goes on a line of its own.
            if (lineEnd <= s)
                lineEnd = nextCharacter(s, end);
            const char* trimmed = lineEnd;
            while (trimmed > s && blank(trimmed[-1]))
                --trimmed;
            out.emplace_back(s, trimmed);
            s = lineEnd;
            while (s < end && blank(*s))
                ++s;
        }
        from = to + 1;
    }
    return out;
}

}  // namespace toastlayout
