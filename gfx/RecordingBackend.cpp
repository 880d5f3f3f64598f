/*
 * Replays each submitted frame in plain memory instead of on a GPU. The create and update calls
 * maintain shadow textures; execute() then applies clears and blits to them view by view, turns
 * the draws into records, settles read-backs and screenshots, and finally appends the finished
 * frame to a list. That list and the options are statics outside the back end object, so options
 * can be set before it exists and records can be read after its shutdown. A plain pointer to the
 * newest back end lets textureBytes() reach the shadow textures.
 */
#include "gfx/RecordingBackend.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gfx/Frontend.h"

namespace gfx::recording {
namespace {

Options& options() {
    static Options o;
    return o;
}

std::vector<RecordedFrame>& recorded() {
    static std::vector<RecordedFrame> f;
    return f;
}

}  // namespace

// The capability fields are read in init(), whereas keepFrames is read again at the end of every
// execute().
void setOptions(const Options& o) {
    options() = o;
}

const std::vector<RecordedFrame>& frames() {
    return recorded();
}

// The pointer leads into the shared list, so it must not be kept across the next execute(),
// clearFrames() or init(), which change that list.
const RecordedFrame* lastFrame() {
    return recorded().empty() ? nullptr : &recorded().back();
}

void clearFrames() {
    recorded().clear();
}

}  // namespace gfx::recording

namespace gfx::detail {
namespace {

/// CPU copy of a texture: all layers of mip 0, tightly packed.
struct ShadowTexture {
    TextureDesc desc;
    // Layer n starts at n * layerBytes(); the vector holds numLayers such blocks.
    std::vector<uint8_t> bytes;
    // A 4 x 2 RGBA8 texture gives 4 * 2 * 4 = 32 bytes. The cast makes the product unsigned
    // instead of int.
    uint32_t layerBytes() const {
        return uint32_t(desc.info.width) * desc.info.height * bytesPerPixel(desc.info.format);
    }
};

// A read-back on its way: the bytes are copied when the request is executed, so later clears or
// blits don't alter them. data is the caller's memory and must stay valid until the copy is
// delivered.
struct PendingRead {
    std::vector<uint8_t> bytes;
    void* data;
    uint32_t readyFrame;
};

class RecordingBackend final : public Backend {
public:
    bool init(const Init&, Caps& caps) override {
        const auto& o = recording::options();
        caps.rendererType = RendererType::OpenGLES;
        caps.homogeneousDepth = true;
        caps.originBottomLeft = true;
        caps.supported = CAPS_INDEX32 | CAPS_VERTEX_ATTRIB_HALF;
        if (o.textureBlit) {
            caps.supported |= CAPS_TEXTURE_BLIT;
        }
        if (o.readBack) {
            caps.supported |= CAPS_TEXTURE_READ_BACK;
        }
        if (o.textureArrays) {
            caps.supported |= CAPS_TEXTURE_2D_ARRAY;
        }
        caps.limits.maxTextureSize = o.maxTextureSize;
        // Without array support the layer limit has to drop to 1 as well, so that the limit agrees
        // with the missing capability bit.
        caps.limits.maxTextureLayers = o.textureArrays ? 256 : 1;
        caps.limits.maxFBAttachments = o.maxFBAttachments;
        for (int i = TextureFormat::R8; i < TextureFormat::Count; ++i) {
            caps.formats[i] = CAPS_FORMAT_TEXTURE_2D | CAPS_FORMAT_TEXTURE_VERTEX |
                              CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
        }
        // Records of an earlier session would otherwise mix with the new ones, since the list
        // outlives the back end.
        recording::clearFrames();
        return true;
    }
    // Read-backs still waiting are dropped here, and their destinations are never written. The
    // recorded frames stay.
    void shutdown() override {
        m_textures.clear();
        m_frameBuffers.clear();
        m_reads.clear();
    }
    const char* gpuName() const override { return "recording"; }
    void reset(uint16_t width, uint16_t height) override {
        m_width = width;
        m_height = height;
        // Four bytes per pixel, all zero: a reset loses what earlier clears left in the back
        // buffer.
        m_backBuffer.assign(size_t(width) * height * 4, 0);
    }

    // Buffers, shaders, programs and uniforms need no copy here. Reporting success lets the front
    // end fill its own records, which record() later reads for names and sizes.
    void createBuffer(BufferKind, bool, uint16_t, const uint8_t*, uint32_t) override {}
    void updateBuffer(BufferKind, bool, uint16_t, uint32_t, const uint8_t*, uint32_t) override {}
    void destroyBuffer(BufferKind, bool, uint16_t) override {}
    bool createShader(uint16_t, ShaderStage::Enum, const std::string&) override { return true; }
    void destroyShader(uint16_t) override {}
    bool createProgram(uint16_t, uint16_t, uint16_t) override { return true; }
    void destroyProgram(uint16_t) override {}
    void createUniform(uint16_t, const std::string&, UniformType::Enum, uint16_t) override {}
    void destroyUniform(uint16_t) override {}

    bool createTexture(uint16_t idx, const TextureDesc& desc, const uint8_t* data,
                       uint32_t size) override {
        ShadowTexture& t = m_textures[idx];
        t.desc = desc;
        // Zero filling first gives defined contents when data is null or shorter than the texture;
        // the min below drops anything beyond the space for mip 0.
        t.bytes.assign(size_t(t.layerBytes()) * desc.info.numLayers, 0);
        if (data) {
            std::memcpy(t.bytes.data(), data, std::min<size_t>(size, t.bytes.size()));
        }
        return true;
    }
    void updateTexture(uint16_t idx, uint16_t layer, uint8_t mip, const Rect& r,
                       const uint8_t* data, uint32_t pitch) override {
        auto it = m_textures.find(idx);
        // Other mips have no shadow storage, so their updates are ignored.
        if (it == m_textures.end() || mip != 0) {
            return;
        }
        ShadowTexture& t = it->second;
        uint32_t bpp = bytesPerPixel(t.desc.info.format);
        for (uint16_t row = 0; row < r.height; ++row) {
            // For layer 1 of a 4 x 4 RGBA8 texture (64 bytes a layer) and a rectangle at x 1, y 2,
            // the first row goes to 64 + (2 * 4 + 1) * 4 = 100. The rectangle and layer must lie
            // inside the texture; source rows are pitch bytes apart.
            size_t dst = size_t(layer) * t.layerBytes() +
                         (size_t(r.y + row) * t.desc.info.width + r.x) * bpp;
            std::memcpy(t.bytes.data() + dst, data + size_t(row) * pitch, size_t(r.width) * bpp);
        }
    }
    uintptr_t overrideTexture(uint16_t idx, uintptr_t native) override {
        // The added 1 keeps the result nonzero even for texture 0. Nothing is stored, so later
        // clears and blits still use the shadow copy.
        return native ? native : uintptr_t(idx) + 1;
    }
    void destroyTexture(uint16_t idx) override { m_textures.erase(idx); }
    bool createFrameBuffer(uint16_t idx, const std::vector<Attachment>& attachments) override {
        // Attachments name textures by handle and are looked up at each clear, so a texture
        // destroyed in the meantime is simply skipped there.
        m_frameBuffers[idx] = attachments;
        return true;
    }
    void destroyFrameBuffer(uint16_t idx) override { m_frameBuffers.erase(idx); }

    void execute(const Frame& frame, const std::vector<VertexLayout>&, Stats& stats) override {
        stats.gpuTimeBegin = stats.gpuTimeEnd = 0;
        recording::RecordedFrame out;
        out.number = frame.number;
        out.numSkipped = frame.numSkipped;
        out.numReads = uint32_t(frame.reads.size());
        size_t next = 0;
        for (const ViewId id : frame.viewOrder) {
            // A view without draws must still run when a blit is assigned to it.
            bool hasBlit = std::any_of(frame.blits.begin(), frame.blits.end(),
                                       [&](const Blit& b) { return b.view == id; });
            if (!frame.used[id] && !hasBlit) {
                continue;
            }
            const ViewState& vs = frame.views[id];
            recording::RecordedView view;
            view.id = ViewId(id);
            view.name = vs.name;
            view.clearFlags = vs.clearFlags;
            view.clearRgba = vs.clearRgba;
            view.clearDepth = vs.clearDepth;
            view.clearStencil = vs.clearStencil;
            view.rect = vs.rect;
            view.frameBuffer = vs.frameBuffer;
            view.mode = vs.mode;
            view.view = vs.view;
            view.proj = vs.proj;
            // A view that runs just for its blits is not cleared: its clear settings are recorded,
            // but cleared stays false.
            if (frame.used[id] && vs.clearFlags != CLEAR_NONE) {
                view.cleared = true;
                // Depth and stencil clears also set cleared, but they leave the shadow bytes
                // alone.
                if (vs.clearFlags & CLEAR_COLOR) {
                    clearColour(vs);
                }
            }
            // Blits come after the view's clear, so a blit into the view's own target is not wiped
            // by it.
            for (const Blit& b : frame.blits) {
                if (b.view == id) {
                    doBlit(b);
                    view.numBlits++;
                }
            }
            // One cursor walks all draws, which relies on frame.order being grouped by view in the
            // sequence of viewOrder. With views 2, 0 and draws for 2, 2, 0, the first pass takes
            // two and the second takes one. A draw for a view that is not run would stop the
            // cursor for good.
            while (next < frame.order.size() && frame.draws[frame.order[next]].view == id) {
                view.draws.push_back(record(frame, frame.draws[frame.order[next]]));
                ++next;
            }
            out.views.push_back(std::move(view));
        }
        // Hand over the copies taken last frame, then take this frame's.
        for (auto it = m_reads.begin(); it != m_reads.end();) {
            if (it->readyFrame <= frame.number) {
                std::memcpy(it->data, it->bytes.data(), it->bytes.size());
                it = m_reads.erase(it);
            } else {
                ++it;
            }
        }
        // Taken after all views have run, so the copies include this frame's clears and blits. A
        // request for an unknown texture is dropped, and its destination is not written.
        for (const ReadBack& r : frame.reads) {
            auto it = m_textures.find(r.texture);
            if (it != m_textures.end()) {
                const auto& bytes = it->second.bytes;
                m_reads.push_back(
                    {std::vector<uint8_t>(bytes.begin(), bytes.begin() + it->second.layerBytes()),
                     r.data, r.readyFrame});
            }
        }
        for (const auto& shot : frame.screenShots) {
            screenShot(shot);
        }
        auto& all = recording::recorded();
        all.push_back(std::move(out));
        // At least one frame is kept even if keepFrames is 0. With 16 to keep, the 17th frame
        // pushes out the first.
        uint32_t keep = std::max(1u, recording::options().keepFrames);
        if (all.size() > keep) {
            all.erase(all.begin(), all.begin() + (all.size() - keep));
        }
    }

    std::vector<uint8_t> bytesOf(uint16_t idx) const {
        auto it = m_textures.find(idx);
        if (it == m_textures.end()) {
            return {};
        }
        return {it->second.bytes.begin(), it->second.bytes.begin() + it->second.layerBytes()};
    }

private:
    // rgba holds red in its top byte and alpha in its lowest: 0xff8000ff is red 255, green 128,
    // blue 0, alpha 255, which BGRA8 stores as 00 80 ff ff. Formats without a case keep their old
    // bytes.
    static void fillPixel(uint8_t* px, TextureFormat::Enum format, uint32_t rgba) {
        uint8_t r = uint8_t(rgba >> 24), g = uint8_t(rgba >> 16), b = uint8_t(rgba >> 8),
                a = uint8_t(rgba);
        switch (format) {
            case TextureFormat::BGRA8:
                px[0] = b, px[1] = g, px[2] = r, px[3] = a;
                break;
            case TextureFormat::RGBA8:
                px[0] = r, px[1] = g, px[2] = b, px[3] = a;
                break;
            case TextureFormat::RG8:
                px[0] = r, px[1] = g;
                break;
            case TextureFormat::R8:
                px[0] = r;
                break;
            case TextureFormat::R16:
                // Repeating the byte scales 8 bits to 16: 0x80 becomes 0x8080 and 0xff becomes
                // 0xffff.
                px[0] = r, px[1] = r;
                break;
            case TextureFormat::RGBA4:
                // Keeps the top four bits of each channel. 0xff8000ff gives the bytes 0f f8, which
                // read as a little-endian 16-bit value are 0xf80f, red in the highest nibble.
                px[0] = uint8_t((b & 0xf0) | (a >> 4)), px[1] = uint8_t((r & 0xf0) | (g >> 4));
                break;
            default:
                break;
        }
    }

    // An invalid frame buffer handle stands for the back buffer. The fill covers the whole target
    // layer, whatever vs.rect says.
    void clearColour(const ViewState& vs) {
        if (!isValid(vs.frameBuffer)) {
            for (size_t i = 0; i + 3 < m_backBuffer.size(); i += 4) {
                fillPixel(&m_backBuffer[i], TextureFormat::RGBA8, vs.clearRgba);
            }
            return;
        }
        auto fb = m_frameBuffers.find(vs.frameBuffer.idx);
        if (fb == m_frameBuffers.end()) {
            return;
        }
        for (const Attachment& a : fb->second) {
            auto it = m_textures.find(a.handle.idx);
            // Depth attachments take no colour, so they are passed over along with textures that
            // no longer exist.
            if (it == m_textures.end() || isDepthFormat(it->second.desc.info.format)) {
                continue;
            }
            ShadowTexture& t = it->second;
            uint32_t bpp = bytesPerPixel(t.desc.info.format);
            size_t base = size_t(a.layer) * t.layerBytes();
            for (size_t i = 0; i + bpp <= t.layerBytes(); i += bpp) {
                fillPixel(&t.bytes[base + i], t.desc.info.format, vs.clearRgba);
            }
        }
    }

    // Copies raw bytes row by row, without converting channels, so both formats must have the same
    // pixel size; otherwise nothing is copied. The rectangle must fit in both textures.
    void doBlit(const Blit& b) {
        auto s = m_textures.find(b.src), d = m_textures.find(b.dst);
        if (s == m_textures.end() || d == m_textures.end() ||
            bytesPerPixel(s->second.desc.info.format) !=
                bytesPerPixel(d->second.desc.info.format)) {
            return;
        }
        uint32_t bpp = bytesPerPixel(s->second.desc.info.format);
        for (uint16_t row = 0; row < b.height; ++row) {
            const uint8_t* from = s->second.bytes.data() + size_t(b.srcZ) * s->second.layerBytes() +
                                  (size_t(b.srcY + row) * s->second.desc.info.width + b.srcX) * bpp;
            uint8_t* to = d->second.bytes.data() + size_t(b.dstZ) * d->second.layerBytes() +
                          (size_t(b.dstY + row) * d->second.desc.info.width + b.dstX) * bpp;
            std::memcpy(to, from, size_t(b.width) * bpp);
        }
    }

    void screenShot(const ScreenShotRequest& shot) {
        auto* f = frontend();
        if (!f || !f->init.callback) {
            return;
        }
        // The back buffer copy is RGBA; the callback takes BGRA.
        std::vector<uint8_t> bgra(m_backBuffer);
        // Swaps red and blue in the copy, leaving m_backBuffer as it was. The image shows clear
        // colours alone, because draws are recorded but never rasterised.
        for (size_t i = 0; i + 3 < bgra.size(); i += 4)
            std::swap(bgra[i], bgra[i + 2]);
        f->init.callback->screenShot(shot.filePath.c_str(), m_width, m_height, m_width * 4u,
                                     bgra.data(), uint32_t(bgra.size()), false);
    }

    recording::RecordedDraw record(const Frame& frame, const Draw& d) const {
        auto* f = frontend();
        recording::RecordedDraw r;
        r.view = d.view;
        r.programHandle = d.program;
        if (f && f->programs.isAlive(d.program)) {
            const auto& p = f->programs[d.program];
            // The names are copied as text, so the record stays readable after the program is
            // gone. A shader that is no longer alive leaves its side of the slash empty.
            r.program = (f->shaders.isAlive(p.vs) ? f->shaders[p.vs].name : std::string()) + "/" +
                        (f->shaders.isAlive(p.fs) ? f->shaders[p.fs].name : std::string());
        }
        r.state = d.state;
        r.frontStencil = d.frontStencil;
        r.backStencil = d.backStencil;
        r.scissor = d.scissor;
        r.model = d.model;
        if (d.numStreams > 0) {
            r.numVertices = d.streams[0].numVertices;
            r.startVertex = d.streams[0].startVertex;
            r.vertexKind = d.streams[0].kind;
        } else if (d.numVertices != UINT32_MAX) {
            r.numVertices = d.numVertices;
        }
        r.numIndices = d.index.numIndices;
        r.firstIndex = d.index.firstIndex;
        for (uint32_t i = d.uniformBegin; i < d.uniformEnd; ++i) {
            const UniformRef& u = frame.uniforms[i];
            if (f && f->uniforms.isAlive(u.handle)) {
                const auto& rec = f->uniforms[u.handle];
                // The offset counts floats, and the length comes from the uniform's current
                // record. Values are keyed by name, so if a draw refers to the same uniform twice,
                // the later value wins.
                auto begin = frame.uniformData.begin() + u.offset;
                r.uniforms[rec.name] = std::vector<float>(begin, begin + rec.value.size());
            }
        }
        for (uint8_t s = 0; s < kMaxTextureStages; ++s) {
            if (d.textures[s].texture != kInvalidHandle) {
                r.textures[s] = d.textures[s].texture;
            }
        }
        return r;
    }

    uint16_t m_width = 0, m_height = 0;
    std::vector<uint8_t> m_backBuffer;
    std::unordered_map<uint16_t, ShadowTexture> m_textures;
    std::unordered_map<uint16_t, std::vector<Attachment>> m_frameBuffers;
    std::vector<PendingRead> m_reads;
};

// Does not own the object; the unique_ptr returned by createRecordingBackend() does.
RecordingBackend* s_recording = nullptr;

}  // namespace

std::unique_ptr<Backend> createRecordingBackend() {
    auto backend = std::make_unique<RecordingBackend>();
    s_recording = backend.get();
    return backend;
}

}  // namespace gfx::detail

namespace gfx::recording {

std::vector<uint8_t> textureBytes(TextureHandle handle) {
    auto* f = detail::frontend();
    // The test uses the requested type from init, because the capabilities of this back end report
    // OpenGLES. It keeps s_recording from being used while another back end is active.
    if (!f || !detail::s_recording || f->init.type != RendererType::Noop) {
        return {};
    }
    return detail::s_recording->bytesOf(handle.idx);
}

}  // namespace gfx::recording
