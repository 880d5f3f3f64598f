/*
 * Trims the text and puts it in double quotes: ` peak ` with prefix becomes `"peak*"`, and blank
 * text becomes an empty phrase.
 */
#include "poi/FtsQuery.h"

#include <algorithm>

std::string ftsPhrase(const std::string& text, bool prefix) {
    std::string words = text;
    std::replace(words.begin(), words.end(), '"', ' ');
    const auto first = words.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "\"\"";
    const auto last = words.find_last_not_of(" \t\r\n");
    words = words.substr(first, last - first + 1);
    return "\"" + words + (prefix ? "*\"" : "\"");
}
