#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

/// The text with every invalid UTF-8 sequence (a maximal invalid subpart:
/// stray or truncated bytes, overlong forms, surrogates, beyond U+10FFFF)
/// and the non-characters U+FFFE and U+FFFF replaced by U+FFFD. Text from
/// outside (links, files, databases, other programs) passes through this
/// before a writer that demands valid Unicode sees it, so that one bad name
/// never aborts a save, a sync or a whole document.
std::string validUnicodeText(std::string_view text);

/// `validUnicodeText` cut after at most `maxCodePoints` code points.
std::string validUnicodePrefix(std::string_view text, std::size_t maxCodePoints);

/// The JSON text of a value whose strings may hold any bytes: invalid UTF-8
/// is written as U+FFFD (as `validUnicodeText` replaces it) instead of
/// making the JSON library throw. `indent` as for the library's dump.
std::string jsonText(const nlohmann::json& value, int indent = -1);
