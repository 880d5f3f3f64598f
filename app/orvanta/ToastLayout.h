#pragma once

#include <string>
#include <vector>

/// How a toast's text fits the window: broken into lines that each fit the
/// width the window leaves it, in the current ImGui font.
namespace toastlayout {

/// The widest a toast's text may be in a window `displayWidth` pixels wide:
/// its frame and a margin on either side stay inside the window.
float textWidth(float displayWidth);

/// `text` broken into lines no wider than `width` pixels: at spaces and
/// line breaks where it can, inside a word only where one word is wider.
/// The lines hold every word of the text; the white space at a break and at
/// a line's end (tabs, carriage returns, ideographic spaces) is dropped, and
/// bytes that are no UTF-8 become whole replacement characters.
std::vector<std::string> lines(const std::string& text, float width);

}  // namespace toastlayout
