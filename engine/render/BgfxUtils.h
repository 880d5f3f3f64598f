#pragma once

#include <cstdint>

#include "gfx/gfx.h"

/// Format choices and program loading shared by every drawing part of the
/// engine: each asks the graphics layer what it accepts instead of assuming.
namespace BgfxUtils {

/// 2-D arrays usable for the elevation textures: reported by the layer, not on
/// a PowerVR GPU, and a 4-layer R16 or RG8 render-target array accepted.
bool texture2DArraySupported();
/// BGRA8 or RGBA8, whichever the layer accepts first for these flags.
gfx::TextureFormat::Enum colorTextureFormat(uint64_t flags);
/// D24, else D32, else D16.
gfx::TextureFormat::Enum depthTextureFormat(uint64_t flags);
/// R16, RG8 or RGBA4 for the elevation textures (arrays when asked and usable).
gfx::TextureFormat::Enum demTextureFormat(bool arrays);
/// Sampler flags of an elevation texture: linear for R16, point otherwise.
uint64_t demTextureFlags(gfx::TextureFormat::Enum format);

}  // namespace BgfxUtils

/// A program of the two named shaders of an embedded table; a missing name is
/// logged and gives an invalid program (which draws nothing).
gfx::ProgramHandle loadProgram(const gfx::EmbeddedShader* table, const char* vertexName,
                               const char* fragmentName);
