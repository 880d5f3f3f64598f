#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace map::util {

/// Decimal text of an unsigned integer, as the JSON writer writes it.
std::string toString(uint64_t value);

/// Shortest round-trip text of a double as the JSON writer writes it, with a
/// trailing ".0" removed; NaN and infinities give the empty text.
std::string toStringDouble(double value);

/// The JSON writer's text of a double; with decimal false a trailing ".0" is removed.
std::string toString(double value, bool decimal);

/// Text of a captured exception: its what() text, "(null)" or "Unknown exception type".
std::string toStringException(const std::exception_ptr& error);

}  // namespace map::util
