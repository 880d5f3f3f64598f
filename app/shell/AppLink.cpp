/*
 * Splits a link into a lower-cased scheme and decoded query items, and looks up values among those
 * items. The parser cuts the raw text at its separators first and decodes each name and value
 * afterwards, so an escaped "&" or "=" stays inside its item. One broken escape in a name or value
 * makes the whole parse return none.
 */
#include "shell/AppLink.h"

#include <cctype>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> shell::percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 rejects it, while
        // "%41" has size 3 and passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::optional<AppLink> AppLink::parse(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    AppLink link;
    for (char c : text.substr(0, colon)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        link.scheme.push_back(static_cast<char>(std::tolower(u)));
    }
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut off before the search for "?", so a "?" behind the "#" opens no query.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos)
        return link;
    link.hasQuery = true;
    std::string_view query = rest.substr(question + 1);
    // The body runs at least once, so "app:?" yields one item with an empty name and no value, and
    // "a&&b" yields three items.
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        {
            QueryItem item;
            const std::size_t eq = piece.find('=');
            auto name = shell::percentDecoded(piece.substr(0, eq));
            if (!name)
                return std::nullopt;
            item.name = std::move(*name);
            if (eq != std::string_view::npos) {
                auto value = shell::percentDecoded(piece.substr(eq + 1));
                if (!value)
                    return std::nullopt;
                item.value = std::move(*value);
            }
            link.queryItems.push_back(std::move(item));
        }
        if (amp == std::string_view::npos)
            break;
        query = query.substr(amp + 1);
    }
    return link;
}

std::optional<std::string> queryItemValue(const std::vector<QueryItem>* items,
                                          std::string_view name) {
    if (!items)
        return std::nullopt;
    // Items without a value are passed over, so "a&a=1" answers "1" for "a".
    for (const QueryItem& item : *items)
        if (item.name == name && item.value)
            return item.value;
    return std::nullopt;
}
