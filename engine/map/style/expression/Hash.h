#pragma once

#include "map/util/SameText.h"

#include <algorithm>
#include <array>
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

/// Open-addressed index of a table of named entries (each with name and hash), looked up by a
/// name's hash in about one probe instead of a binary search. A slot holds the position + 1 of
/// the first entry of its name (entries of one name are adjacent), 0 when empty. Slots must be
/// a power of two well above the number of names.
template <std::size_t Slots, class Table>
constexpr std::array<uint8_t, Slots> makeNameSlots(const Table& table) {
    static_assert((Slots & (Slots - 1)) == 0 && std::tuple_size_v<Table> < Slots / 2 &&
                  std::tuple_size_v<Table> < 255);
    std::array<uint8_t, Slots> slots{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0 && table[i - 1].name == table[i].name)
            continue;
        std::size_t slot = table[i].hash & (Slots - 1);
        while (slots[slot] != 0)
            slot = (slot + 1) & (Slots - 1);
        slots[slot] = static_cast<uint8_t>(i + 1);
    }
    return slots;
}

/// Position of the first entry named name in a table indexed by makeNameSlots, or table.size().
template <std::size_t Slots, class Table>
std::size_t findNameSlot(const Table& table, const std::array<uint8_t, Slots>& slots,
                         std::string_view name, uint64_t hash) {
    for (std::size_t slot = hash & (Slots - 1); slots[slot] != 0; slot = (slot + 1) & (Slots - 1)) {
        const auto& entry = table[slots[slot] - 1];
        if (entry.hash == hash && util::sameText(entry.name, name))
            return slots[slot] - 1u;
    }
    return table.size();
}

}  // namespace map::style::expression::detail
