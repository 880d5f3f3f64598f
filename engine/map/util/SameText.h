#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace map::util {

/// Whether two texts have the same bytes. Property names, match labels and the texts that
/// filters compare are short: up to 16 bytes they are compared in at most two overlapping
/// word loads each, longer ones word by word; never through a call to memcmp.
[[gnu::always_inline]] inline bool sameText(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
        if (n > 16) {
            // Word by word rather than through memcmp: the paths this is inlined into stay free
            // of calls.
            uint64_t difference = 0;
            for (std::size_t i = 0; i + 8 < n; i += 8) {
                uint64_t x, y;
                std::memcpy(&x, p + i, 8);
                std::memcpy(&y, q + i, 8);
                difference |= x ^ y;
            }
            uint64_t x, y;
            std::memcpy(&x, p + n - 8, 8);
            std::memcpy(&y, q + n - 8, 8);
            return (difference | (x ^ y)) == 0;
        }
        uint64_t x0, x1, y0, y1;
        std::memcpy(&x0, p, 8);
        std::memcpy(&y0, q, 8);
        std::memcpy(&x1, p + n - 8, 8);
        std::memcpy(&y1, q + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4) {
        uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, p, 4);
        std::memcpy(&y0, q, 4);
        std::memcpy(&x1, p + n - 4, 4);
        std::memcpy(&y1, q + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != q[i])
            return false;
    }
    return true;
}

}  // namespace map::util
