/*
 * Resolves a global tile id to its directory entry through the root and one leaf directory. The
 * constructor of OVTilesReaderString decodes the header first, because the internal compression it
 * names governs every call of decompress, and then the root. addLeafDirectory files each leaf
 * under a key that must be the id of its root entry, since getEntry looks it up by that. A leaf
 * that was not added makes getEntry throw, while a leaf without the tile gives the all-zero entry.
 */
#include "data/OVTilesReader.h"

#include <algorithm>
#include <string>

#include "core/Exceptions.h"
#include "core/ZstandardD.h"
#include "data/TileIds.h"

// Steps back one from the first entry above the id: with root ids 0, 100 and 200, id 150 finds
// 100. Throws when the root is empty or starts above the id.
TileEntry OVTilesReader::getRootEntry(uint64_t localId) const {
    // Ids of a decoded directory never decrease (they are sums of deltas).
    const auto after =
        std::upper_bound(root_.begin(), root_.end(), localId,
                         [](uint64_t id, const TileEntry& entry) { return id < entry.tileId; });
    if (after != root_.begin()) {
        return *(after - 1);
    }
    throw ArgumentOutOfRangeException("ovtilesreader: getRootEntry failed: cannot find tileid " +
                                      std::to_string(localId));
}

void OVTilesReader::addLeafDirectory(uint64_t leafKey, const uint8_t* data, std::size_t length) {
    const std::vector<uint8_t> bytes = decompress(data, length);
    std::vector<TileEntry> entries = ovtiles::deserializeDirectory(bytes.data(), bytes.size());
    leaves_[leafKey] = std::move(entries);
}

bool OVTilesReader::hasLeafDirectory(uint64_t leafKey) const {
    return leaves_.contains(leafKey);
}

// The pointer stays good while other leaves are added, as std::map does not move its elements;
// adding the same key again replaces the list behind it.
const std::vector<TileEntry>* OVTilesReader::leafDirectory(uint64_t leafKey) const {
    const auto it = leaves_.find(leafKey);
    return it == leaves_.end() ? nullptr : &it->second;
}

TileEntry OVTilesReader::getEntry(uint64_t globalId) const {
    const uint64_t localId = archiveLocalTileId(globalId);
    const TileEntry rootEntry = getRootEntry(localId);
    const auto it = leaves_.find(rootEntry.tileId);
    if (it == leaves_.end()) {
        throw ArgumentOutOfRangeException("ovtilesreader: getEntry failed: cannot find baseid " +
                                          std::to_string(rootEntry.tileId) + " of " +
                                          std::to_string(globalId));
    }
    const std::vector<TileEntry>& leaf = it->second;
    if (leaf.empty()) {
        throw ArgumentOutOfRangeException(
            "ovtilesreader: getEntry failed: cannot find leaf of baseid " +
            std::to_string(localId) + " of " + std::to_string(globalId));
    }
    // Signed, so that hi can drop to -1 when the id lies below the whole leaf.
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(leaf.size()) - 1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const uint64_t id = leaf[static_cast<std::size_t>(mid)].tileId;
        if (id < localId) {
            lo = mid + 1;
        } else if (id > localId) {
            hi = mid - 1;
        } else {
            return leaf[static_cast<std::size_t>(mid)];
        }
    }
    // After a miss hi is the last entry below the id, whose run may still cover it: id 40 with run
    // length 5 covers 43 (3 < 5) but not 45.
    if (hi >= 0) {
        const TileEntry& e = leaf[static_cast<std::size_t>(hi)];
        if (e.runLength == 0 || localId - e.tileId < e.runLength) {
            return e;
        }
    }
    return TileEntry{};
}

std::vector<uint8_t> OVTilesReader::decompress(const uint8_t* data, std::size_t length) const {
    switch (header_.internalCompression) {
        case ovtiles::kCompressionNone:
            return std::vector<uint8_t>(data, data + length);
        case ovtiles::kCompressionZstd: {
            if (decompressor_ == nullptr) {
                throw NotSupportedException("compression not supported 4");
            }
            // The stated size is tested before the buffer is allocated: exactly 64 MiB passes, one
            // byte more throws.
            const uint64_t size = decompressor_->contentSize(data, length);
            if (size > kMaxDirectoryBytes) {
                throw ovtiles::malformed_directory_exception();
            }
            std::vector<uint8_t> out(
                static_cast<std::size_t>(decompressor_->producibleSize(data, length)));
            const std::size_t written =
                decompressor_->decompress(data, length, out.data(), out.size(), true);
            // Cuts the unused tail, which deserializeDirectory would reject as leftover bytes.
            out.resize(written);
            return out;
        }
        default:
            throw NotSupportedException("compression not supported " +
                                        std::to_string(header_.internalCompression));
    }
}

// data is used during construction only; the decompressor pointer is kept and has to outlive later
// decompress calls that need it.
OVTilesReaderString::OVTilesReaderString(const uint8_t* data, std::size_t length,
                                         ZstandardD* decompressor)
    : OVTilesReader(decompressor) {
    header_ = ovtiles::deserializeHeader(
        data, length < OVTilesHeader::kSize ? length : OVTilesHeader::kSize);
    // Has to precede the subtraction below, which would wrap for an offset past the end.
    if (header_.rootDirectoryOffset > length) {
        throw ArgumentOutOfRangeException("ovtilesreader: root directory offset " +
                                          std::to_string(header_.rootDirectoryOffset) + " beyond " +
                                          std::to_string(length) + " bytes");
    }
    const uint64_t available = length - header_.rootDirectoryOffset;
    // A root longer than the bytes at hand is cut to them: with 1000 bytes and offset 127, a
    // stated length of 2000 becomes 873.
    const uint64_t rootLength =
        header_.rootDirectoryLength < available ? header_.rootDirectoryLength : available;
    const std::vector<uint8_t> bytes =
        decompress(data + header_.rootDirectoryOffset, static_cast<std::size_t>(rootLength));
    root_ = ovtiles::deserializeDirectory(bytes.data(), bytes.size());
}
