/*
 * Parses the text of an enum declaration into three parallel vectors, so that one index gives an
 * entry's name, full text and value, and answers lookups by scanning them from the front. The
 * constructor splits at commas, takes the name up to a blank or '=', and reads the value or counts
 * on from the previous one. Lookups take linear time and return the first match, so of entries
 * sharing a value the earliest gives the name.
 */
#include "core/ReflectiveEnum.h"

#include <charconv>

namespace {

bool isNameEnd(char c) noexcept {
    return c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char lowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string_view trim(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

ReflectiveEnumTable::ReflectiveEnumTable(std::string_view enumName, std::string_view declaration)
    : enumName_(enumName) {
    int next = 0;
    std::size_t start = 0;
    // The bound is inclusive, so text ending in a comma yields one empty piece, which is skipped;
    // the last piece sets start to size + 1 and ends the loop.
    while (start <= declaration.size()) {
        std::size_t comma = declaration.find(',', start);
        if (comma == std::string_view::npos) {
            comma = declaration.size();
        }
        const std::string_view entry = trim(declaration.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) {
            continue;  // a trailing comma
        }
        std::size_t nameLength = 0;
        while (nameLength < entry.size() && !isNameEnd(entry[nameLength])) {
            ++nameLength;
        }
        int value = next;
        const std::size_t equals = entry.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view number = trim(entry.substr(equals + 1));
            const char* first = number.data();
            const char* last = first + number.size();
            int base = 10;
            bool negative = false;
            if (first < last && *first == '-') {
                negative = true;
                ++first;
            }
            // from_chars does not accept a "0x" prefix, so the sign and the prefix are taken off
            // first: "-0x10" is read as 16 in base 16 and negated below.
            if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
                base = 16;
                first += 2;
            }
            const auto result = std::from_chars(first, last, value, base);
            // A leftover character is an error too: "1 << 2" stops after the 1 and throws instead
            // of giving 1.
            if (result.ec != std::errc() || result.ptr != last) {
                throw std::logic_error(
                    enumName_ + ": entry value is not an integer literal: " + std::string(entry));
            }
            if (negative) {
                value = -value;
            }
        }
        names_.emplace_back(entry.substr(0, nameLength));
        entries_.emplace_back(entry);
        values_.push_back(value);
        // "A = 4, B" gives B the value 5, as the enum itself does.
        next = value + 1;
    }
}

const char* ReflectiveEnumTable::nameOf(int value) const noexcept {
    const ReflectiveEnumLookup found = indexOf(value);
    return found.found ? names_[found.index].c_str() : nullptr;
}

ReflectiveEnumLookup ReflectiveEnumTable::findNoCase(std::string_view text) const noexcept {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& entry = entries_[i];
        std::size_t k = 0;
        bool mismatch = false;
        while (k < entry.size() && !isNameEnd(entry[k])) {
            if (k >= text.size() || lowerAscii(text[k]) != lowerAscii(entry[k])) {
                mismatch = true;
                break;
            }
            ++k;
        }
        // Rejects text that runs on past the name: "NoneX" matches all of "None" but leaves k at 4
        // of 5.
        if (!mismatch && k == text.size()) {
            return {true, i};
        }
    }
    return {};
}

ReflectiveEnumLookup ReflectiveEnumTable::indexOf(int value) const noexcept {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i] == value) {
            return {true, i};
        }
    }
    return {};
}
