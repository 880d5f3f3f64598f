/*
 * Decodes a big-endian point-of-interest tile into vectors from which the accessors answer. The
 * header is read first, because its flags and offsets decide which sections exist, where they lie
 * and how wide an entry record is. Each section is then cut out of the stream, decompressed if the
 * tile says so, and handed to its decoder. Entries must be decoded before the rest, as that step
 * proves the entry count on which the other decoders size their tables. The two derived classes
 * run all this in their constructors and differ in their source and in how strictly they treat
 * short data.
 */
#include "data/MetadataReader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include "core/Exceptions.h"
#include "core/ZstandardD.h"

namespace {

// No real tile section comes near this; a stated size above it is hostile.
constexpr uint64_t kMaxSectionBytes = 64ull << 20;

uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

[[noreturn]] void malformed(const std::string& what) {
    throw InvalidFileFormatException("met tile: " + what, "");
}

// Inverse Web Mercator: latitude in degrees of the upper edge of row y when the world has n rows.
// Row 0 gives about 85.05, row n/2 gives 0.
double latitudeOfRow(double y, double n) {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 / std::numbers::pi;
}

}  // namespace

// Measures the stream, then fills the header fields from fixed byte positions. The stream length
// found here is the bound for every later section.
void MetadataReader::readHeader(std::istream& in, bool strict) {
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // tellg() gives -1 on failure; that counts as an empty stream, so any section with a non-zero
    // end is refused later.
    streamLength_ = length > 0 ? static_cast<uint64_t>(length) : 0;
    in.clear();
    in.seekg(0);
    // Zeroed first, so that a short read in the lenient case leaves defined values. An empty
    // buffer then yields file version 0 and is rejected below.
    std::array<uint8_t, 100> h{};
    in.read(reinterpret_cast<char*>(h.data()), h.size());
    if (strict && in.gcount() != static_cast<std::streamsize>(h.size())) {
        throw IOException("Reading met header failed (file shorter than its header).");
    }
    // The signed 16-bit cast turns stored values from 0x8000 up into negative ones, which the test
    // for old versions rejects as well.
    fileVersion_ = static_cast<int16_t>(be16(&h[0]));
    if (fileVersion_ <= 3) {
        const std::string text =
            "Metadata: Version " + std::to_string(fileVersion_) + " is not longer supported.";
        spdlog::error("{}", text);
        throw IOException(text);
    }
    version_ = static_cast<int16_t>(be16(&h[2]));
    count_ = static_cast<int32_t>(be32(&h[4]));
    value8_ = static_cast<int16_t>(be16(&h[8]));
    value10_ = static_cast<int16_t>(be16(&h[10]));
    x_ = static_cast<int16_t>(be16(&h[12]));
    y_ = static_cast<int16_t>(be16(&h[14]));
    z_ = static_cast<int16_t>(be16(&h[16]));
    compressed_ = h[18] != 0;
    // The enum order is the file layout: flag i is byte 20 + i and offset i starts at byte 40 + 4
    // * i, so kUnused84 lies at byte 84. Reordering or inserting enumerators changes what is read.
    for (int i = 0; i < kFlagCount; ++i) {
        flags_[i] = h[20 + i] != 0;
    }
    // Long positions exist only from file version 11 on.
    if (fileVersion_ < 11) {
        flags_[kLongPosition] = false;
    }
    for (int i = 0; i < kOffsetCount; ++i) {
        offsets_[i] = be32(&h[40 + 4 * i]);
    }
}

// Finds where a section ends, which is where the next one present begins. Absent sections have
// offset 0, so callers list the candidates in file order; with 0, 0 and 5000 the result is 5000,
// and with zeros alone the section runs to the end of the stream.
uint64_t MetadataReader::firstNonZero(std::initializer_list<Offset> offsets) const {
    for (Offset o : offsets) {
        if (offsets_[o] != 0) {
            return offsets_[o];
        }
    }
    return streamLength_;
}

// Returns the bytes from start up to but excluding end, decompressed when both the caller and the
// header ask for it. Data that is too short raises IOException in strict mode and the
// malformed-tile exception otherwise.
std::vector<uint8_t> MetadataReader::readSection(std::istream& in, uint64_t start, uint64_t end,
                                                 bool strict, bool decompress) {
    if (end < start) {
        malformed("section ends at " + std::to_string(end) + " before its start " +
                  std::to_string(start));
    }
    // Checked before the buffer is allocated, so a wild offset or length can't demand more memory
    // than the tile itself has bytes.
    if (end > streamLength_) {
        if (strict) {
            throw IOException(
                "Metadata: Reading met data failed (section beyond the end of "
                "the file).");
        }
        malformed("section " + std::to_string(start) + ".." + std::to_string(end) + " beyond the " +
                  std::to_string(streamLength_) + " bytes of the tile");
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(end - start));
    // An earlier short read may have left the fail bit set, and seekg() does nothing on a failed
    // stream.
    in.clear();
    in.seekg(static_cast<std::streamoff>(start));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        if (strict) {
            throw IOException("Metadata: Reading met data failed (short read).");
        }
        malformed("section cut short");
    }
    if (!decompress || !compressed_) {
        return bytes;
    }
    const uint64_t size = decompressor_.contentSize(bytes.data(), bytes.size());
    // The stated size comes from the data, so it is checked before the output buffer is allocated.
    if (size > kMaxSectionBytes) {
        malformed("section states " + std::to_string(size) + " bytes");
    }
    std::vector<uint8_t> out(
        static_cast<std::size_t>(decompressor_.producibleSize(bytes.data(), bytes.size())));
    const std::size_t written =
        decompressor_.decompress(bytes.data(), bytes.size(), out.data(), out.size(), true);
    out.resize(written);
    return out;
}

// Turns the two stored 16-bit values, u to the east and v to the south, into world metres.
// WorldMeters takes the southward value first, hence the swapped order in each return.
WorldMeters MetadataReader::positionOf(uint32_t u, uint32_t v) const {
    if (!flags_[kTileFraction]) {
        // Units of 93 m, computed in single precision.
        return WorldMeters(static_cast<float>(v) * 93.0f, static_cast<float>(u) * 93.0f);
    }
    // u and v are fractions of the tile in 1/65536 steps. For z 1 and x 1 the tile spans
    // longitudes 0 to 180, so u = 32768 gives 90. Latitude is interpolated linearly between the
    // tile's edges, not along the Mercator curve.
    if (z_ >= 1) {
        const double n = std::ldexp(1.0, std::min(z_, 30));
        const double west = x_ / n * 360.0 - 180.0;
        const double east = (x_ + 1.0) / n * 360.0 - 180.0;
        const double north = latitudeOfRow(y_, n);
        const double south = latitudeOfRow(y_ + 1.0, n);
        const double latitude = north - (north - south) * v / 65536.0;
        const double longitude = west + (east - west) * u / 65536.0;
        return latLngToMeters(LatLng(latitude, longitude));
    }
    // Without a zoom level, x and y count cells of a 256 by 256 world grid, and 16777216 is 256 *
    // 65536. x = 128 with u = 0 is half the circumference.
    return WorldMeters((y_ / 256.0 + v / 16777216.0) * kEarthCircumference,
                       (x_ / 256.0 + u / 16777216.0) * kEarthCircumference);
}

// Sums the record width from the flags, checks once that all records fit, then walks them with a
// bare pointer. The sum and the reads below must agree field by field, or the pointer leaves the
// section. With id, short position and importance a record has 4 + 4 + 4 + 2 + 1 = 15 bytes, so
// 100 entries need 1500.
void MetadataReader::decodeEntries(const std::vector<uint8_t>& section) {
    std::size_t record = 0;
    record += flags_[kId] ? 4 : 0;
    record += flags_[kShortPosition] ? 4 : (flags_[kLongPosition] ? 8 : 0);
    record += flags_[kSkip8] ? 8 : 0;
    record += 4;
    record += flags_[kImportance] ? 2 : 0;
    record += flags_[kSkip2] ? 2 : 0;
    record += flags_[kSkip1] ? 1 : 0;
    record += flags_[kSkip4] ? 4 : 0;
    record += 1;
    // Also the one place where a negative count is refused; the text and region decoders rely on
    // that.
    if (count_ < 0 || static_cast<uint64_t>(count_) * record > section.size()) {
        malformed(std::to_string(count_) + " entries of " + std::to_string(record) +
                  " bytes do not fit " + std::to_string(section.size()) + " bytes");
    }
    entries_.resize(static_cast<std::size_t>(count_));
    const uint8_t* p = section.data();
    for (int32_t i = 0; i < count_; ++i) {
        MetadataEntry& e = entries_[static_cast<std::size_t>(i)];
        // The index serves as the id when the tile stores none.
        e.id = i;
        if (flags_[kId]) {
            e.id = static_cast<int32_t>(be32(p));
            p += 4;
        }
        // If both position flags are set the short form wins, just as in the width computed above.
        if (flags_[kShortPosition]) {
            e.position = positionOf(be16(p), be16(p + 2));
            p += 4;
        } else if (flags_[kLongPosition]) {
            const auto east = static_cast<int32_t>(be32(p));
            const auto south = static_cast<int32_t>(be32(p + 4));
            e.position = WorldMeters(south, east);
            p += 8;
        }
        // Skipped fields still move the pointer; their values aren't kept.
        p += flags_[kSkip8] ? 8 : 0;
        e.elevation = static_cast<int16_t>(be16(p));
        e.calcElevation = static_cast<int16_t>(be16(p + 2));
        p += 4;
        if (flags_[kImportance]) {
            e.importance = static_cast<int16_t>(be16(p));
            p += 2;
        }
        p += flags_[kSkip2] ? 2 : 0;
        p += flags_[kSkip1] ? 1 : 0;
        p += flags_[kSkip4] ? 4 : 0;
        e.type = *p++;
    }
}

// The section starts with count + 1 offsets, and text i lies between offsets i and i + 1, both
// relative to textStart. For two texts the table takes 12 bytes; with textStart 12 and offsets 0,
// 5, 5 the first text is bytes 12 to 16 and the second is empty.
std::vector<std::string> MetadataReader::decodeTexts(const std::vector<uint8_t>& section,
                                                     uint64_t textStart) const {
    const uint64_t tableBytes = (static_cast<uint64_t>(count_) + 1) * 4;
    if (tableBytes > section.size()) {
        malformed("text offsets do not fit their section");
    }
    std::vector<std::string> texts(static_cast<std::size_t>(count_));
    const uint64_t end = section.size();
    for (int32_t i = 0; i < count_; ++i) {
        const uint64_t from = textStart + be32(&section[static_cast<std::size_t>(i) * 4]);
        uint64_t to = textStart + be32(&section[static_cast<std::size_t>(i + 1) * 4]);
        // Equal or descending offsets mean an empty text, not an error, even if they point past
        // the section.
        if (to <= from) {
            continue;
        }
        if (from > end) {
            throw ArgumentOutOfRangeException("met tile: text " + std::to_string(i) +
                                              " starts beyond its section");
        }
        // A text that starts inside the section but ends beyond it is shortened instead of
        // rejected.
        to = std::min(to, end);
        texts[static_cast<std::size_t>(i)].assign(
            reinterpret_cast<const char*>(section.data() + from),
            static_cast<std::size_t>(to - from));
    }
    return texts;
}

// Reads the table of codes first, then builds each entry's text by joining the codes its index
// list names. The header's offsets are positions in the tile, so their distance from the section
// start is what addresses the decompressed bytes.
void MetadataReader::decodeRegions(const std::vector<uint8_t>& section) {
    const uint64_t size = section.size();
    const uint64_t table = static_cast<uint64_t>(offsets_[kRegionCodeTableStart]) -
                           static_cast<uint64_t>(offsets_[kRegionsStart]);
    // The subtraction above may wrap around; the first comparison catches that before table is
    // used.
    if (offsets_[kRegionCodeTableStart] < offsets_[kRegionsStart] || table + 2 > size) {
        malformed("region code table outside its section");
    }
    const uint16_t codeCount = be16(&section[table]);
    if (table + 2 + uint64_t{codeCount} * 5 > size) {
        malformed("region codes run past their section");
    }
    regionCodes_.clear();
    for (uint16_t c = 0; c < codeCount; ++c) {
        const auto* code = reinterpret_cast<const char*>(&section[table + 2 + uint64_t{c} * 5]);
        // Stored as five characters ("AB-CD"); kept without the third one.
        regionCodes_.push_back(std::string(code, 2) + std::string(code + 3, 2));
    }

    const uint64_t indexStart = static_cast<uint64_t>(offsets_[kRegionIndexStart]) -
                                static_cast<uint64_t>(offsets_[kRegionsStart]);
    const uint64_t tableBytes = (static_cast<uint64_t>(count_) + 1) * 4;
    if (offsets_[kRegionIndexStart] < offsets_[kRegionsStart] || tableBytes > size) {
        malformed("region index outside its section");
    }
    regionTexts_.assign(static_cast<std::size_t>(count_), std::string());
    for (int32_t i = 0; i < count_; ++i) {
        // List bounds count 16-bit indices, hence the factor 2. With indexStart 40 and bounds 3
        // and 5, bytes 46 to 49 hold two indices.
        const uint64_t from = indexStart + 2 * uint64_t{be32(&section[uint64_t(i) * 4])};
        const uint64_t to = indexStart + 2 * uint64_t{be32(&section[uint64_t(i + 1) * 4])};
        if (to > size && to > from) {
            malformed("region indices of entry " + std::to_string(i) + " run past the section");
        }
        std::string& text = regionTexts_[static_cast<std::size_t>(i)];
        for (uint64_t at = from; at + 2 <= to; at += 2) {
            const uint16_t index = be16(&section[at]);
            // An index without a code is left out; the rest of the entry's list still counts.
            if (index < regionCodes_.size()) {
                text += regionCodes_[index];
            }
        }
    }
}

void MetadataReader::readData(std::istream& in, bool strict) {
    // Must stay first: it validates count_ and fills entries_, which the extra bytes below are
    // written into.
    decodeEntries(readSection(in, offsets_[kEntriesStart], offsets_[kEntriesEnd], strict, true));

    // The names section stores no end of its own, so it is taken from whichever later section
    // exists.
    const uint64_t namesEnd =
        firstNonZero({kSecondNamesStart, kExtraByteStart, kRegionsStart, kCharsetStart});
    if (offsets_[kNamesTextStart] < offsets_[kNamesStart]) {
        malformed("names text starts before its section");
    }
    names_ = decodeTexts(readSection(in, offsets_[kNamesStart], namesEnd, strict, true),
                         offsets_[kNamesTextStart] - offsets_[kNamesStart]);

    if (flags_[kSecondNames]) {
        const uint64_t end = firstNonZero({kExtraByteStart, kRegionsStart, kCharsetStart});
        if (offsets_[kSecondNamesTextStart] < offsets_[kSecondNamesStart]) {
            malformed("second names text starts before its section");
        }
        secondNames_ = decodeTexts(readSection(in, offsets_[kSecondNamesStart], end, strict, true),
                                   offsets_[kSecondNamesTextStart] - offsets_[kSecondNamesStart]);
    }
    if (flags_[kExtraByte]) {
        const uint64_t end = firstNonZero({kRegionsStart, kCharsetStart});
        const std::vector<uint8_t> extra =
            readSection(in, offsets_[kExtraByteStart], end, strict, true);
        // Stops at the shorter of the two; entries without a byte keep their default of 0.
        for (std::size_t i = 0; i < entries_.size() && i < extra.size(); ++i) {
            entries_[i].extra = extra[i];
        }
    }
    if (flags_[kRegions]) {
        const uint64_t end = firstNonZero({kCharsetStart});
        decodeRegions(readSection(in, offsets_[kRegionsStart], end, strict, true));
    }
    // The character set is stored raw even in a compressed tile: a four-byte length, then that
    // many bytes.
    if (flags_[kCharset]) {
        const uint64_t start = offsets_[kCharsetStart];
        const std::vector<uint8_t> length = readSection(in, start, start + 4, strict, false);
        const std::vector<uint8_t> text =
            readSection(in, start + 4, start + 4 + be32(length.data()), strict, false);
        charset_.assign(text.begin(), text.end());
    }
}

std::string MetadataReader::name(int i) const {
    // The second bound matters after a header-only read, when count_ is set but names_ is still
    // empty.
    if (i < 0 || i >= count_ || static_cast<std::size_t>(i) >= names_.size()) {
        return "?";
    }
    return names_[static_cast<std::size_t>(i)];
}

std::string MetadataReader::secondName(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= secondNames_.size()) {
        return {};
    }
    return secondNames_[static_cast<std::size_t>(i)];
}

std::string MetadataReader::regions(int i) const {
    if (!flags_[kRegions] || i < 0 || i >= count_ ||
        static_cast<std::size_t>(i) >= regionTexts_.size()) {
        return "?";
    }
    return regionTexts_[static_cast<std::size_t>(i)];
}

std::optional<MetadataEntry> MetadataReader::entry(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= entries_.size()) {
        return std::nullopt;
    }
    return entries_[static_cast<std::size_t>(i)];
}

// The set both sorts and removes duplicates: "ABCD", "ABEF" and "AACD" give "AA,AB".
std::string MetadataReader::joinedCodes() const {
    std::set<std::string> prefixes;
    for (const std::string& code : regionCodes_) {
        if (code.size() >= 2) {
            prefixes.insert(code.substr(0, 2));
        }
    }
    std::string joined;
    for (const std::string& p : prefixes) {
        joined += (joined.empty() ? "" : ",") + p;
    }
    return joined;
}

MetadataReaderFile::MetadataReaderFile(const std::string& path, ZstandardD& decompressor,
                                       bool headerOnly)
    : MetadataReader(decompressor), path_(path) {
    const auto slash = path.find_last_of('/');
    fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    file_.open(path, std::ios::binary);
    if (!file_.is_open()) {
        throw FileNotFoundException(path);
    }
    // Strict reading: a file shorter than the 100-byte header fails here, even if only the header
    // is wanted.
    readHeader(file_, true);
    if (!headerOnly) {
        readData(file_, true);
    }
}

MetadataReaderBuffer::MetadataReaderBuffer(const void* data, std::size_t length,
                                           ZstandardD& decompressor, bool headerOnly)
    : MetadataReader(decompressor) {
    // Buffer and stream live only as long as the constructor; what the accessors return has been
    // copied into members.
    MemoryBuffer buffer(static_cast<const char*>(data), length);
    std::istream stream(&buffer);
    readHeader(stream, false);
    if (!headerOnly) {
        readData(stream, false);
    }
}
