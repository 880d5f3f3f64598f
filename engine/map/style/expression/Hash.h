#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace map::style::expression::detail {

/// 64-bit FNV-1a of an operator name; bytes enter sign-extended.
constexpr uint64_t nameHash(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        hash *= 1099511628211ull;
    }
    return hash;
}

/// Byte-wise order of names as signed characters, a proper prefix first.
constexpr bool nameLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<signed char>(a[i]);
        const auto cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

constexpr bool hashNameLess(uint64_t hashA, std::string_view nameA, uint64_t hashB,
                            std::string_view nameB) {
    if (hashA != hashB)
        return hashA < hashB;
    return nameLess(nameA, nameB);
}

}  // namespace map::style::expression::detail
