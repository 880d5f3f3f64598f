#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Varints of the time-zone database: unsigned little-endian base-128, and
// "signed" ones whose lowest bit is the sign (value = n >> 1, negative when n
// is odd). Shared by the reader and the encoder tool.

/// A bounds-checked cursor over [0, length) of a byte block.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t length, std::size_t position) noexcept
        : data_(data), length_(length), position_(position) {}

    /// Reads an unsigned varint of up to 64 bits; false when it runs past the
    /// end or is longer than ten bytes.
    bool varint(std::uint64_t& value) noexcept {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (position_ >= length_)
                return false;
            const std::uint8_t byte = data_[position_++];
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    bool signedVarint(std::int64_t& value) noexcept {
        std::uint64_t raw;
        if (!varint(raw))
            return false;
        value = decodeSigned(raw);
        return true;
    }

    /// Pointer to the next `count` bytes, advancing past them; null when they
    /// do not fit.
    const std::uint8_t* take(std::size_t count) noexcept {
        if (position_ > length_ || count > length_ - position_)
            return nullptr;
        const std::uint8_t* p = data_ + position_;
        position_ += count;
        return p;
    }

    std::size_t position() const noexcept { return position_; }
    std::size_t length() const noexcept { return length_; }

    static std::int64_t decodeSigned(std::uint64_t raw) noexcept {
        const auto magnitude = static_cast<std::int64_t>(raw >> 1);
        return (raw & 1) ? -magnitude : magnitude;
    }

private:
    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t position_;
};

/// Reads the varint that ends just before `end`, not reaching below `begin`;
/// moves `end` to its first byte. Used to walk a shared run backwards.
inline bool readVarintBackward(const std::uint8_t* data, std::size_t begin, std::size_t& end,
                               std::uint64_t& value) noexcept {
    if (end <= begin)
        return false;
    // The last byte of a varint has its top bit clear, all others set.
    if (data[end - 1] & 0x80)
        return false;
    std::size_t start = end - 1;
    while (start > begin && (data[start - 1] & 0x80))
        --start;
    if (end - start > 10)
        return false;
    ByteReader reader(data, end, start);
    if (!reader.varint(value) || reader.position() != end)
        return false;
    end = start;
    return true;
}

/// Splits a varint value into its interleaved halves: the bits at even
/// positions and those at odd positions.
inline std::uint64_t compactEvenBits(std::uint64_t x) noexcept {
    x &= 0x5555555555555555ull;
    x = (x | (x >> 1)) & 0x3333333333333333ull;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
    return x;
}

inline void deinterleave(std::uint64_t value, std::uint64_t& even, std::uint64_t& odd) noexcept {
    even = compactEvenBits(value);
    odd = compactEvenBits(value >> 1);
}

inline std::uint64_t interleave(std::uint64_t even, std::uint64_t odd) noexcept {
    std::uint64_t value = 0;
    for (int bit = 0; bit < 32; ++bit) {
        value |= ((even >> bit) & 1) << (2 * bit);
        value |= ((odd >> bit) & 1) << (2 * bit + 1);
    }
    return value;
}

inline std::uint64_t encodeSigned(std::int64_t value) noexcept {
    return value < 0 ? (static_cast<std::uint64_t>(-value) << 1) | 1
                     : static_cast<std::uint64_t>(value) << 1;
}

inline void appendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}
