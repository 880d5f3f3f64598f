#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The one repair of outside text. Every path that turns bytes from outside
// (links, files, databases, tiles, other programs) into text goes through
// it, so a broken name reads the same on a label, in a sidecar, in an export
// and in the settings:
// - each maximal subpart of an ill-formed sequence becomes one U+FFFD (a
//   lead byte with the continuation bytes that may still follow it; every
//   other stray byte alone), as Unicode's recommended practice and the
//   WHATWG decoder do: overlong forms, surrogates and values beyond U+10FFFF
//   give one U+FFFD per byte, a sequence cut short gives one;
// - the non-characters U+FFFE and U+FFFF, valid UTF-8 though they are, also
//   become U+FFFD: XML refuses them and a reversed byte order mark is never
//   a name. The other non-characters (U+FDD0..U+FDEF, U+nFFFE, U+nFFFF above
//   the first plane) pass, as every writer here accepts them;
// - U+0000 passes; callers that cannot hold it drop it themselves.

/// The text with that repair applied; valid text comes back unchanged.
std::string validUnicodeText(std::string_view text);

/// The code points of the text as `validUnicodeText` repairs it.
std::vector<std::uint32_t> unicodeCodepoints(std::string_view text);

/// A code point the repair lets through: a scalar value but U+FFFE and
/// U+FFFF.
bool validUnicodeCodepoint(std::uint32_t codepoint);

/// The UTF-8 of one code point as the repair leaves it: surrogates, values
/// beyond U+10FFFF, U+FFFE and U+FFFF give U+FFFD's bytes.
std::string utf8Of(std::uint32_t codepoint);

/// `validUnicodeText` cut after at most `maxCodePoints` code points.
std::string validUnicodePrefix(std::string_view text, std::size_t maxCodePoints);

/// The JSON text of a value whose strings may hold any bytes: strings and
/// keys are written as `validUnicodeText` repairs them instead of making the
/// JSON library throw. `indent` as for the library's dump.
std::string jsonText(const nlohmann::json& value, int indent = -1);

/// The value with every string and object key repaired by `validUnicodeText`.
nlohmann::json validUnicodeJson(const nlohmann::json& value);
