#pragma once

#include <cstdio>
#include <string>
#include <string_view>

/// The bytes as lower-case hexadecimal digits, two a byte: what a failed
/// comparison of binary text prints, and how tests hand bytes to other
/// programs on a command line.
inline std::string hexText(std::string_view bytes) {
    std::string out;
    char buffer[3];
    for (const unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", c);
        out += buffer;
    }
    return out;
}
