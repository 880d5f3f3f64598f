#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// UTF-8 text to Unicode code points, dropping U+0000. Text reaches here from
/// downloaded tiles, marks and the shell, so a malformed sequence never
/// throws: it is repaired as everywhere else (`validUnicodeText`) and the
/// rest of the text is kept.
std::vector<std::uint32_t> toCodepoints(std::string_view text);

/// The same into a caller's array that holds one entry per input byte;
/// returns the count.
std::size_t toCodepoints(std::string_view text, std::uint32_t* out);

/// Reorders logical code points into visual order (GNU FriBidi, paragraph
/// direction resolved from the first strong character, no line breaking).
/// The count is unchanged.
std::size_t bidiVisualOrder(const std::uint32_t* in, std::size_t count, std::uint32_t* out);
std::vector<std::uint32_t> bidiVisualOrder(const std::vector<std::uint32_t>& logical);
