/*
 * Converts pictures between YUYV, packed NV12, RGBA and the NV12 image used for camera frames. The
 * functions that build an image cut the size to even numbers, since one chroma pair serves 2x2
 * pixels, and return an empty image for unusable input. Luma takes width times height bytes and
 * chroma half of that, as rows of alternating Cb and Cr. RGBA is converted with the BT.709
 * constants below in both directions, while YUYV and packed input keep their colour values apart
 * from the averaging of chroma rows.
 */
#include "devices/Nv12Image.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint8_t clampByte(double value) {
    // Rounding comes before clamping, so results slightly outside the range, such as -0.7 or
    // 255.6, end at 0 and 255 instead of wrapping around.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// BT.709 luma weights; video range scales luma to 219 and chroma to 224 steps.
constexpr double kR = 0.2126, kB = 0.0722, kG = 1.0 - kR - kB;

}  // namespace

Nv12Image nv12FromYuyv(const std::uint8_t* yuyv, int width, int height, std::size_t stride) {
    Nv12Image image;
    // Clearing the lowest bit rounds down to even: 5x3 becomes 4x2, with 8 luma and 4 chroma
    // bytes.
    const int w = width & ~1, h = height & ~1;
    // A YUYV row takes two bytes per pixel; a shorter stride would make the loops read beyond the
    // row.
    if (!yuyv || w < 2 || h < 2 || stride < static_cast<std::size_t>(w) * 2)
        return image;
    image.width = w;
    image.height = h;
    image.luma.resize(static_cast<std::size_t>(w) * h);
    image.chroma.resize(static_cast<std::size_t>(w) * h / 2);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = yuyv + stride * y;
        std::uint8_t* out = image.luma.data() + static_cast<std::size_t>(w) * y;
        for (int x = 0; x < w; ++x)
            out[x] = row[2 * x];
    }
    for (int y = 0; y < h; y += 2) {
        const std::uint8_t* top = yuyv + stride * y;
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* out = image.chroma.data() + static_cast<std::size_t>(w) * (y / 2);
        for (int x = 0; x < w; x += 2) {
            // YUYV has chroma for every row but NV12 only for every second one, so two rows are
            // averaged. The added 1 rounds halves up: 100 and 101 give 101. Cb lies at offset 1
            // and Cr at offset 3 of each group.
            out[x] = static_cast<std::uint8_t>((top[2 * x + 1] + bottom[2 * x + 1] + 1) / 2);
            out[x + 1] = static_cast<std::uint8_t>((top[2 * x + 3] + bottom[2 * x + 3] + 1) / 2);
        }
    }
    return image;
}

Nv12Image nv12FromPacked(const std::uint8_t* data, int width, int height, std::size_t lumaStride,
                         const std::uint8_t* chroma, std::size_t chromaStride) {
    Nv12Image image;
    const int w = width & ~1, h = height & ~1;
    // The strides are not checked: each must cover the even width, and the buffers must hold all
    // rows read, h of luma and h / 2 of chroma.
    if (!data || !chroma || w < 2 || h < 2)
        return image;
    image.width = w;
    image.height = h;
    image.luma.resize(static_cast<std::size_t>(w) * h);
    image.chroma.resize(static_cast<std::size_t>(w) * h / 2);
    for (int y = 0; y < h; ++y)
        std::copy_n(data + lumaStride * y, w, image.luma.data() + static_cast<std::size_t>(w) * y);
    // A chroma row is w bytes long, because it holds w / 2 pairs of two bytes.
    for (int y = 0; y < h / 2; ++y)
        std::copy_n(chroma + chromaStride * y, w,
                    image.chroma.data() + static_cast<std::size_t>(w) * y);
    return image;
}

Nv12Image nv12FromRgba(const std::uint8_t* rgba, int width, int height) {
    Nv12Image image;
    const int w = width & ~1, h = height & ~1;
    if (!rgba || w < 2 || h < 2)
        return image;
    image.width = w;
    image.height = h;
    image.luma.resize(static_cast<std::size_t>(w) * h);
    image.chroma.resize(static_cast<std::size_t>(w) * h / 2);
    // Steps by the original width, not the even one, because the source rows keep their odd last
    // column: at width 5 the second row starts at byte 20.
    const auto at = [&](int x, int y) { return rgba + (static_cast<std::size_t>(width) * y + x) * 4; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = at(x, y);
            const double luma = (kR * p[0] + kG * p[1] + kB * p[2]) / 255.0;
            // Black gives 16 and white 235. The alpha byte is not used.
            image.luma[static_cast<std::size_t>(w) * y + x] = clampByte(16.0 + 219.0 * luma);
        }
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p = at(x + dx, y + dy);
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            // Divides by the four pixels of the block and by 255, which gives averages from 0 to
            // 1.
            r /= 4 * 255.0;
            g /= 4 * 255.0;
            b /= 4 * 255.0;
            const double luma = kR * r + kG * g + kB * b;
            // The divisor scales the difference to the range -0.5 to 0.5. Pure blue has luma
            // 0.0722, so cb is 0.9278 / 1.8556 = 0.5 and the byte is 128 + 112 = 240; grey gives
            // 128 for both.
            const double cb = (b - luma) / (2.0 * (1.0 - kB));
            const double cr = (r - luma) / (2.0 * (1.0 - kR));
            std::uint8_t* out = image.chroma.data() + static_cast<std::size_t>(w) * (y / 2) + x;
            out[0] = clampByte(128.0 + 224.0 * cb);
            out[1] = clampByte(128.0 + 224.0 * cr);
        }
    return image;
}

std::vector<std::uint8_t> rgbaFromNv12(const Nv12Image& image) {
    const int w = image.width, h = image.height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // Planes smaller than the stated size give an empty result instead of a read past their end.
    if (image.luma.size() < static_cast<std::size_t>(w) * h ||
        image.chroma.size() < static_cast<std::size_t>(w) * h / 2)
        return {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double luma = (image.luma[static_cast<std::size_t>(w) * y + x] - 16.0) / 219.0;
            // Row y / 2 and the even column at or below x find the pair shared by the 2x2 block;
            // pixels (2, 0) and (3, 1) both use bytes 2 and 3 of the first chroma row.
            const std::uint8_t* c = image.chroma.data() + static_cast<std::size_t>(w) * (y / 2) + (x & ~1);
            const double cb = (c[0] - 128.0) / 224.0, cr = (c[1] - 128.0) / 224.0;
            const double r = luma + 2.0 * (1.0 - kR) * cr;
            const double b = luma + 2.0 * (1.0 - kB) * cb;
            // Red and blue follow from the colour differences; green is what remains of the luma
            // sum, so it has to be computed last.
            const double g = (luma - kR * r - kB * b) / kG;
            std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(w) * y + x) * 4;
            // Luma below 16 or above 235 and strong chroma can leave the 0 to 1 range, which the
            // clamp catches.
            out[0] = clampByte(r * 255.0);
            out[1] = clampByte(g * 255.0);
            out[2] = clampByte(b * 255.0);
            out[3] = 255;
        }
    return rgba;
}
