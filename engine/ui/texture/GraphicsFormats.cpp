/*
 * Picks the depth format for the frame buffers, remembers whether it is anything but D16, and
 * writes the formats report for the current texture array setting.
 */
#include "ui/texture/GraphicsFormats.h"

#include "core/DebugSettings.h"
#include "ui/texture/BgfxUtils.h"

bool GraphicsFormats::recordDepthFormat() {
    constexpr std::uint64_t kFrameBufferDepthFlags = 0x1000001000ull;
    const bool better = BgfxUtils::depthTextureFormat(kFrameBufferDepthFlags) != gfx::TextureFormat::D16;
    BgfxUtils::setDepthTextureSupported(better);
    return better;
}

std::string GraphicsFormats::formatsReport() {
    return BgfxUtils::formatsDescription(DebugSettings::useTextureArray.get());
}
