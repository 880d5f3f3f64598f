#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

/// The compact JSON text of a value as the photo sidecars store it: no
/// blanks, object keys in ascending byte order, every character outside
/// printable ASCII escaped as \uXXXX (strings repaired as `validUnicodeText`
/// repairs them: invalid UTF-8, U+FFFE and U+FFFF become U+FFFD), and
/// floats in the shortest form that reads back to the same double, with
/// ".0" on whole values and an exponent only below 1e-4 or from 1e16 on.
/// These are the bytes that Python's json.dumps(value, sort_keys=True,
/// separators=(',', ':')) writes, so other tools can reproduce a file.
/// Never throws; a non-finite float (no JSON form) is written as null.
std::string compactSortedJson(const nlohmann::json& value);

/// The shortest round-trip text of a double in that form ("45.0",
/// "12.300000190734863", "1e-05", "1e+16").
std::string shortestDoubleText(double value);
