#pragma once

#include "map/util/SameText.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace map::style::expression {

class Expression;

/// The text labels of a "match" in a table where each label has a slot of its own, chosen from
/// its length and three of its bytes: a look-up reads one slot and compares one text, whatever
/// the number of labels, where a scan compares the input with every label before the fallback.
/// Labels that no multiplier spreads over distinct slots (texts alike in length and in the bytes
/// read) leave the table unbuilt, and the caller scans instead.
class TextLabelTable {
public:
    using Entry = std::pair<std::string_view, const Expression*>;

    TextLabelTable() = default;
    explicit TextLabelTable(const std::vector<Entry>& labels) {
        if (labels.empty())
            return;
        unsigned bits = 1;
        while ((std::size_t(1) << bits) < 2 * labels.size())
            ++bits;
        // A few table sizes and multipliers; styles' label sets spread at the first try.
        for (unsigned extra = 0; extra < 3 && bits + extra <= 16; ++extra) {
            for (uint32_t multiplier : kMultipliers) {
                if (tryBuild(labels, bits + extra, multiplier))
                    return;
            }
        }
        slots.clear();
    }

    bool built() const noexcept { return !slots.empty(); }

    /// The output of the label equal to text, or null when no label is.
    [[gnu::always_inline]] const Expression* find(std::string_view text) const noexcept {
        const Entry& slot = slots[slotOf(text, multiplier, shift)];
        if (slot.second && util::sameText(slot.first, text))
            return slot.second;
        return nullptr;
    }

private:
    static constexpr uint32_t kMultipliers[] = {0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du,
                                                0x27D4EB2Fu, 0x165667B1u, 0xD3A2646Cu | 1u,
                                                0xFD7046C5u, 0xB55A4F09u};

    static std::size_t slotOf(std::string_view text, uint32_t multiplier, unsigned shift) noexcept {
        const std::size_t n = text.size();
        uint32_t key = uint32_t(n);
        if (n != 0) {
            const auto* p = reinterpret_cast<const unsigned char*>(text.data());
            key += uint32_t(p[0]) << 8 | uint32_t(p[n >> 1]) << 16 | uint32_t(p[n - 1]) << 24;
        }
        return (key * multiplier) >> shift;
    }

    bool tryBuild(const std::vector<Entry>& labels, unsigned bits, uint32_t candidate) {
        slots.assign(std::size_t(1) << bits, Entry{});
        multiplier = candidate;
        shift = 32 - bits;
        for (const auto& entry : labels) {
            Entry& slot = slots[slotOf(entry.first, multiplier, shift)];
            if (slot.second)
                return false;
            slot = entry;
        }
        return true;
    }

    std::vector<Entry> slots;
    uint32_t multiplier = 0;
    unsigned shift = 32;
};

}  // namespace map::style::expression
