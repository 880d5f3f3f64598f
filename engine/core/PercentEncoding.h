#pragma once

#include <string>
#include <string_view>

/// Percent-encoding of URL query values (RFC 3986): the unreserved bytes
/// (ASCII letters, digits, "-", ".", "_", "~") stay, every other byte becomes
/// "%" and two lower-case hexadecimal digits.
std::string percentEncode(std::string_view text);

/// Reverses percentEncode: "%" followed by two hexadecimal digits (either
/// case) becomes that byte; a "%" without two hex digits is kept as it is.
/// "+" is not a blank here: the engine's links never write it for one.
std::string percentDecode(std::string_view text);
