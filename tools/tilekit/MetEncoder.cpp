/*
 * Serialises one tile of map points into a big-endian binary file. Each section is first built in
 * its own buffer, then appended behind a 100-byte header whose offset fields are filled in as the
 * section positions become known. Records, names, second names and extra bytes all follow the
 * order of the tile's points, so a point's index links them. The flags decide which fields and
 * sections are written and are themselves stored in the header, because records carry no field
 * tags.
 */
#include "tilekit/MetEncoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "tilekit/Zstd.h"

namespace tilekit {

namespace {

// Appends the low 16 bits, high byte first. Negative values come out in two's complement, so -1
// becomes FF FF.
void put16(std::vector<uint8_t>& out, int64_t v) {
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

void put32(std::vector<uint8_t>& out, int64_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>((v >> (24 - 8 * i)) & 0xFF));
    }
}

// Unlike the put functions, the set functions overwrite bytes that must already exist; they patch
// the header after it has been allocated.
void set16(std::vector<uint8_t>& out, std::size_t at, int v) {
    out[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

void set32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

double latitudeOfRow(double y, double n) {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 / std::numbers::pi;
}

// Position of the value between two edges in 1/65536 steps. The edges may run downwards, as from
// north to south, since both differences then change sign. The midpoint gives 32768; the far edge
// would give 65536, which does not fit 16 bits, so it is clamped to 65535.
int64_t fraction(double value, double from, double to) {
    const double f = (value - from) / (to - from) * 65536.0;
    return std::clamp<int64_t>(std::llround(f), 0, 65535);
}

// A text section: count + 1 offsets, then the texts back to back.
std::vector<uint8_t> textSection(const std::vector<std::string>& texts, std::size_t& textStart) {
    std::vector<uint8_t> out;
    uint32_t offset = 0;
    for (const std::string& t : texts) {
        put32(out, offset);
        offset += static_cast<uint32_t>(t.size());
    }
    // The closing offset gives the last text its end, so no lengths are needed. Texts "ab" and "c"
    // produce offsets 0, 2, 3, and the text starts at byte 12.
    put32(out, offset);
    textStart = out.size();
    for (const std::string& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

}  // namespace

// The order of the appends below fixes the file layout, and each header offset is taken from the
// output size at that moment, so a section must not be moved without its header writes.
std::vector<uint8_t> encodeMet(const MetTile& tile) {
    const MetFlags& f = tile.flags;
    const double n = std::ldexp(1.0, tile.z);
    const double west = tile.x / n * 360.0 - 180.0;
    const double east = (tile.x + 1.0) / n * 360.0 - 180.0;
    const double north = latitudeOfRow(tile.y, n);
    const double south = latitudeOfRow(tile.y + 1.0, n);

    std::vector<uint8_t> entries;
    for (const MetPoint& p : tile.points) {
        // From here the order of the fields is the record format. Each record of a tile has the
        // same size, because the flags apply to all points alike.
        if (f.id) {
            put32(entries, p.id);
        }
        // Short positions win when both position flags are set; with neither, the record holds no
        // position.
        if (f.shortPosition) {
            if (tile.positionsFromLatLng) {
                put16(entries, fraction(p.longitude, west, east));
                put16(entries, fraction(p.latitude, north, south));
            } else {
                put16(entries, p.first);
                put16(entries, p.second);
            }
        } else if (f.longPosition) {
            put32(entries, p.first);
            put32(entries, p.second);
        }
        // The skip fields hold only filler bytes that keep the record at the size the flags
        // announce.
        if (f.skip8) {
            entries.insert(entries.end(), 8, 0xEE);
        }
        put16(entries, p.elevation);
        put16(entries, p.calcElevation);
        if (f.importance) {
            put16(entries, p.importance);
        }
        if (f.skip2) {
            entries.insert(entries.end(), 2, 0xEE);
        }
        if (f.skip1) {
            entries.push_back(0xEE);
        }
        if (f.skip4) {
            entries.insert(entries.end(), 4, 0xEE);
        }
        entries.push_back(p.type);
    }

    std::vector<std::string> names;
    std::vector<std::string> secondNames;
    std::vector<uint8_t> extras;
    // One element per point, even when a name is empty, so that index i in these lists stays point
    // i.
    for (const MetPoint& p : tile.points) {
        names.push_back(p.name);
        secondNames.push_back(p.secondName);
        extras.push_back(p.extra);
    }
    std::size_t namesTextStart = 0;
    std::size_t secondTextStart = 0;
    const std::vector<uint8_t> namesSection = textSection(names, namesTextStart);
    const std::vector<uint8_t> secondSection = textSection(secondNames, secondTextStart);

    std::vector<uint8_t> regions;
    std::size_t regionIndexStart = 0;
    std::size_t codeTableStart = 0;
    if (f.regions) {
        uint32_t offset = 0;
        // Offsets here count indices, not bytes: points with 2, 0 and 1 regions give 0, 2, 2, 3.
        // Equal neighbours mean a point without regions.
        for (const MetPoint& p : tile.points) {
            put32(regions, offset);
            offset += static_cast<uint32_t>(p.regions.size());
        }
        put32(regions, offset);
        regionIndexStart = regions.size();
        for (const MetPoint& p : tile.points) {
            for (uint16_t index : p.regions) {
                put16(regions, index);
            }
        }
        codeTableStart = regions.size();
        put16(regions, static_cast<int64_t>(tile.regionCodes.size()));
        for (const std::string& code : tile.regionCodes) {
            std::string padded = code;
            // The code table has a fixed stride of 5 bytes: shorter codes are padded with spaces,
            // longer ones are cut.
            padded.resize(5, ' ');
            regions.insert(regions.end(), padded.begin(), padded.end());
        }
    }

    // Starts as zeros, so the offset fields of sections that are left out stay 0.
    std::vector<uint8_t> out(100, 0);
    set16(out, 0, tile.fileVersion);
    set16(out, 2, tile.version);
    set32(out, 4, static_cast<uint32_t>(tile.points.size()));
    set16(out, 12, tile.x);
    set16(out, 14, tile.y);
    set16(out, 16, tile.z);
    out[18] = f.compressed ? 1 : 0;
    // The array order is the header order: element i lands in byte 20 + i, so reordering it
    // changes the format.
    const bool flags[13] = {f.skip4,        f.id,           f.regions,       f.skip1, f.secondNames,
                            f.importance,   f.skip2,        f.shortPosition, f.skip8, f.charset,
                            f.tileFraction, f.longPosition, f.extraByte};
    for (int i = 0; i < 13; ++i) {
        out[20 + i] = flags[i] ? 1 : 0;
    }

    // Returns the section's start in the file. Every section becomes a separate zstd frame, so one
    // can be decompressed without the others.
    const auto append = [&](const std::vector<uint8_t>& section) {
        const std::size_t start = out.size();
        if (f.compressed) {
            const std::vector<uint8_t> frame = zstdCompress(section.data(), section.size(), 19);
            out.insert(out.end(), frame.begin(), frame.end());
        } else {
            out.insert(out.end(), section.begin(), section.end());
        }
        return static_cast<uint32_t>(start);
    };
    const uint32_t entriesStart = append(entries);
    set32(out, 40, entriesStart);
    // The end of the entries is also the start of the names; this must be read before the names
    // are appended.
    set32(out, 44, static_cast<uint32_t>(out.size()));
    const uint32_t namesStart = append(namesSection);
    set32(out, 48, namesStart);
    // The text start is measured in the uncompressed section. With compression on, the sum is
    // therefore no file position of the text; subtracting the section start gives the place within
    // the decompressed names.
    set32(out, 52, namesStart + static_cast<uint32_t>(namesTextStart));
    if (f.secondNames) {
        const uint32_t start = append(secondSection);
        set32(out, 56, start);
        set32(out, 60, start + static_cast<uint32_t>(secondTextStart));
    }
    if (f.extraByte) {
        set32(out, 80, append(extras));
    }
    if (f.regions) {
        const uint32_t start = append(regions);
        set32(out, 64, start);
        // As with the names, both inner positions are section start plus uncompressed offset.
        set32(out, 68, start + static_cast<uint32_t>(regionIndexStart));
        set32(out, 72, start + static_cast<uint32_t>(codeTableStart));
    }
    if (f.charset) {
        // Recorded before the length prefix is written, so the offset points at the 4-byte length
        // and the characters follow it.
        set32(out, 76, static_cast<uint32_t>(out.size()));
        put32(out, static_cast<int64_t>(tile.charset.size()));
        out.insert(out.end(), tile.charset.begin(), tile.charset.end());
    } else {
        // The last section ends at the charset start, also without a charset.
        set32(out, 76, static_cast<uint32_t>(out.size()));
    }
    return out;
}

}  // namespace tilekit
