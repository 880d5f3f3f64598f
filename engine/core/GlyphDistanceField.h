#pragma once

#include <cstdint>
#include <span>
#include <vector>

/// Turns glyph cells of an 8-bit coverage bitmap into signed distance-field
/// bytes, in place, so labels can be scaled and outlined by the shader. One
/// instance is sized for the largest cell of an atlas and reused for every
/// cell: a transform allocates nothing.
///
/// The distances are exact Euclidean distances, computed once outside the
/// glyph and once inside it. A byte saturates a few pixels from the edge, so a
/// transform looks only that far: each distance is the minimum over the sites
/// within that reach (separable, first down the columns, then along the
/// rows), which is the exact distance wherever the byte does not saturate.
/// The unbounded transform (lower envelope of parabolas) remains for shapes
/// whose fall-off reaches far.
class GlyphDistanceField final {
public:
    /// A cell of the bitmap: left column, top row, width and height in pixels.
    struct Rect {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };

    /// Largest cell it can transform (width x height) and the shape of the
    /// field: `radius` is the fall-off in pixels, `cutoff` the share of the
    /// byte range kept for the inside of the glyph.
    GlyphDistanceField(int width, int height, float radius, float cutoff);

    /// Replaces `rect` of `bitmap` (rows of `rowLength` bytes) by distance-field
    /// bytes. A cell larger than the instance or reaching outside the bitmap
    /// throws ArgumentOutOfRangeException and leaves the bitmap untouched.
    void transform(std::span<std::uint8_t> bitmap, Rect rect, int rowLength);
    /// The same, reading the coverage of `rect` from `coverage` (laid out as
    /// `bitmap`, may be the same) and writing only the first `writtenWidth`
    /// columns of the rectangle into `bitmap` (clamped to 0..width).
    void transform(std::span<const std::uint8_t> coverage, std::span<std::uint8_t> bitmap,
                   Rect rect, int rowLength, int writtenWidth);

    /// Squared distances in `grid` (row-major, `width` x `height`, at most the
    /// instance's size) become Euclidean distances.
    void distanceTransform2d(float* grid, int width, int height);

    /// One-dimensional squared distance transform of the first `length` values
    /// of f into d.
    void distanceTransform1d(int length);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }

    /// Process-wide: cells are transformed without the AVX2 copy of the code
    /// even where the processor has it (tests compare the two).
    static void useBaselineInstructions(bool only);

private:
    /// The unbounded transform of one cell.
    void transformExact(const std::uint8_t* coverage, std::uint8_t* bitmap, Rect rect,
                        int rowLength, int writtenWidth);
    /// The byte for an outer and an inner distance.
    std::uint8_t byteFor(float outer, float inner) const;
    /// A value rounded and clamped to a byte.
    static std::uint8_t roundedByte(float value);

    int width_;
    int height_;
    float radius_;
    float cutoff_;
    std::vector<float> outer_;
    std::vector<float> inner_;
    std::vector<float> f_;
    std::vector<float> d_;
    std::vector<float> z_;
    std::vector<std::int32_t> v_;
    // Bounded transform: how far a byte can tell distances apart outside
    // and inside the glyph (-1: too far, the exact transform runs instead),
    // the initial squared distance for each coverage byte, and scratch sized
    // once for the largest cell (see GlyphDistanceField.cpp).
    int outerReach_ = -1;
    int innerReach_ = -1;
    float outerLut_[256];
    float innerLut_[256];
    std::vector<std::uint8_t> source_;
    std::vector<std::uint8_t> columnMax_;
    std::vector<std::uint8_t> rowMax_;
    std::vector<float> sweep_;
    std::vector<float> outerSites_;
    std::vector<float> grid_;
    std::vector<float> innerSites_;
    std::vector<float> innerColumns_;
    std::vector<float> rows_;
    std::vector<std::uint8_t> rowBytes_;
};
