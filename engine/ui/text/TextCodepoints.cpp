#include "ui/text/TextCodepoints.h"

#include <fribidi.h>
#include <utf8cpp/utf8.h>

#include <algorithm>
#include <iterator>

namespace {
constexpr std::uint32_t kReplacement = 0xfffd;

bool validCodepoint(std::uint32_t cp) {
    return cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
}
}  // namespace

std::vector<std::uint32_t> toCodepoints(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    std::string repaired;
    if (utf8::find_invalid(text.begin(), text.end()) != text.end()) {
        utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired),
                              kReplacement);
        text = repaired;
    }
    for (auto it = text.begin(); it != text.end();) {
        const std::uint32_t cp = utf8::next(it, text.end());
        if (cp != 0)
            out.push_back(cp);
    }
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
    bidiVisualOrder(logical.data(), logical.size(), visual.data());
    return visual;
}

std::string utf8Encode(std::uint32_t codepoint) {
    std::string out;
    utf8::append(validCodepoint(codepoint) ? codepoint : kReplacement, std::back_inserter(out));
    return out;
}
