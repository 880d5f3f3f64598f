// Textures and frame buffers, with the reference rules that let a depth texture be
// shared by several frame buffers and destroyed with the last of them.

#include <spdlog/spdlog.h>

#include "gfx/Frontend.h"

namespace gfx {

namespace detail {

// Formats without a case here, Unknown among them, give 0, which callers turn into a storage size
// of 0. D24 counts as four bytes, the same as D24S8.
uint32_t bytesPerPixel(TextureFormat::Enum format) {
    switch (format) {
        case TextureFormat::R8:
            return 1;
        case TextureFormat::R16:
        case TextureFormat::RG8:
        case TextureFormat::RGBA4:
        case TextureFormat::D16:
            return 2;
        case TextureFormat::RGBA8:
        case TextureFormat::BGRA8:
        case TextureFormat::D24:
        case TextureFormat::D24S8:
        case TextureFormat::D32:
            return 4;
        case TextureFormat::RGBA32F:
            return 16;
        default:
            return 0;
    }
}

bool isDepthFormat(TextureFormat::Enum format) {
    return format == TextureFormat::D16 || format == TextureFormat::D24 ||
           format == TextureFormat::D24S8 || format == TextureFormat::D32;
}

// Queues the texture once neither the user nor a frame buffer holds it; the slot stays alive until
// flushDestroys frees it. destroyPending keeps a texture from being queued twice, since both
// destroy and flushDestroys come through here.
void Frontend::releaseTextureIfUnused(uint16_t idx) {
    if (textures.isAlive(idx) && !textures[idx].userRef && textures[idx].frameBufferRefs <= 0 &&
        !textures[idx].destroyPending) {
        textures[idx].destroyPending = true;
        texturesToDestroy.push_back({idx});
    }
}

}  // namespace detail

const char* getName(TextureFormat::Enum format) {
    // Indexed by the enum's value, so a format added to the enum needs its name at the same
    // position in this table.
    static const char* const names[] = {"Unknown", "R8",  "R16", "RG8",   "RGBA4", "RGBA8",
                                        "BGRA8",   "D16", "D24", "D24S8", "D32",   "RGBA32F"};
    return format >= 0 && format < TextureFormat::Count ? names[format] : "Unknown";
}

bool isTextureValid(uint16_t depth, bool cubeMap, uint16_t numLayers, TextureFormat::Enum format,
                    uint64_t flags) {
    auto* f = detail::frontend();
    // The range check has to come before caps.formats is indexed with the format.
    if (!f || format <= TextureFormat::Unknown || format >= TextureFormat::Count) {
        return false;
    }
    if (depth > 1 || cubeMap) {
        return false;  // 3-D and cube textures are not offered
    }
    uint16_t caps = f->caps.formats[format];
    if (!(caps & CAPS_FORMAT_TEXTURE_2D)) {
        return false;
    }
    if (numLayers > 1 && !(f->caps.supported & CAPS_TEXTURE_2D_ARRAY)) {
        return false;
    }
    if (numLayers > f->caps.limits.maxTextureLayers) {
        return false;
    }
    if ((flags & TEXTURE_RT_MASK) && !(caps & CAPS_FORMAT_TEXTURE_FRAMEBUFFER)) {
        return false;
    }
    return true;
}

// Returns a default handle on failure. The memory block is handed to consume on every path, so the
// caller must not use mem again even when creation fails.
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers,
                              TextureFormat::Enum format, uint64_t flags, const Memory* mem) {
    auto* f = detail::frontend();
    TextureHandle h;
    numLayers = std::max<uint16_t>(numLayers, 1);
    if (!f) {
        spdlog::error("gfx: createTexture2D called before init");
    } else if (width == 0 || height == 0 || width > f->caps.limits.maxTextureSize ||
               height > f->caps.limits.maxTextureSize || format <= TextureFormat::Unknown ||
               format >= TextureFormat::Count) {
        spdlog::error("gfx: cannot create texture {}x{} {}", width, height, getName(format));
    } else {
        detail::TextureDesc desc;
        desc.flags = flags;
        desc.info.format = format;
        desc.info.width = width;
        desc.info.height = height;
        desc.info.depth = 1;
        desc.info.numLayers = numLayers;
        desc.info.numMips = 1;
        // Counts one level for each halving of the longer side down to 1. A 256x64 texture goes
        // through 256, 128 and so on to 2, which is eight steps and gives 9 levels; a longer side
        // of 100 gives 7.
        if (hasMips) {
            for (uint32_t s = std::max(width, height); s > 1; s >>= 1)
                desc.info.numMips++;
        }
        desc.info.bitsPerPixel = uint8_t(detail::bytesPerPixel(format) * 8);
        // Covers the top mip level of every layer and leaves smaller levels out, so the initial
        // data need only hold that much. A 64x64 RGBA8 texture with two layers needs 64 * 64 * 2 *
        // 4 = 32768 bytes.
        desc.info.storageSize =
            uint32_t(width) * height * numLayers * detail::bytesPerPixel(format);
        uint32_t expected = desc.info.storageSize;
        const uint8_t* data = nullptr;
        if (mem) {
            // Short data is not fatal: data stays null and the texture is still created, without
            // contents. Surplus bytes are ignored, because only the expected size is passed on.
            if (mem->size >= expected) {
                data = mem->data;
            } else {
                spdlog::error("gfx: texture data of {} bytes is short of {}; left uninitialised",
                              mem->size, expected);
            }
        }
        uint16_t idx = f->textures.alloc();
        if (idx == kInvalidHandle) {
            spdlog::error("gfx: out of texture handles");
        } else if (!f->backend->createTexture(idx, desc, data, data ? expected : 0)) {
            // The slot was taken before the back end was asked, as the back end needs the index,
            // so a refusal has to give it back.
            f->textures.free(idx);
        } else {
            f->textures[idx].desc = desc;
            h.idx = idx;
        }
    }
    detail::consume(mem);
    return h;
}

// Writes a rectangle into one mip level of one layer. An update that does not fit is logged and
// dropped whole, never clipped; a dead handle is ignored silently. mem is handed to consume in
// each case.
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y,
                     uint16_t width, uint16_t height, const Memory* mem, uint16_t pitch) {
    auto* f = detail::frontend();
    if (f && mem && f->textures.isAlive(handle.idx)) {
        const auto& info = f->textures[handle.idx].desc.info;
        uint32_t bpp = detail::bytesPerPixel(info.format);
        // A pitch of UINT16_MAX means tightly packed rows; other values are the distance in bytes
        // between row starts.
        uint32_t rowBytes = pitch == UINT16_MAX ? width * bpp : pitch;
        // Each side shrinks separately and stops at 1: level 7 of a 256x64 texture is 2x1, since
        // 64 >> 7 is 0.
        uint16_t mipW = std::max(1, info.width >> mip), mipH = std::max(1, info.height >> mip);
        // x + width and y + height are computed as int, so two large 16-bit values cannot wrap
        // round and appear to fit.
        bool inside = layer < info.numLayers && mip < info.numMips && x + width <= mipW &&
                      y + height <= mipH && rowBytes >= width * bpp;
        // The last row needs only its pixels, not a full pitch. Ten RGBA8 pixels by 4 rows at a
        // pitch of 256 need 256 * 3 + 40 = 808 bytes. Height 0 is refused first because height - 1
        // would go negative.
        if (!inside || height == 0 || uint64_t(rowBytes) * (height - 1) + width * bpp > mem->size) {
            spdlog::error("gfx: texture update {}x{} at {},{} layer {} does not fit", width, height,
                          x, y, layer);
        } else {
            f->backend->updateTexture(handle.idx, layer, mip, {x, y, width, height}, mem->data,
                                      rowBytes);
        }
    }
    detail::consume(mem);
}

uintptr_t overrideInternal(TextureHandle handle, uintptr_t ptr) {
    auto* f = detail::frontend();
    if (!f || !f->textures.isAlive(handle.idx)) {
        return 0;
    }
    return f->backend->overrideTexture(handle.idx, ptr);
}

// Replaces the storage behind a live handle, so that holders of the handle, including frame buffer
// records, keep the same index. The result is always a single layer, and numMips of 0 is taken as
// 1.
uintptr_t overrideInternal(TextureHandle handle, uint16_t width, uint16_t height, uint8_t numMips,
                           TextureFormat::Enum format, uint64_t flags) {
    auto* f = detail::frontend();
    if (!f || !f->textures.isAlive(handle.idx)) {
        return 0;
    }
    detail::TextureDesc desc;
    desc.flags = flags;
    desc.info.format = format;
    desc.info.width = width;
    desc.info.height = height;
    desc.info.depth = 1;
    desc.info.numLayers = 1;
    desc.info.numMips = std::max<uint8_t>(numMips, 1);
    desc.info.bitsPerPixel = uint8_t(detail::bytesPerPixel(format) * 8);
    desc.info.storageSize = uint32_t(width) * height * detail::bytesPerPixel(format);
    // Destroyed at once and not through the queue, because the same index is created again on the
    // next line.
    f->backend->destroyTexture(handle.idx);
    if (!f->backend->createTexture(handle.idx, desc, nullptr, 0)) {
        return 0;
    }
    // Later calls to updateTexture2D and getTextureInfo read this record, so it must follow the
    // new size and format.
    f->textures[handle.idx].desc = desc;
    return f->backend->overrideTexture(handle.idx, 0);
}

void setName(TextureHandle handle, const char* name) {
    auto* f = detail::frontend();
    if (f && f->textures.isAlive(handle.idx) && name) {
        f->textures[handle.idx].name = name;
    }
}

// Gives up only the user's reference. The texture goes at the next flush if no frame buffer holds
// it, otherwise with the last frame buffer that does; until then the handle stays alive.
void destroy(TextureHandle handle) {
    auto* f = detail::frontend();
    if (f && f->textures.isAlive(handle.idx)) {
        f->textures[handle.idx].userRef = false;
        f->releaseTextureIfUnused(handle.idx);
    }
}

TextureInfo getTextureInfo(TextureHandle handle) {
    auto* f = detail::frontend();
    if (f && f->textures.isAlive(handle.idx)) {
        return f->textures[handle.idx].desc.info;
    }
    return {};
}

// ---- frame buffers ------------------------------------------------------------------------

FrameBufferHandle createFrameBuffer(uint16_t width, uint16_t height, TextureFormat::Enum format,
                                    uint64_t textureFlags) {
    // The render target flag is added here, so callers need not pass it. Passing true below leaves
    // the frame buffer as the texture's only holder.
    TextureHandle th =
        createTexture2D(width, height, false, 1, format, textureFlags | TEXTURE_RT, nullptr);
    if (!isValid(th)) {
        return {};
    }
    return createFrameBuffer(1, &th, true);
}

FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* handles,
                                    bool destroyTextures) {
    std::vector<Attachment> attachments(num);
    for (uint8_t i = 0; i < num; ++i) {
        attachments[i].init(handles[i]);
    }
    return createFrameBuffer(num, attachments.data(), destroyTextures);
}

// Checks every attachment and the colour limit before taking a slot, and touches reference counts
// only after the back end accepts, so a failed call leaves the textures' records as they were.
FrameBufferHandle createFrameBuffer(uint8_t num, const Attachment* attachments,
                                    bool destroyTextures) {
    auto* f = detail::frontend();
    if (!f || num == 0 || !attachments) {
        return {};
    }
    uint32_t colour = 0;
    for (uint8_t i = 0; i < num; ++i) {
        // A queued texture is still alive until the flush, so destroyPending must be tested too;
        // otherwise the new frame buffer would refer to a texture about to be freed.
        if (!f->textures.isAlive(attachments[i].handle.idx) ||
            f->textures[attachments[i].handle.idx].destroyPending) {
            spdlog::error("gfx: frame buffer attachment {} is not a texture", i);
            return {};
        }
        // Depth attachments do not count towards the limit, which applies to colour alone.
        if (!detail::isDepthFormat(f->textures[attachments[i].handle.idx].desc.info.format)) {
            colour++;
        }
    }
    if (colour > f->caps.limits.maxFBAttachments) {
        spdlog::error("gfx: frame buffer with {} colour attachments, at most {}", colour,
                      f->caps.limits.maxFBAttachments);
        return {};
    }
    uint16_t idx = f->frameBuffers.alloc();
    if (idx == kInvalidHandle) {
        spdlog::error("gfx: out of frame buffer handles");
        return {};
    }
    std::vector<Attachment> list(attachments, attachments + num);
    if (!f->backend->createFrameBuffer(idx, list)) {
        f->frameBuffers.free(idx);
        return {};
    }
    // With destroyTextures the user's reference ends now, not when the frame buffer dies. A depth
    // texture shared by two such frame buffers has a count of 2; destroying one leaves 1 and keeps
    // it, destroying the other brings 0 and queues it. A texture listed twice is counted twice,
    // and flushDestroys takes both off again.
    for (const auto& a : list) {
        auto& tex = f->textures[a.handle.idx];
        tex.frameBufferRefs++;
        if (destroyTextures) {
            tex.userRef = false;
        }
    }
    // Has to follow the counting loop, since the move takes the list's contents away.
    f->frameBuffers[idx].attachments = std::move(list);
    f->frameBuffers[idx].destroyTextures = destroyTextures;
    return {idx};
}

void setName(FrameBufferHandle handle, const char* name) {
    auto* f = detail::frontend();
    if (f && f->frameBuffers.isAlive(handle.idx) && name) {
        f->frameBuffers[handle.idx].name = name;
    }
}

// The handle is lent without adding a reference, so it lives no longer than the texture's existing
// holders allow.
TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment) {
    auto* f = detail::frontend();
    if (!f || !f->frameBuffers.isAlive(handle.idx)) {
        return {};
    }
    const auto& list = f->frameBuffers[handle.idx].attachments;
    return attachment < list.size() ? list[attachment].handle : TextureHandle{};
}

// Only queues the frame buffer. Its texture references stay counted until flushDestroys, and the
// pending flag makes a repeated call harmless.
void destroy(FrameBufferHandle handle) {
    auto* f = detail::frontend();
    if (f && f->frameBuffers.isAlive(handle.idx) && !f->frameBuffers[handle.idx].destroyPending) {
        f->frameBuffers[handle.idx].destroyPending = true;
        f->frameBuffersToDestroy.push_back(handle);
    }
}

}  // namespace gfx
