/*
 * Picks texture formats the device accepts, loads files and images through a BgFileReader, builds
 * shader programs and computes field of view scales. The format functions try candidates in order
 * of preference and end in a fixed choice, so they always return a format. Images go from loadFile
 * through decodeImage, and failures come back as empty results with a log entry in loadImage.
 */
#include "ui/texture/BgfxUtils.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>

#include "core/Display.h"
#include "base/ImageDecoding.h"
#include "ui/texture/BgFileReader.h"

namespace BgfxUtils {

namespace {
// The DEM probes below use the same flags that demTextureFlags returns, so a format is tested as
// it will be used.
constexpr std::uint64_t kDemFlags16 = 0x100000000aull;
constexpr std::uint64_t kDemFlagsPacked = 0x100000054aull;
constexpr std::uint64_t kFrameBufferColorFlags = 0x100000100aull;
constexpr std::uint64_t kFrameBufferDepthFlags = 0x1000001000ull;

// Shared by the whole process and true until setDepthTextureSupported changes it. It affects only
// the description text here, not depthTextureFormat.
bool depthSupported = true;

bool valid(gfx::TextureFormat::Enum format, std::uint16_t layers, std::uint64_t flags) {
    return gfx::isTextureValid(0, false, layers, format, flags);
}
}  // namespace

gfx::TextureFormat::Enum colorTextureFormat(std::uint64_t flags) {
    if (valid(gfx::TextureFormat::BGRA8, 1, flags))
        return gfx::TextureFormat::BGRA8;
    if (valid(gfx::TextureFormat::RGBA8, 1, flags))
        return gfx::TextureFormat::RGBA8;
    spdlog::warn("Cannot find valid texture format. try with BGRA8 anyways");
    return gfx::TextureFormat::BGRA8;
}

gfx::TextureFormat::Enum depthTextureFormat(std::uint64_t flags) {
    if (valid(gfx::TextureFormat::D24, 1, flags))
        return gfx::TextureFormat::D24;
    if (valid(gfx::TextureFormat::D32, 1, flags))
        return gfx::TextureFormat::D32;
    // Tried last because of the rendering errors the warning mentions.
    if (valid(gfx::TextureFormat::D16, 1, flags)) {
        spdlog::warn("Use D16 format will give some rendering errors");
        return gfx::TextureFormat::D16;
    }
    spdlog::warn("Cannot find valid texture format. try with D24 anyways");
    return gfx::TextureFormat::D24;
}

bool texture2DArraySupported() {
    if ((gfx::getCaps()->supported & gfx::CAPS_TEXTURE_2D_ARRAY) == 0)
        return false;
    // The capability bit alone is not enough: one of the two DEM formats must also be accepted
    // with several layers, tested here with 4.
    return valid(gfx::TextureFormat::R16, 4, kDemFlags16) ||
           valid(gfx::TextureFormat::RG8, 4, kDemFlagsPacked);
}

gfx::TextureFormat::Enum demTextureFormat(bool useArrays) {
    // Arrays that are asked for but not supported fall through to the single-layer tests, so the
    // caller has to check support separately.
    if (useArrays && texture2DArraySupported())
        return valid(gfx::TextureFormat::R16, 4, kDemFlags16) ? gfx::TextureFormat::R16
                                                               : gfx::TextureFormat::RG8;
    if (valid(gfx::TextureFormat::R16, 1, kDemFlags16))
        return gfx::TextureFormat::R16;
    if (valid(gfx::TextureFormat::RG8, 1, kDemFlagsPacked))
        return gfx::TextureFormat::RG8;
    // The last resort is returned without a test.
    return gfx::TextureFormat::RGBA4;
}

std::uint64_t demTextureFlags(gfx::TextureFormat::Enum format) {
    // Both RG8 and RGBA4 take the packed flags.
    return format == gfx::TextureFormat::R16 ? kDemFlags16 : kDemFlagsPacked;
}

void setDepthTextureSupported(bool supported) {
    depthSupported = supported;
}

bool depthTextureSupported() {
    return depthSupported;
}

std::optional<std::vector<std::uint8_t>> loadFile(BgFileReader& reader, const std::string& path) {
    if (!reader.open(path)) {
        spdlog::error("bgfxutils: failed loading file '{}'", path);
        return std::nullopt;
    }
    // The size is measured from the current position to the end, then the position is restored. A
    // failed seek to the end gives -1, which the clamp below turns into an empty buffer.
    const std::int64_t here = reader.seek(0, BgFileReader::Whence::Current);
    const std::int64_t size = reader.seek(0, BgFileReader::Whence::End);
    reader.seek(here, BgFileReader::Whence::Begin);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(size - here, 0)));
    const auto read = reader.read(data.data(), static_cast<std::int32_t>(data.size()));
    reader.close();
    // A short read trims the buffer to the bytes that arrived. An empty file thus yields an empty
    // vector, not nullopt, and decodeImage rejects it later.
    data.resize(static_cast<std::size_t>(std::max(read, 0)));
    return data;
}

std::unique_ptr<ImageContainer> decodeImage(const std::uint8_t* bytes, std::size_t size,
                                            gfx::TextureFormat::Enum format) {
    if (!bytes || size == 0)
        return nullptr;
    DecodedImage decoded = ::decodeImage(std::span<const std::uint8_t>(bytes, size));
    if (decoded.empty())
        return nullptr;
    const std::uint8_t* rgba = decoded.rgba.data();
    auto image = std::make_unique<ImageContainer>();
    image->width = decoded.width;
    image->height = decoded.height;
    image->format = format;
    const std::size_t pixels = static_cast<std::size_t>(decoded.width) * decoded.height;
    switch (format) {
        case gfx::TextureFormat::R8:
            image->data.resize(pixels);
            // Keeps only the red byte of each pixel, so a grey picture survives unchanged.
            for (std::size_t i = 0; i < pixels; ++i)
                image->data[i] = rgba[i * 4];
            break;
        case gfx::TextureFormat::BGRA8:
            image->data = std::move(decoded.rgba);
            // The decoder delivers RGBA, so red and blue trade places in each pixel.
            for (std::size_t i = 0; i < pixels; ++i)
                std::swap(image->data[i * 4], image->data[i * 4 + 2]);
            break;
        default:
            // Any other requested format is replaced by RGBA8; callers must read the format from
            // the result and not assume the one they asked for.
            image->format = gfx::TextureFormat::RGBA8;
            image->data = std::move(decoded.rgba);
            break;
    }
    return image;
}

std::unique_ptr<ImageContainer> loadImage(BgFileReader& reader, const std::string& path,
                                          gfx::TextureFormat::Enum format) {
    auto data = loadFile(reader, path);
    if (!data)
        return nullptr;
    auto image = decodeImage(data->data(), data->size(), format);
    if (!image)
        spdlog::error("bgfxutils: cannot decode image '{}'", path);
    return image;
}

std::string formatsDescription(bool useArrays) {
    const char* depth = depthSupported ? gfx::getName(depthTextureFormat(kFrameBufferDepthFlags))
                                       : "D16";
    return fmt::format("formats:\nfb: {}, {}, attch: {}\ndt: {}\n",
                       gfx::getName(colorTextureFormat(kFrameBufferColorFlags)), depth,
                       gfx::getCaps()->limits.maxFBAttachments,
                       gfx::getName(demTextureFormat(useArrays)));
}

std::string demFormatName(bool useArrays) {
    std::string name = gfx::getName(demTextureFormat(useArrays));
    // The plus sign marks that texture arrays are in use.
    if (useArrays && texture2DArraySupported())
        name += "+";
    return name;
}

}  // namespace BgfxUtils

gfx::ProgramHandle loadProgram(const gfx::EmbeddedShader* table, const char* vertexName,
                               const char* fragmentName) {
    const auto type = gfx::getRendererType();
    gfx::ShaderHandle vsh = gfx::createEmbeddedShader(table, type, vertexName);
    if (!gfx::isValid(vsh))
        spdlog::error("bgfxutils: invalid vertex shader {}", vertexName);
    gfx::ShaderHandle fsh = gfx::createEmbeddedShader(table, type, fragmentName);
    if (!gfx::isValid(fsh))
        spdlog::error("bgfxutils: invalid fragment shader {}", fragmentName);
    // The final true hands both shaders to the program, which destroys them with itself. An
    // invalid shader is only logged above, so the caller should test the returned handle.
    return gfx::createProgram(vsh, fsh, true);
}

namespace {
double viewScaleDivisor(float angle) {
    // Rounding to fifteenths makes the divisor move in steps: angle 0 gives 1 and angle 0.5 gives
    // 11/15. The cosine reaches zero near angle 1.047, and the lower bound of 0.1 keeps the
    // callers from dividing by zero or a negative number.
    const double k = std::round(std::cos(1.5 * static_cast<double>(angle)) * 15.0) / 15.0;
    return std::max(k, 0.1);
}

float zoomedFieldOfView(float fieldOfView, float zoom) {
    if (zoom > 1.0f)
        return fieldOfView;
    // Zoom scales the tangent of the half angle, not the angle itself: a field of view of 90
    // degrees at zoom 0.5 becomes about 53 degrees. Zoom above 1 has no effect.
    return 2.0f * std::atan(std::tan(fieldOfView / 2.0f) * zoom);
}
}  // namespace

float fieldOfViewScale(float angle, float value) {
    return static_cast<float>(value / viewScaleDivisor(angle));
}

float tiltScaleFactor(const Display& display, float angle, float fieldOfView, float zoom,
                      float roll) {
    float stretch = 1.0f;
    // The cosine test guards the division below; without roll the stretch stays 1.
    if (roll != 0.0f && std::cos(roll) != 0.0f) {
        const float w = static_cast<float>(display.width);
        const float h = static_cast<float>(display.height);
        const float r = std::fabs(roll);
        // This equals cos(r) + sin(r) * h / w, the width of the rotated screen's horizontal extent
        // relative to its own width. For 1000 by 2000 and a roll of 0.1 it is about 1.195.
        stretch = (w / std::cos(roll) + std::sin(r) * (h - std::tan(r) * w)) / w;
    }
    // The stretch widens the field of view before zoom is applied; the tilt divisor comes last.
    return static_cast<float>(zoomedFieldOfView(stretch * fieldOfView, zoom) /
                              viewScaleDivisor(angle));
}
