#include "base/Utf8Text.h"

#include <nlohmann/json.hpp>

bool validUnicodeCodepoint(std::uint32_t c) {
    return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff) && c != 0xfffe && c != 0xffff;
}

namespace {

constexpr std::uint32_t kReplacement = 0xfffd;

void appendUtf8(std::string& out, std::uint32_t c) {
    if (!validUnicodeCodepoint(c))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

/// Reads the code point at `i` and moves `i` past the bytes it took: a
/// well-formed sequence whole, an ill-formed one by its maximal subpart
/// (which then reads as U+FFFD).
std::uint32_t nextCodepoint(const unsigned char* bytes, std::size_t size, std::size_t& i) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // The sequence's length and the range of its second byte, which rules
    // out overlong forms, surrogates and values beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    }
    ++i;
    if (length == 0)
        return kReplacement;
    std::uint32_t c = length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k, ++i) {
        const unsigned char from = k == 1 ? low : 0x80, to = k == 1 ? high : 0xbf;
        if (i >= size || bytes[i] < from || bytes[i] > to)
            return kReplacement;  // the subpart so far, without this byte
        c = (c << 6) | (bytes[i] & 0x3f);
    }
    return validUnicodeCodepoint(c) ? c : kReplacement;
}

template <typename Visit>
void forEachCodepoint(std::string_view text, Visit&& visit) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();)
        visit(nextCodepoint(bytes, text.size(), i));
}

}  // namespace

std::string validUnicodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodepoint(text, [&](std::uint32_t c) { appendUtf8(out, c); });
    return out;
}

std::vector<std::uint32_t> unicodeCodepoints(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    forEachCodepoint(text, [&](std::uint32_t c) { out.push_back(c); });
    return out;
}

std::string utf8Of(std::uint32_t codepoint) {
    std::string out;
    appendUtf8(out, codepoint);
    return out;
}

std::string validUnicodePrefix(std::string_view text, std::size_t maxCodePoints) {
    std::string valid = validUnicodeText(text);
    std::size_t count = 0;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        // Every byte but a continuation byte starts a code point.
        if ((static_cast<unsigned char>(valid[i]) & 0xc0) != 0x80 && count++ == maxCodePoints) {
            valid.resize(i);
            break;
        }
    }
    return valid;
}

nlohmann::json validUnicodeJson(const nlohmann::json& value) {
    if (value.is_string())
        return validUnicodeText(value.get_ref<const std::string&>());
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : value)
            out.push_back(validUnicodeJson(item));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : value.items())
            out[validUnicodeText(key)] = validUnicodeJson(item);
        return out;
    }
    return value;
}

std::string jsonText(const nlohmann::json& value, int indent) {
    // The library throws on broken bytes and passes U+FFFE and U+FFFF (whose
    // bytes in valid UTF-8 mean nothing else): then the repaired copy is
    // written, as the one repair makes it.
    try {
        std::string text = value.dump(indent);
        if (text.find("\xEF\xBF\xBE") == std::string::npos &&
            text.find("\xEF\xBF\xBF") == std::string::npos)
            return text;
    } catch (const nlohmann::json::type_error&) {
    }
    return validUnicodeJson(value).dump(indent);
}
