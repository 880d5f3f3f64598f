// Outside text through the one UTF-8 repair: what comes out is valid (the
// repair leaves it as it is, the JSON library writes it), its code points
// encode back to it, and a prefix never cuts a character apart.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Utf8Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string repaired = validUnicodeText(text);
    if (validUnicodeText(repaired) != repaired)
        std::abort();  // the repair's output needs no repair
    std::string encoded;
    std::size_t count = 0;
    for (const std::uint32_t codepoint : unicodeCodepoints(text)) {
        if (!validUnicodeCodepoint(codepoint))
            std::abort();  // a value the repair refuses
        encoded += utf8Of(codepoint);
        ++count;
    }
    if (encoded != repaired || count > size)
        std::abort();  // the code points are the repaired text's
    try {
        (void)nlohmann::json(repaired).dump();
        const nlohmann::json back = nlohmann::json::parse(jsonText(nlohmann::json{{std::string(text), text}}));
        if (back.at(repaired) != repaired)
            std::abort();
    } catch (const nlohmann::json::exception&) {
        std::abort();  // valid text the library refuses
    }
    const std::string prefix = validUnicodePrefix(text, count / 2);
    if (repaired.compare(0, prefix.size(), prefix) != 0 || validUnicodeText(prefix) != prefix)
        std::abort();  // a prefix of the repaired text, whole characters only
    return 0;
}
