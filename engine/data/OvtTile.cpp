/*
 * Splits a tile blob into its fixed-size header and its zstd payload; the two functions work
 * independently, so unpacking skips the header bytes without checking them.
 */
#include "data/OvtTile.h"

#include <array>
#include <cstring>

#include "core/Exceptions.h"
#include "core/ZstandardD.h"

namespace {

// Far above any real map tile; a stated size beyond it is not trusted.
constexpr uint64_t kMaxVectorTileBytes = 256ull << 20;

}  // namespace

OvtTileHeader OvtTileHeader::read(const uint8_t* data, std::size_t length) {
    // The zeroed copy makes every fixed offset below readable, even for a null or short blob.
    std::array<uint8_t, kSize> h{};
    if (data != nullptr) {
        std::memcpy(h.data(), data, length < kSize ? length : kSize);
    }
    const auto be16 = [&](std::size_t at) {
        // The cast restores the sign: bytes FF FE join to 65534 and become -2.
        return static_cast<int16_t>((h[at] << 8) | h[at + 1]);
    };
    OvtTileHeader header;
    header.value1 = be16(0);
    header.value2 = be16(2);
    header.value3 = be16(4);
    header.tile = MercatorTile(be16(10), be16(6), be16(8));
    return header;
}

std::shared_ptr<const std::string> decompressOvtPayload(const uint8_t* data, std::size_t length,
                                                        ZstandardD& decompressor) {
    const uint8_t* payload = length > OvtTileHeader::kSize ? data + OvtTileHeader::kSize : data;
    // A blob of 20 bytes or fewer has payload size 0.
    const std::size_t size = length > OvtTileHeader::kSize ? length - OvtTileHeader::kSize : 0;
    const uint64_t content = decompressor.contentSize(payload, size);
    // Checked before the buffer below is allocated; exactly 256 MiB still passes.
    if (content > kMaxVectorTileBytes) {
        throw InvalidFileFormatException("ovt tile states " + std::to_string(content) + " bytes",
                                         "");
    }
    auto out = std::make_shared<std::string>(
        static_cast<std::size_t>(decompressor.producibleSize(payload, size)), '\0');
    const std::size_t written =
        decompressor.decompress(payload, size, out->data(), out->size(), true);
    // Drops the zero filling beyond the bytes written.
    out->resize(written);
    return out;
}
