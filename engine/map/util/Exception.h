#pragma once

#include <stdexcept>

namespace map::util {

/// A text-carrying exception of the map engine.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A style document that could not be parsed.
class StyleParseException final : public Exception {
public:
    using Exception::Exception;
};

}  // namespace map::util
