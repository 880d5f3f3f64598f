#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One item of a link's query: a name and a value that is absent when the
/// item has no "=" (as opposed to an empty value after "=").
struct QueryItem {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const QueryItem&) const = default;
};

/// A link split into its scheme and query items: the scheme is the text
/// before the first ":" (letters, digits, "+", "-", "."; starting with a
/// letter; compared lower-cased), the query the text after the first "?"
/// up to a "#", split on "&" and at the first "=", names and values
/// percent-decoded ("+" stays a plus).
struct AppLink {
    std::string scheme;
    std::vector<QueryItem> queryItems;
    bool hasQuery = false;

    /// None when the text has no valid scheme or a broken percent escape.
    static std::optional<AppLink> parse(std::string_view text);
};

/// The text with its "%XX" escapes decoded ("+" stays a plus); none for a
/// broken escape.
namespace shell {
std::optional<std::string> percentDecoded(std::string_view text);
}

/// The value of the first item of that name (exact) that has a value.
std::optional<std::string> queryItemValue(const std::vector<QueryItem>* items,
                                          std::string_view name);
