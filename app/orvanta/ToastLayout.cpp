#include "ToastLayout.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "base/Utf8Text.h"

namespace toastlayout {

namespace {

/// The space left between a toast's frame and the window's edge.
constexpr float kMargin = 16.0f;

/// The end of the UTF-8 character that starts at `s`.
const char* nextCharacter(const char* s, const char* end) {
    ++s;
    while (s < end && (static_cast<unsigned char>(*s) & 0xC0) == 0x80)
        ++s;
    return s;
}

/// The length of the Unicode white space (tabs, carriage returns, the
/// ideographic and the other wide spaces) that starts at `s`; 0 for any
/// other character. The text is valid UTF-8 here.
std::size_t spaceAt(const char* s, const char* end) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t left = static_cast<std::size_t>(end - s);
    if (left == 0)
        return 0;
    if (byte(0) == ' ' || (byte(0) >= 0x09 && byte(0) <= 0x0D))
        return 1;
    if (left >= 2 && byte(0) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2;
    if (left < 3)
        return 0;
    const std::uint32_t c =
        ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    const bool three = (byte(0) & 0xF0) == 0xE0;
    return three && (c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
                     c == 0x202F || c == 0x205F || c == 0x3000)
               ? 3
               : 0;
}

/// Where the white space at the end of [s, end) starts.
const char* trimmedEnd(const char* s, const char* end) {
    const char* cut = s;
    for (const char* p = s; p < end;) {
        const std::size_t space = spaceAt(p, end);
        if (space == 0) {
            p = nextCharacter(p, end);
            cut = p;
        } else {
            p += space;
        }
    }
    return cut;
}

/// Past the white space that starts at `s`.
const char* skipSpace(const char* s, const char* end) {
    while (const std::size_t space = spaceAt(s, end))
        s += space;
    return s;
}

}  // namespace

float textWidth(float displayWidth) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return std::max(1.0f, displayWidth - 2.0f * (kMargin + style.WindowPadding.x));
}

std::vector<std::string> lines(const std::string& given, float width) {
    std::vector<std::string> out;
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    // Stray bytes become whole replacement characters first: a break then
    // never falls inside a character.
    const std::string text = validUnicodeText(given);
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
            // The white space at a line's end (a tab and a carriage return,
            // an ideographic space) is dropped: it would make the line stick
            // out of the toast.
            out.emplace_back(s, trimmedEnd(s, lineEnd));
            s = skipSpace(lineEnd, end);
        }
        from = to + 1;
    }
    return out;
}

}  // namespace toastlayout
