/*
 * Decodes UTF-8 into code points without zeros and puts them into visual order, the array and
 * vector forms of each step sharing one implementation.
 */
#include "ui/text/TextCodepoints.h"

#include <fribidi.h>

#include <algorithm>

#include "base/Utf8Text.h"

std::vector<std::uint32_t> toCodepoints(std::string_view text) {
    std::vector<std::uint32_t> out = unicodeCodepoints(text);
    std::erase(out, 0u);
    return out;
}

std::size_t toCodepoints(std::string_view text, std::uint32_t* out) {
    const auto cps = toCodepoints(text);
    std::copy(cps.begin(), cps.end(), out);
    return cps.size();
}

std::size_t bidiVisualOrder(const std::uint32_t* in, std::size_t count, std::uint32_t* out) {
    if (count == 0)
        return 0;
    FriBidiParType direction = FRIBIDI_PAR_ON;
    std::vector<FriBidiChar> logical(in, in + count);
    std::vector<FriBidiChar> visual(count);
    // The three null arguments decline the position maps and embedding levels. If FriBidi fails,
    // the logical order is copied instead, so out is filled with count entries either way.
    if (!fribidi_log2vis(logical.data(), static_cast<FriBidiStrIndex>(count), &direction,
                         visual.data(), nullptr, nullptr, nullptr)) {
        std::copy(in, in + count, out);
        return count;
    }
    std::copy(visual.begin(), visual.end(), out);
    return count;
}

std::vector<std::uint32_t> bidiVisualOrder(const std::vector<std::uint32_t>& logical) {
    std::vector<std::uint32_t> visual(logical.size());
    // Empty input returns before either pointer is used.
    bidiVisualOrder(logical.data(), logical.size(), visual.data());
    return visual;
}
