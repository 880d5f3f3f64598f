#include "base/Utf8Text.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace {

void appendUtf8(std::string& out, std::uint32_t c) {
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

/// The value with every string (and object key) made valid Unicode.
nlohmann::json validated(const nlohmann::json& value) {
    if (value.is_string())
        return validUnicodeText(value.get_ref<const std::string&>());
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : value)
            out.push_back(validated(item));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : value.items())
            out[validUnicodeText(key)] = validated(item);
        return out;
    }
    return value;
}

}  // namespace

std::string validUnicodeText(std::string_view text) {
    constexpr std::uint32_t kReplacement = 0xfffd;
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Length and the range of the second byte (which rules out overlong
        // forms, surrogates and code points beyond U+10FFFF).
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
        // A maximal invalid subpart becomes one replacement character.
        std::size_t taken = 1;
        bool valid = length > 0;
        std::uint32_t c = length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = i + k < size ? bytes[i + k] : 0;
            const unsigned char from = k == 1 ? low : 0x80, to = k == 1 ? high : 0xbf;
            if (i + k >= size || next < from || next > to) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3f);
            taken = k + 1;
        }
        if (!valid) {
            appendUtf8(out, kReplacement);
            i += taken;
            continue;
        }
        // U+FFFE and U+FFFF are no characters (XML refuses them).
        appendUtf8(out, c == 0xfffe || c == 0xffff ? kReplacement : c);
        i += length;
    }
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

std::string jsonText(const nlohmann::json& value, int indent) {
    try {
        return value.dump(indent);
    } catch (const nlohmann::json::type_error&) {
        // Only invalid UTF-8 makes the dump throw: write the repaired copy.
        return validated(value).dump(indent);
    }
}
