#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/gfx.h"

class BgFileReader;
class Display;

/// A decoded image in one texture format, rows top first.
struct ImageContainer {
    int width = 0;
    int height = 0;
    gfx::TextureFormat::Enum format = gfx::TextureFormat::Unknown;
    std::vector<std::uint8_t> data;
};

/// Format choice for the device's GPU, program loading from the embedded
/// shader tables, and file and image loading for textures. Stateless: every
/// call asks the graphics layer again. Engine thread only, after graphics start.
namespace BgfxUtils {

/// Colour render-target format: BGRA8, else RGBA8, else BGRA8 with a warning.
gfx::TextureFormat::Enum colorTextureFormat(std::uint64_t flags);
/// Depth render-target format: D24, D32, D16 (with a warning), else D24 with a warning.
gfx::TextureFormat::Enum depthTextureFormat(std::uint64_t flags);
/// Whether elevation data may be kept in 2-D array textures.
bool texture2DArraySupported();
gfx::TextureFormat::Enum demTextureFormat(bool useArrays);
std::uint64_t demTextureFlags(gfx::TextureFormat::Enum format);

/// Remembers whether the depth format the frame buffers use is better than D16.
void setDepthTextureSupported(bool supported);
bool depthTextureSupported();

/// The whole file through the reader, or nullopt (logged).
std::optional<std::vector<std::uint8_t>> loadFile(BgFileReader& reader, const std::string& path);
/// The file decoded (PNG or JPEG) and converted to R8, RGBA8 or BGRA8;
/// null when the file is missing or cannot be decoded.
std::unique_ptr<ImageContainer> loadImage(BgFileReader& reader, const std::string& path,
                                          gfx::TextureFormat::Enum format);
/// Decodes PNG or JPEG bytes; null when they are neither or damaged.
std::unique_ptr<ImageContainer> decodeImage(const std::uint8_t* data, std::size_t size,
                                            gfx::TextureFormat::Enum format);

/// "formats:\nfb: <colour>, <depth>, attch: <n>\ndt: <dem>\n" for the developer dialog.
std::string formatsDescription(bool useArrays);
/// The DEM format name, with "+" when arrays are used.
std::string demFormatName(bool useArrays);

}  // namespace BgfxUtils

/// Builds a program from two shaders of an embedded table for the current
/// renderer; a missing shader is logged and the (invalid) program returned.
gfx::ProgramHandle loadProgram(const gfx::EmbeddedShader* table, const char* vertexName,
                               const char* fragmentName);

/// Field-of-view correction for the view tilt; the divisor is
/// max(round(cos(1.5·angle)·15)/15, 0.1).
float fieldOfViewScale(float angle, float value);
float tiltScaleFactor(const Display& display, float angle, float fieldOfView, float zoom,
                      float roll);
