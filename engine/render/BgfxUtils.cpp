/*
 * Chooses texture formats by asking the running renderer what it accepts, and builds shader
 * programs from embedded shader tables. The format choosers try candidates in order of preference
 * and still return a format when every probe fails, so a result is no proof of support. For
 * elevation textures, pass the format from demTextureFormat to demTextureFlags, because the
 * sampling flags depend on it.
 */
#include "render/BgfxUtils.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <string>

namespace {

constexpr uint64_t kDemR16Flags = gfx::TEXTURE_RT | gfx::SAMPLER_U_CLAMP | gfx::SAMPLER_V_CLAMP;
// Point sampling, because linear filtering would blend each channel separately and corrupt a value
// split across channels.
constexpr uint64_t kDemPointFlags = kDemR16Flags | gfx::SAMPLER_POINT;

bool accepts(gfx::TextureFormat::Enum format, uint16_t layers, uint64_t flags) {
    return gfx::isTextureValid(0, false, layers, format, flags);
}

}  // namespace

namespace BgfxUtils {

bool texture2DArraySupported() {
    const gfx::Caps* caps = gfx::getCaps();
    if (!caps || !(caps->supported & gfx::CAPS_TEXTURE_2D_ARRAY))
        return false;
    std::string gpu = gfx::getGpuName() ? gfx::getGpuName() : "";
    for (char& c : gpu)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matches only at the start of the lowercased name: "PowerVR Rogue" is refused, a name with
    // "PowerVR" further in is not.
    if (gpu.rfind("powervr", 0) == 0)
        return false;
    // Probes with four layers, since a single layer would not exercise array support.
    return accepts(gfx::TextureFormat::R16, 4, kDemR16Flags) ||
           accepts(gfx::TextureFormat::RG8, 4, kDemPointFlags);
}

gfx::TextureFormat::Enum colorTextureFormat(uint64_t flags) {
    for (auto format : {gfx::TextureFormat::BGRA8, gfx::TextureFormat::RGBA8}) {
        if (accepts(format, 1, flags))
            return format;
    }
    spdlog::warn("Cannot find valid texture format. try with BGRA8 anyways");
    return gfx::TextureFormat::BGRA8;
}

gfx::TextureFormat::Enum depthTextureFormat(uint64_t flags) {
    if (accepts(gfx::TextureFormat::D24, 1, flags))
        return gfx::TextureFormat::D24;
    if (accepts(gfx::TextureFormat::D32, 1, flags))
        return gfx::TextureFormat::D32;
    if (accepts(gfx::TextureFormat::D16, 1, flags)) {
        spdlog::warn("Use D16 format will give some rendering errors");
        return gfx::TextureFormat::D16;
    }
    spdlog::warn("Cannot find valid texture format. try with D24 anyways");
    return gfx::TextureFormat::D24;
}

gfx::TextureFormat::Enum demTextureFormat(bool arrays) {
    // RG8 needs no probe of its own here: texture2DArraySupported returned true, so if R16 fails,
    // RG8 passed. Without array support, the single-layer choices below apply.
    if (arrays && texture2DArraySupported())
        return accepts(gfx::TextureFormat::R16, 4, kDemR16Flags) ? gfx::TextureFormat::R16
                                                                  : gfx::TextureFormat::RG8;
    if (accepts(gfx::TextureFormat::R16, 1, kDemR16Flags))
        return gfx::TextureFormat::R16;
    if (accepts(gfx::TextureFormat::RG8, 1, kDemPointFlags))
        return gfx::TextureFormat::RG8;
    // Last resort, returned without a probe or a warning.
    return gfx::TextureFormat::RGBA4;
}

uint64_t demTextureFlags(gfx::TextureFormat::Enum format) {
    return format == gfx::TextureFormat::R16 ? kDemR16Flags : kDemPointFlags;
}

}  // namespace BgfxUtils

gfx::ProgramHandle loadProgram(const gfx::EmbeddedShader* table, const char* vertexName,
                               const char* fragmentName) {
    auto has = [table](const char* name) {
        // The table ends at an entry with a null name; a null table simply finds nothing.
        for (const gfx::EmbeddedShader* s = table; s && s->name; ++s) {
            if (std::string(s->name) == name)
                return true;
        }
        return false;
    };
    const bool vertexFound = has(vertexName);
    const bool fragmentFound = has(fragmentName);
    if (!vertexFound)
        spdlog::error("bgfxutils: invalid vertex shader {}", vertexName);
    if (!fragmentFound)
        spdlog::error("bgfxutils: invalid fragment shader {}", fragmentName);
    // Checked after both lookups, so two missing names are both logged, and before any shader is
    // created, so none is left without an owner.
    if (!vertexFound || !fragmentFound)
        return {};
    const auto type = gfx::getRendererType();
    gfx::ShaderHandle vsh = gfx::createEmbeddedShader(table, type, vertexName);
    gfx::ShaderHandle fsh = gfx::createEmbeddedShader(table, type, fragmentName);
    // Passing true hands both shaders to the program, which destroys them with itself.
    return gfx::createProgram(vsh, fsh, true);
}
