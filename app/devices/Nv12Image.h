#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// A 4:2:0 bi-planar picture as cameras deliver it: a full-size luma plane
/// and a half-size plane of interleaved Cb, Cr pairs, BT.709 video range
/// (luma 16..235, chroma 16..240), rows packed. Width and height are even.
struct Nv12Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> luma;    ///< width x height
    std::vector<std::uint8_t> chroma;  ///< (width / 2) x (height / 2) Cb, Cr pairs
    bool empty() const noexcept { return luma.empty(); }
    /// The bytes of a packed NV12 frame of this size.
    static std::size_t frameBytes(int width, int height) {
        return static_cast<std::size_t>(width) * height * 3 / 2;
    }
};

/// Packed YUYV (Y0 Cb Y1 Cr per two pixels, `stride` bytes a row) to NV12;
/// the chroma of two rows is averaged. An odd width or height loses its last
/// column or row. Empty for a size below 2 x 2.
Nv12Image nv12FromYuyv(const std::uint8_t* yuyv, int width, int height, std::size_t stride);
/// Packed NV12 bytes (luma rows, then chroma rows) with row strides.
Nv12Image nv12FromPacked(const std::uint8_t* data, int width, int height, std::size_t lumaStride,
                         const std::uint8_t* chroma, std::size_t chromaStride);
/// RGBA pixels (4 bytes each, rows packed) to NV12 in BT.709 video range.
Nv12Image nv12FromRgba(const std::uint8_t* rgba, int width, int height);
/// NV12 back to RGBA (alpha 255), the inverse of the conversion above.
std::vector<std::uint8_t> rgbaFromNv12(const Nv12Image& image);
