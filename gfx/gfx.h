#pragma once

// gfx: the engine's rendering layer. A small retained, view-based API: the engine
// records draws into numbered views during a frame and frame() replays them in
// ascending view id on the back end (OpenGL ES 3 headless or in a window, or a
// recording back end for tests). Resources are referred to by 16-bit handles.
// Single-threaded: every call comes from the thread that called init().

#include <cstdarg>
#include <cstdint>
#include <string>

#include "gfx/Defines.h"

namespace gfx {

inline constexpr uint16_t kInvalidHandle = UINT16_MAX;

#define GFX_HANDLE(name)                                  \
    struct name {                                         \
        uint16_t idx = ::gfx::kInvalidHandle;             \
        friend bool operator==(name a, name b) = default; \
    };                                                    \
    inline constexpr bool isValid(name h) {               \
        return h.idx != ::gfx::kInvalidHandle;            \
    }

GFX_HANDLE(VertexBufferHandle)
GFX_HANDLE(IndexBufferHandle)
GFX_HANDLE(DynamicVertexBufferHandle)
GFX_HANDLE(DynamicIndexBufferHandle)
GFX_HANDLE(VertexLayoutHandle)
GFX_HANDLE(TextureHandle)
GFX_HANDLE(FrameBufferHandle)
GFX_HANDLE(ShaderHandle)
GFX_HANDLE(ProgramHandle)
GFX_HANDLE(UniformHandle)

#undef GFX_HANDLE

using ViewId = uint16_t;
inline constexpr int kMaxViews = 256;
inline constexpr int kMaxTextureStages = 16;
inline constexpr int kMaxVertexStreams = 4;
inline constexpr int kMaxFrameBufferAttachments = 8;

struct RendererType {
    enum Enum { Noop, Metal, OpenGLES, OpenGL, Vulkan, Count };
};

struct TextureFormat {
    enum Enum { Unknown, R8, R16, RG8, RGBA4, RGBA8, BGRA8, D16, D24, D24S8, D32, RGBA32F, Count };
};

struct UniformType {
    enum Enum { Sampler, Vec4, Mat3, Mat4, Count };
};

struct ViewMode {
    /// Default keeps submission order too; Sequential says so explicitly.
    enum Enum { Default, Sequential, DepthAscending, DepthDescending, Count };
};

struct Attrib {
    enum Enum {
        Position,
        Normal,
        Tangent,
        Bitangent,
        Color0,
        Color1,
        Color2,
        Color3,
        Indices,
        Weight,
        TexCoord0,
        TexCoord1,
        TexCoord2,
        TexCoord3,
        TexCoord4,
        TexCoord5,
        TexCoord6,
        TexCoord7,
        Count
    };
};

struct AttribType {
    enum Enum { Uint8, Int16, Half, Float, Count };
};

/// A view rectangle as a fraction of the back buffer.
struct BackbufferRatio {
    enum Enum { Equal, Half, Quarter, Eighth, Sixteenth, Double, Count };
};

struct Fatal {
    enum Enum { DebugCheck, InvalidShader, UnableToInitialize, UnableToCreateTexture, DeviceLost };
};

/// A block of bytes handed to the layer. Created by alloc/copy/makeRef and
/// consumed by the call it is passed to (the layer frees it then).
struct Memory {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};
using ReleaseFn = void (*)(void* ptr, void* userData);

const Memory* alloc(uint32_t size);
const Memory* copy(const void* data, uint32_t size);
/// Wraps caller-owned bytes without copying; releaseFn (if any) runs when consumed.
const Memory* makeRef(const void* data, uint32_t size, ReleaseFn releaseFn = nullptr,
                      void* userData = nullptr);

/// Describes the bytes of one vertex.
class VertexLayout {
public:
    VertexLayout() { begin(); }
    VertexLayout& begin(RendererType::Enum renderer = RendererType::Noop);
    VertexLayout& add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type,
                      bool normalized = false, bool asInt = false);
    VertexLayout& skip(uint8_t bytes);
    void end();

    bool has(Attrib::Enum attrib) const { return m_attributes[attrib] != kUnused; }
    /// Byte offset of the attribute; a repeated attribute reports its last declaration.
    uint16_t getOffset(Attrib::Enum attrib) const { return m_offset[attrib]; }
    uint16_t getStride() const { return m_stride; }
    uint32_t getSize(uint32_t num) const { return num * m_stride; }
    void decode(Attrib::Enum attrib, uint8_t& num, AttribType::Enum& type, bool& normalized,
                bool& asInt) const;
    uint32_t hash() const { return m_hash; }

private:
    static constexpr uint16_t kUnused = UINT16_MAX;
    uint32_t m_hash = 0;
    uint16_t m_stride = 0;
    uint16_t m_offset[Attrib::Count] = {};
    uint16_t m_attributes[Attrib::Count] = {};
};

/// Per-frame vertex memory, valid until the next frame(). size 0 means not supplied.
struct TransientVertexBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startVertex = 0;
    uint16_t stride = 0;
    uint16_t handle = kInvalidHandle;
    VertexLayoutHandle layoutHandle;
};

struct TransientIndexBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t startIndex = 0;
    uint16_t handle = kInvalidHandle;
    bool isIndex16 = true;
};

struct Access {
    enum Enum { Read, Write, ReadWrite, Count };
};

inline constexpr uint8_t RESOLVE_NONE = 0x00;
inline constexpr uint8_t RESOLVE_AUTO_GEN_MIPS = 0x01;

/// One frame-buffer attachment: a texture, its layer range and mip.
struct Attachment {
    Access::Enum access = Access::Write;
    TextureHandle handle;
    uint16_t mip = 0;
    uint16_t layer = 0;
    uint16_t numLayers = 1;
    uint8_t resolve = RESOLVE_AUTO_GEN_MIPS;
    void init(TextureHandle h, Access::Enum access_ = Access::Write, uint16_t layer_ = 0,
              uint16_t numLayers_ = 1, uint16_t mip_ = 0,
              uint8_t resolve_ = RESOLVE_AUTO_GEN_MIPS) {
        access = access_;
        handle = h;
        layer = layer_;
        numLayers = numLayers_;
        mip = mip_;
        resolve = resolve_;
    }
};

struct TextureInfo {
    TextureFormat::Enum format = TextureFormat::Unknown;
    uint32_t storageSize = 0;
    uint16_t width = 0, height = 0, depth = 0, numLayers = 0;
    uint8_t numMips = 0, bitsPerPixel = 0;
    bool cubeMap = false;
};

struct Caps {
    RendererType::Enum rendererType = RendererType::Noop;
    uint64_t supported = 0;
    uint16_t vendorId = 0, deviceId = 0;
    /// True: clip-space depth runs -1..1 (GL convention).
    bool homogeneousDepth = true;
    /// True: texture row 0 is the bottom (GL convention).
    bool originBottomLeft = true;
    struct Limits {
        uint32_t maxDrawCalls = 0, maxBlits = 0, maxTextureSize = 0, maxTextureLayers = 0,
                 maxViews = kMaxViews, maxFrameBuffers = 0, maxFBAttachments = 0, maxPrograms = 0,
                 maxShaders = 0, maxTextures = 0, maxTextureSamplers = 0, maxVertexLayouts = 0,
                 maxVertexStreams = kMaxVertexStreams, maxIndexBuffers = 0, maxVertexBuffers = 0,
                 maxDynamicIndexBuffers = 0, maxDynamicVertexBuffers = 0, maxUniforms = 0,
                 transientVbSize = 0, transientIbSize = 0;
    } limits;
    uint16_t formats[TextureFormat::Count] = {};
};

/// Per-frame numbers of the last frame; times in ticks of the given frequency.
struct Stats {
    int64_t cpuTimeFrame = 0, cpuTimeBegin = 0, cpuTimeEnd = 0, cpuTimerFreq = 1;
    int64_t gpuTimeBegin = 0, gpuTimeEnd = 0, gpuTimerFreq = 1;
    uint32_t numDraw = 0, numBlit = 0, numSkipped = 0, numViews = 0;
    uint32_t numPrograms = 0, numShaders = 0, numTextures = 0, numFrameBuffers = 0, numUniforms = 0,
             numVertexBuffers = 0, numIndexBuffers = 0, numDynamicVertexBuffers = 0,
             numDynamicIndexBuffers = 0;
    uint32_t transientVbUsed = 0, transientIbUsed = 0;
    uint16_t width = 0, height = 0;
};

/// The host's hooks: fatal errors, traces and finished screenshots.
class CallbackI {
public:
    virtual ~CallbackI() = default;
    virtual void fatal(const char* filePath, uint16_t line, Fatal::Enum code, const char* str) = 0;
    virtual void traceVargs(const char* filePath, uint16_t line, const char* format,
                            va_list argList) = 0;
    virtual void profilerBegin(const char* name, uint32_t abgr, const char* filePath,
                               uint16_t line) = 0;
    virtual void profilerBeginLiteral(const char* name, uint32_t abgr, const char* filePath,
                                      uint16_t line) = 0;
    virtual void profilerEnd() = 0;
    virtual uint32_t cacheReadSize(uint64_t id) = 0;
    virtual bool cacheRead(uint64_t id, void* data, uint32_t size) = 0;
    virtual void cacheWrite(uint64_t id, const void* data, uint32_t size) = 0;
    /// Pixels are BGRA8, rows of `pitch` bytes; yflip true means bottom row first.
    virtual void screenShot(const char* filePath, uint32_t width, uint32_t height, uint32_t pitch,
                            const void* data, uint32_t size, bool yflip) = 0;
    virtual void captureBegin(uint32_t width, uint32_t height, uint32_t pitch,
                              TextureFormat::Enum format, bool yflip) = 0;
    virtual void captureEnd() = 0;
    virtual void captureFrame(const void* data, uint32_t size) = 0;
};

/// Where to draw. nwh = an SDL_Window* for the window back end; null for headless.
struct PlatformData {
    void* ndt = nullptr;
    void* nwh = nullptr;
    void* context = nullptr;
};

struct Resolution {
    TextureFormat::Enum format = TextureFormat::RGBA8;
    uint32_t width = 1280, height = 720;
    uint32_t reset = RESET_NONE;
};

struct Init {
    /// Count = choose (OpenGLES); Noop = the recording back end.
    RendererType::Enum type = RendererType::Count;
    uint16_t vendorId = 0, deviceId = 0;
    bool debug = false, profile = false;
    PlatformData platformData;
    Resolution resolution;
    struct Limits {
        uint32_t transientVbSize = 6u << 20;
        uint32_t transientIbSize = 2u << 20;
    } limits;
    CallbackI* callback = nullptr;
};

struct RenderFrame {
    enum Enum { NoContext, Render, Timeout, Exiting, Count };
};

// ---- lifetime -----------------------------------------------------------------------
/// Rendering happens on the calling thread inside frame(); this exists for hosts that
/// call it before init() to ask for single-threaded rendering, and does nothing.
RenderFrame::Enum renderFrame(int32_t msecs = -1);
bool init(const Init& init = {});
void shutdown();
bool isInitialized();
void reset(uint32_t width, uint32_t height, uint32_t flags = RESET_NONE,
           TextureFormat::Enum format = TextureFormat::Count);
/// Replays the recorded views and returns the number of the frame just finished (1, 2, ...).
uint32_t frame(bool capture = false);
/// The number the last frame() returned (0 before the first); a read-back whose
/// frame number is not above it has arrived.
uint32_t lastFrameNumber();
void setDebug(uint32_t debug);

RendererType::Enum getRendererType();
const char* getRendererName(RendererType::Enum type);
/// The device's own name (e.g. "llvmpipe (...)"); "recording" for the recording back end.
const char* getGpuName();
const Caps* getCaps();
const Stats* getStats();
/// Printable format name ("R16", "BGRA8", ...).
const char* getName(TextureFormat::Enum format);
/// Whether a texture of this shape, format and flags can be created.
bool isTextureValid(uint16_t depth, bool cubeMap, uint16_t numLayers, TextureFormat::Enum format,
                    uint64_t flags);

// ---- buffers ------------------------------------------------------------------------------
VertexLayoutHandle createVertexLayout(const VertexLayout& layout);
void destroy(VertexLayoutHandle handle);

VertexBufferHandle createVertexBuffer(const Memory* mem, const VertexLayout& layout,
                                      uint16_t flags = BUFFER_NONE);
IndexBufferHandle createIndexBuffer(const Memory* mem, uint16_t flags = BUFFER_NONE);
void setName(VertexBufferHandle handle, const char* name);
void destroy(VertexBufferHandle handle);
void destroy(IndexBufferHandle handle);

DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout& layout,
                                                    uint16_t flags = BUFFER_NONE);
DynamicVertexBufferHandle createDynamicVertexBuffer(const Memory* mem, const VertexLayout& layout,
                                                    uint16_t flags = BUFFER_NONE);
/// Replaces vertices from startVertex on; the buffer grows when the data runs past its end.
void update(DynamicVertexBufferHandle handle, uint32_t startVertex, const Memory* mem);
void destroy(DynamicVertexBufferHandle handle);
DynamicIndexBufferHandle createDynamicIndexBuffer(uint32_t num, uint16_t flags = BUFFER_NONE);
DynamicIndexBufferHandle createDynamicIndexBuffer(const Memory* mem, uint16_t flags = BUFFER_NONE);
void update(DynamicIndexBufferHandle handle, uint32_t startIndex, const Memory* mem);
void destroy(DynamicIndexBufferHandle handle);

/// How many of `num` vertices the rest of this frame's transient budget can supply.
uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout);
uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32 = false);
/// Leaves tvb empty (size 0) when the budget cannot supply num vertices; a draw
/// using an empty transient buffer is skipped.
void allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num,
                                const VertexLayout& layout);
void allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num, bool index32 = false);
/// Whether this frame's budget can still hold both (all or nothing).
bool checkAvailTransientBuffers(uint32_t numVertices, const VertexLayout& layout,
                                uint32_t numIndices, bool index32 = false);
bool allocTransientBuffers(TransientVertexBuffer* tvb, const VertexLayout& layout,
                           uint32_t numVertices, TransientIndexBuffer* tib, uint32_t numIndices,
                           bool index32 = false);

// ---- shaders, programs, uniforms ---------------------------------------------------------
struct ShaderStage {
    enum Enum { Vertex, Fragment };
};

/// An entry of a shader table generated at build time from the GLSL ES sources.
/// A table ends with an entry whose name is null.
struct EmbeddedShader {
    const char* name;
    ShaderStage::Enum stage;
    const char* source;
};

/// Looks `name` up in the table; logs and returns an invalid handle when absent.
ShaderHandle createEmbeddedShader(const EmbeddedShader* table, RendererType::Enum type,
                                  const char* name);
/// GLSL ES 3.00 source; the stage is the vertex stage when the source writes gl_Position.
ShaderHandle createShader(const Memory* mem);
ShaderHandle createShader(const Memory* mem, ShaderStage::Enum stage);
void setName(ShaderHandle handle, const char* name);
void destroy(ShaderHandle handle);
/// Links two shaders; an invalid shader or a failed link gives an invalid program,
/// and submitting an invalid program draws nothing.
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders = false);
void destroy(ProgramHandle handle);

/// Uniforms are global and keep their value until changed; unset ones read zero.
/// Creating a name twice returns the same handle.
UniformHandle createUniform(const char* name, UniformType::Enum type, uint16_t num = 1);
void destroy(UniformHandle handle);
void setUniform(UniformHandle handle, const void* value, uint16_t num = 1);

// ---- textures and frame buffers ------------------------------------------------------------
/// 2-D texture, or a 2-D array when numLayers > 1. mem may be null (contents undefined)
/// and is consumed at once, so makeRef memory may be released after the call.
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers,
                              TextureFormat::Enum format, uint64_t flags = TEXTURE_NONE,
                              const Memory* mem = nullptr);
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y,
                     uint16_t width, uint16_t height, const Memory* mem,
                     uint16_t pitch = UINT16_MAX);
/// Makes the handle sample a texture created outside the layer (a GL texture name);
/// the layer does not own it. Returns the native name.
uintptr_t overrideInternal(TextureHandle handle, uintptr_t ptr);
/// Replaces the handle's texture by a new one of this shape; returns its native name.
uintptr_t overrideInternal(TextureHandle handle, uint16_t width, uint16_t height, uint8_t numMips,
                           TextureFormat::Enum format, uint64_t flags = TEXTURE_NONE);
void setName(TextureHandle handle, const char* name);
void destroy(TextureHandle handle);
TextureInfo getTextureInfo(TextureHandle handle);

FrameBufferHandle createFrameBuffer(uint16_t width, uint16_t height, TextureFormat::Enum format,
                                    uint64_t textureFlags = SAMPLER_U_CLAMP | SAMPLER_V_CLAMP);
/// The frame buffer keeps each texture alive while it exists; with destroyTextures it
/// also takes over the caller's reference, so a shared texture lives until its last user.
FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* handles,
                                    bool destroyTextures = false);
FrameBufferHandle createFrameBuffer(uint8_t num, const Attachment* attachments,
                                    bool destroyTextures = false);
void setName(FrameBufferHandle handle, const char* name);
TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment = 0);
void destroy(FrameBufferHandle handle);

// ---- views ---------------------------------------------------------------------------------
void setViewName(ViewId id, const char* name);
void setViewRect(ViewId id, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
/// The rectangle follows the back buffer size given to init()/reset() at this call.
void setViewRect(ViewId id, uint16_t x, uint16_t y, BackbufferRatio::Enum ratio);
void setViewScissor(ViewId id, uint16_t x = 0, uint16_t y = 0, uint16_t width = 0,
                    uint16_t height = 0);
/// rgba is 0xRRGGBBAA.
void setViewClear(ViewId id, uint16_t flags, uint32_t rgba = 0x000000ff, float depth = 1.0f,
                  uint8_t stencil = 0);
void setViewMode(ViewId id, ViewMode::Enum mode = ViewMode::Default);
/// Invalid handle = the back buffer.
void setViewFrameBuffer(ViewId id, FrameBufferHandle handle);
/// Column-major 4x4 matrices (translation in elements 12..14); null keeps identity.
void setViewTransform(ViewId id, const void* view, const void* proj);
void resetView(ViewId id);
/// Replays the views at positions id .. id + num - 1 in the order given (order[0] first);
/// a null order gives those positions their own views again.
void setViewOrder(ViewId id = 0, uint16_t num = UINT16_MAX, const ViewId* order = nullptr);
/// Marks the view used this frame so that it is cleared even with no draw.
void touch(ViewId id);

// ---- per-draw state, submission ------------------------------------------------------------
void setState(uint64_t state, uint32_t rgba = 0);
void setStencil(uint32_t fstencil, uint32_t bstencil = STENCIL_NONE);
void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
/// Model matrix (column-major) of the next draw.
uint32_t setTransform(const void* mtx, uint16_t num = 1);
void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex = 0,
                     uint32_t numVertices = UINT32_MAX);
void setVertexBuffer(uint8_t stream, DynamicVertexBufferHandle handle, uint32_t startVertex = 0,
                     uint32_t numVertices = UINT32_MAX);
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb, uint32_t startVertex = 0,
                     uint32_t numVertices = UINT32_MAX);
void setVertexCount(uint32_t numVertices);
void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex = 0,
                    uint32_t numIndices = UINT32_MAX);
void setIndexBuffer(DynamicIndexBufferHandle handle, uint32_t firstIndex = 0,
                    uint32_t numIndices = UINT32_MAX);
void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex = 0,
                    uint32_t numIndices = UINT32_MAX);
void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle,
                uint32_t flags = SAMPLER_USE_TEXTURE_FLAGS);
/// Records the pending draw into view `id`. An invalid program only touches the view.
void submit(ViewId id, ProgramHandle program, uint32_t depth = 0, uint8_t flags = DISCARD_ALL);
void discard(uint8_t flags = DISCARD_ALL);

// ---- copies and read-back ------------------------------------------------------------------
/// Copies a region of src into dst when view `id` runs (before its draws).
void blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src,
          uint16_t srcX = 0, uint16_t srcY = 0, uint16_t width = UINT16_MAX,
          uint16_t height = UINT16_MAX);
void blit(ViewId id, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t dstZ,
          TextureHandle src, uint8_t srcMip = 0, uint16_t srcX = 0, uint16_t srcY = 0,
          uint16_t srcZ = 0, uint16_t width = UINT16_MAX, uint16_t height = UINT16_MAX,
          uint16_t depth = UINT16_MAX);
/// Copies a READ_BACK texture into data (width x height x bytes per pixel of its format,
/// rows in texture order: with caps->originBottomLeft the first row is the bottom of the
/// rendered image) and returns the number of the frame whose frame() call fills data:
/// always a later frame than the one being recorded. data must stay alive until then.
/// The texture may be destroyed right after this call. Returns 0 when it cannot read.
uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip = 0);
/// Reads the back buffer (invalid handle) or a frame buffer at the end of this frame and
/// hands the pixels to CallbackI::screenShot.
void requestScreenShot(FrameBufferHandle handle, const char* filePath);

// ---- encoder ---------------------------------------------------------------------------------
/// Submission interface for code written against an encoder; on this single-threaded
/// layer it forwards to the free functions above.
class Encoder {
public:
    void setState(uint64_t state, uint32_t rgba = 0) { gfx::setState(state, rgba); }
    void setStencil(uint32_t f, uint32_t b = STENCIL_NONE) { gfx::setStencil(f, b); }
    void setScissor(uint16_t x, uint16_t y, uint16_t w, uint16_t h) { gfx::setScissor(x, y, w, h); }
    uint32_t setTransform(const void* mtx, uint16_t num = 1) { return gfx::setTransform(mtx, num); }
    void setUniform(UniformHandle h, const void* v, uint16_t num = 1) {
        gfx::setUniform(h, v, num);
    }
    void setVertexBuffer(uint8_t s, VertexBufferHandle h, uint32_t start = 0,
                         uint32_t num = UINT32_MAX) {
        gfx::setVertexBuffer(s, h, start, num);
    }
    void setVertexBuffer(uint8_t s, DynamicVertexBufferHandle h, uint32_t start = 0,
                         uint32_t num = UINT32_MAX) {
        gfx::setVertexBuffer(s, h, start, num);
    }
    void setVertexBuffer(uint8_t s, const TransientVertexBuffer* t, uint32_t start = 0,
                         uint32_t num = UINT32_MAX) {
        gfx::setVertexBuffer(s, t, start, num);
    }
    void setIndexBuffer(IndexBufferHandle h, uint32_t first = 0, uint32_t num = UINT32_MAX) {
        gfx::setIndexBuffer(h, first, num);
    }
    void setIndexBuffer(DynamicIndexBufferHandle h, uint32_t first = 0, uint32_t num = UINT32_MAX) {
        gfx::setIndexBuffer(h, first, num);
    }
    void setIndexBuffer(const TransientIndexBuffer* t, uint32_t first = 0,
                        uint32_t num = UINT32_MAX) {
        gfx::setIndexBuffer(t, first, num);
    }
    void setTexture(uint8_t stage, UniformHandle s, TextureHandle h,
                    uint32_t flags = SAMPLER_USE_TEXTURE_FLAGS) {
        gfx::setTexture(stage, s, h, flags);
    }
    void touch(ViewId id) { gfx::touch(id); }
    void submit(ViewId id, ProgramHandle p, uint32_t depth = 0, uint8_t flags = DISCARD_ALL) {
        gfx::submit(id, p, depth, flags);
    }
    void discard(uint8_t flags = DISCARD_ALL) { gfx::discard(flags); }
};
Encoder* begin(bool forThread = false);
void end(Encoder* encoder);

}  // namespace gfx
