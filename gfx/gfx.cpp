// Lifetime, views, draw recording and frame replay of the layer.

#include "gfx/gfx.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "gfx/Frontend.h"

namespace gfx {
namespace detail {
namespace {
std::unique_ptr<Frontend>& state() {
    static std::unique_ptr<Frontend> s;
    return s;
}
}  // namespace

Frontend* frontend() {
    return state().get();
}

void setFrontend(std::unique_ptr<Frontend> s) {
    state() = std::move(s);
}

void Frontend::flushDestroys() {
    // Frame buffers first: they release their references on textures.
    for (FrameBufferHandle h : frameBuffersToDestroy) {
        if (!frameBuffers.isAlive(h.idx)) {
            continue;
        }
        auto attachments = frameBuffers[h.idx].attachments;
        backend->destroyFrameBuffer(h.idx);
        frameBuffers.free(h.idx);
        for (const auto& a : attachments) {
            if (textures.isAlive(a.handle.idx)) {
                textures[a.handle.idx].frameBufferRefs--;
                releaseTextureIfUnused(a.handle.idx);
            }
        }
    }
    frameBuffersToDestroy.clear();
    for (TextureHandle h : texturesToDestroy) {
        if (textures.isAlive(h.idx)) {
            backend->destroyTexture(h.idx);
            textures.free(h.idx);
        }
    }
    texturesToDestroy.clear();
    for (ProgramHandle h : programsToDestroy) {
        if (!programs.isAlive(h.idx)) {
            continue;
        }
        ProgramRecord rec = programs[h.idx];
        backend->destroyProgram(h.idx);
        programs.free(h.idx);
        for (uint16_t s : {rec.vs, rec.fs}) {
            if (shaders.isAlive(s)) {
                shaders[s].programRefs--;
                if (rec.ownsShaders) {
                    shaders[s].userRef = false;
                }
                if (!shaders[s].userRef && shaders[s].programRefs <= 0) {
                    backend->destroyShader(s);
                    shaders.free(s);
                }
            }
        }
    }
    programsToDestroy.clear();
    for (const auto& [kind, which] : buffersToDestroy) {
        auto [index, idx] = which;
        auto& pool = kind == BufferKind::Static
                         ? (index ? indexBuffers : vertexBuffers)
                         : (index ? dynamicIndexBuffers : dynamicVertexBuffers);
        if (pool.isAlive(idx)) {
            backend->destroyBuffer(kind, index, idx);
            pool.free(idx);
        }
    }
    buffersToDestroy.clear();
}

}  // namespace detail

namespace {

detail::Frontend* live() {
    return detail::frontend();
}

bool validView(ViewId id) {
    if (id < kMaxViews) {
        return true;
    }
    spdlog::warn("gfx: view {} out of range", id);
    return false;
}

int64_t nowTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

RenderFrame::Enum renderFrame(int32_t) {
    return RenderFrame::NoContext;
}

bool init(const Init& initData) {
    if (live()) {
        spdlog::warn("gfx: init called twice");
        return true;
    }
    auto f = std::make_unique<detail::Frontend>();
    f->init = initData;
    f->backend = initData.type == RendererType::Noop ? detail::createRecordingBackend()
                                                     : detail::createGlesBackend();
    if (!f->backend->init(initData, f->caps)) {
        spdlog::error("gfx: cannot initialise the {} back end",
                      initData.type == RendererType::Noop ? "recording" : "OpenGL ES");
        return false;
    }
    f->gpuName = f->backend->gpuName();
    f->caps.limits.transientVbSize = initData.limits.transientVbSize;
    f->caps.limits.transientIbSize = initData.limits.transientIbSize;
    f->caps.limits.maxViews = kMaxViews;
    f->caps.limits.maxTextures = f->textures.max();
    f->caps.limits.maxFrameBuffers = f->frameBuffers.max();
    f->caps.limits.maxPrograms = f->programs.max();
    f->caps.limits.maxShaders = f->shaders.max();
    f->caps.limits.maxUniforms = f->uniforms.max();
    f->caps.limits.maxVertexBuffers = f->vertexBuffers.max();
    f->caps.limits.maxIndexBuffers = f->indexBuffers.max();
    f->caps.limits.maxDynamicVertexBuffers = f->dynamicVertexBuffers.max();
    f->caps.limits.maxDynamicIndexBuffers = f->dynamicIndexBuffers.max();
    f->caps.limits.maxDrawCalls = UINT32_MAX;
    f->caps.limits.maxBlits = UINT32_MAX;
    f->caps.limits.maxTextureSamplers = kMaxTextureStages;
    f->transientVb = std::make_unique<uint8_t[]>(std::max(1u, initData.limits.transientVbSize));
    f->transientIb = std::make_unique<uint8_t[]>(std::max(1u, initData.limits.transientIbSize));
    f->stats.cpuTimerFreq = 1000000000;
    f->stats.gpuTimerFreq = 1000000000;
    auto width = uint16_t(std::min<uint32_t>(initData.resolution.width, UINT16_MAX));
    auto height = uint16_t(std::min<uint32_t>(initData.resolution.height, UINT16_MAX));
    f->frame.width = width;
    f->frame.height = height;
    f->backend->reset(width, height);
    spdlog::debug("gfx: initialised {} on {}", getRendererName(f->caps.rendererType), f->gpuName);
    detail::setFrontend(std::move(f));
    return true;
}

void shutdown() {
    auto* f = live();
    if (!f) {
        return;
    }
    f->backend->shutdown();
    detail::setFrontend(nullptr);
}

bool isInitialized() {
    return live() != nullptr;
}

void reset(uint32_t width, uint32_t height, uint32_t, TextureFormat::Enum) {
    if (auto* f = live()) {
        f->frame.width = uint16_t(std::min<uint32_t>(width, UINT16_MAX));
        f->frame.height = uint16_t(std::min<uint32_t>(height, UINT16_MAX));
        f->backend->reset(f->frame.width, f->frame.height);
    }
}

void setDebug(uint32_t) {}

uint32_t frame(bool) {
    auto* f = live();
    if (!f) {
        return 0;
    }
    auto& fr = f->frame;
    fr.number = f->lastFrame + 1;
    fr.views = f->views;
    fr.order.resize(fr.draws.size());
    for (uint32_t i = 0; i < fr.order.size(); ++i)
        fr.order[i] = i;
    std::stable_sort(fr.order.begin(), fr.order.end(), [&](uint32_t a, uint32_t b) {
        const auto& da = fr.draws[a];
        const auto& db = fr.draws[b];
        if (da.view != db.view) {
            return da.view < db.view;
        }
        switch (fr.views[da.view].mode) {
            case ViewMode::DepthAscending:
                return da.depth < db.depth;
            case ViewMode::DepthDescending:
                return da.depth > db.depth;
            default:
                return da.sequence < db.sequence;
        }
    });
    fr.transientVb = f->transientVb.get();
    fr.transientVbUsed = f->transientVbUsed;
    fr.transientIb = f->transientIb.get();
    fr.transientIbUsed = f->transientIbUsed;

    Stats& stats = f->stats;
    stats.cpuTimeBegin = nowTicks();
    f->backend->execute(fr, f->layouts, stats);
    stats.cpuTimeEnd = nowTicks();
    stats.cpuTimeFrame = stats.cpuTimeEnd - stats.cpuTimeBegin;
    stats.numDraw = uint32_t(fr.draws.size());
    stats.numBlit = uint32_t(fr.blits.size());
    stats.numSkipped = fr.numSkipped;
    stats.numViews = uint32_t(std::count(fr.used.begin(), fr.used.end(), true));
    stats.numPrograms = f->programs.count();
    stats.numShaders = f->shaders.count();
    stats.numTextures = f->textures.count();
    stats.numFrameBuffers = f->frameBuffers.count();
    stats.numUniforms = f->uniforms.count();
    stats.numVertexBuffers = f->vertexBuffers.count();
    stats.numIndexBuffers = f->indexBuffers.count();
    stats.numDynamicVertexBuffers = f->dynamicVertexBuffers.count();
    stats.numDynamicIndexBuffers = f->dynamicIndexBuffers.count();
    stats.transientVbUsed = f->transientVbUsed;
    stats.transientIbUsed = f->transientIbUsed;
    stats.width = fr.width;
    stats.height = fr.height;

    f->flushDestroys();
    fr.draws.clear();
    fr.order.clear();
    fr.blits.clear();
    fr.reads.clear();
    fr.screenShots.clear();
    fr.uniforms.clear();
    fr.uniformData.clear();
    fr.used.fill(false);
    fr.numSkipped = 0;
    f->transientVbUsed = 0;
    f->transientIbUsed = 0;
    f->sequence = 0;
    f->lastFrame = fr.number;
    return f->lastFrame;
}

RendererType::Enum getRendererType() {
    auto* f = live();
    return f ? f->caps.rendererType : RendererType::Noop;
}

const char* getRendererName(RendererType::Enum type) {
    switch (type) {
        case RendererType::Noop:
            return "Noop";
        case RendererType::Metal:
            return "Metal";
        case RendererType::OpenGLES:
            return "OpenGL ES";
        case RendererType::OpenGL:
            return "OpenGL";
        case RendererType::Vulkan:
            return "Vulkan";
        default:
            return "Unknown";
    }
}

const char* getGpuName() {
    auto* f = live();
    return f ? f->gpuName.c_str() : "";
}

const Caps* getCaps() {
    static const Caps none{};
    auto* f = live();
    return f ? &f->caps : &none;
}

const Stats* getStats() {
    static const Stats none{};
    auto* f = live();
    return f ? &f->stats : &none;
}

// ---- views ----------------------------------------------------------------------------------

void setViewName(ViewId id, const char* name) {
    if (auto* f = live(); f && validView(id) && name) {
        f->views[id].name = name;
    }
}

void setViewRect(ViewId id, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    if (auto* f = live(); f && validView(id)) {
        f->views[id].rect = {x, y, width, height};
    }
}

void setViewRect(ViewId id, uint16_t x, uint16_t y, BackbufferRatio::Enum ratio) {
    auto* f = live();
    if (!f) {
        return;
    }
    auto scale = [ratio](uint16_t size) {
        switch (ratio) {
            case BackbufferRatio::Half:
                return size / 2;
            case BackbufferRatio::Quarter:
                return size / 4;
            case BackbufferRatio::Eighth:
                return size / 8;
            case BackbufferRatio::Sixteenth:
                return size / 16;
            case BackbufferRatio::Double:
                return std::min(size * 2, int(UINT16_MAX));
            default:
                return int(size);
        }
    };
    setViewRect(id, x, y, uint16_t(std::max(1, scale(f->frame.width))),
                uint16_t(std::max(1, scale(f->frame.height))));
}

void setViewScissor(ViewId id, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    if (auto* f = live(); f && validView(id)) {
        f->views[id].scissor = {x, y, width, height};
    }
}

void setViewClear(ViewId id, uint16_t flags, uint32_t rgba, float depth, uint8_t stencil) {
    if (auto* f = live(); f && validView(id)) {
        auto& v = f->views[id];
        v.clearFlags = flags;
        v.clearRgba = rgba;
        v.clearDepth = depth;
        v.clearStencil = stencil;
    }
}

void setViewMode(ViewId id, ViewMode::Enum mode) {
    if (auto* f = live(); f && validView(id)) {
        f->views[id].mode = mode;
    }
}

void setViewFrameBuffer(ViewId id, FrameBufferHandle handle) {
    if (auto* f = live(); f && validView(id)) {
        f->views[id].frameBuffer = handle;
    }
}

void setViewTransform(ViewId id, const void* view, const void* proj) {
    if (auto* f = live(); f && validView(id)) {
        auto& v = f->views[id];
        v.view = detail::kIdentity;
        v.proj = detail::kIdentity;
        if (view) {
            std::memcpy(v.view.data(), view, sizeof(float) * 16);
        }
        if (proj) {
            std::memcpy(v.proj.data(), proj, sizeof(float) * 16);
        }
    }
}

void resetView(ViewId id) {
    if (auto* f = live(); f && validView(id)) {
        f->views[id] = detail::ViewState{};
    }
}

void touch(ViewId id) {
    if (auto* f = live(); f && validView(id)) {
        f->frame.used[id] = true;
    }
}

// ---- per-draw state ---------------------------------------------------------------------------

void setState(uint64_t state, uint32_t rgba) {
    if (auto* f = live()) {
        f->pending.state = state;
        f->pending.blendFactor = rgba;
    }
}

void setStencil(uint32_t fstencil, uint32_t bstencil) {
    if (auto* f = live()) {
        f->pending.frontStencil = fstencil;
        f->pending.backStencil = bstencil == STENCIL_NONE ? fstencil : bstencil;
    }
}

void setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    if (auto* f = live()) {
        f->pending.scissor = {x, y, width, height};
    }
}

uint32_t setTransform(const void* mtx, uint16_t) {
    if (auto* f = live(); f && mtx) {
        std::memcpy(f->pending.model.data(), mtx, sizeof(float) * 16);
    }
    return 0;
}

namespace {
void setStream(detail::Frontend* f, uint8_t stream, const detail::StreamRef& ref) {
    if (stream >= kMaxVertexStreams) {
        return;
    }
    f->pending.streams[stream] = ref;
    f->pending.numStreams = std::max<uint8_t>(f->pending.numStreams, stream + 1);
}

detail::StreamRef bufferStream(detail::Frontend* f,
                               const detail::HandlePool<detail::BufferRecord>& pool,
                               detail::BufferKind kind, uint16_t idx, uint32_t start,
                               uint32_t num) {
    detail::StreamRef ref;
    ref.kind = kind;
    if (!pool.isAlive(idx)) {
        return ref;  // invalid handle: the draw is skipped
    }
    const auto& rec = pool[idx];
    uint32_t stride = f->layouts[rec.layout].getStride();
    uint32_t count = stride ? rec.size / stride : 0;
    ref.handle = idx;
    ref.layout = rec.layout;
    ref.startVertex = start;
    ref.numVertices = start >= count ? 0 : std::min(num, count - start);
    return ref;
}
}  // namespace

void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex,
                     uint32_t numVertices) {
    if (auto* f = live()) {
        setStream(f, stream,
                  bufferStream(f, f->vertexBuffers, detail::BufferKind::Static, handle.idx,
                               startVertex, numVertices));
    }
}

void setVertexBuffer(uint8_t stream, DynamicVertexBufferHandle handle, uint32_t startVertex,
                     uint32_t numVertices) {
    if (auto* f = live()) {
        setStream(f, stream,
                  bufferStream(f, f->dynamicVertexBuffers, detail::BufferKind::Dynamic, handle.idx,
                               startVertex, numVertices));
    }
}

void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb, uint32_t startVertex,
                     uint32_t numVertices) {
    auto* f = live();
    if (!f) {
        return;
    }
    detail::StreamRef ref;
    ref.kind = detail::BufferKind::Transient;
    if (tvb && tvb->size > 0 && tvb->handle != kInvalidHandle && tvb->stride > 0) {
        uint32_t count = tvb->size / tvb->stride;
        ref.handle = 0;
        ref.layout = tvb->layoutHandle.idx;
        ref.startVertex = tvb->startVertex + startVertex;
        ref.numVertices = startVertex >= count ? 0 : std::min(numVertices, count - startVertex);
    }
    setStream(f, stream, ref);
}

void setVertexCount(uint32_t numVertices) {
    if (auto* f = live()) {
        f->pending.numVertices = numVertices;
    }
}

namespace {
void setIndex(detail::Frontend* f, const detail::HandlePool<detail::BufferRecord>& pool,
              detail::BufferKind kind, uint16_t idx, uint32_t first, uint32_t num) {
    detail::IndexRef ref;
    ref.kind = kind;
    if (pool.isAlive(idx)) {
        const auto& rec = pool[idx];
        ref.handle = idx;
        ref.index32 = (rec.flags & BUFFER_INDEX32) != 0;
        uint32_t count = rec.size / (ref.index32 ? 4 : 2);
        ref.firstIndex = first;
        ref.numIndices = first >= count ? 0 : std::min(num, count - first);
    }
    f->pending.index = ref;
}
}  // namespace

void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices) {
    if (auto* f = live()) {
        setIndex(f, f->indexBuffers, detail::BufferKind::Static, handle.idx, firstIndex,
                 numIndices);
    }
}

void setIndexBuffer(DynamicIndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices) {
    if (auto* f = live()) {
        setIndex(f, f->dynamicIndexBuffers, detail::BufferKind::Dynamic, handle.idx, firstIndex,
                 numIndices);
    }
}

void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex, uint32_t numIndices) {
    auto* f = live();
    if (!f) {
        return;
    }
    detail::IndexRef ref;
    ref.kind = detail::BufferKind::Transient;
    if (tib && tib->size > 0 && tib->handle != kInvalidHandle) {
        ref.handle = 0;
        ref.index32 = !tib->isIndex16;
        uint32_t count = tib->size / (ref.index32 ? 4 : 2);
        ref.firstIndex = tib->startIndex + firstIndex;
        ref.numIndices = firstIndex >= count ? 0 : std::min(numIndices, count - firstIndex);
    }
    f->pending.index = ref;
}

void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags) {
    auto* f = live();
    if (!f || stage >= kMaxTextureStages) {
        return;
    }
    f->pending.textures[stage] = {handle.idx, sampler.idx, flags};
    if (f->uniforms.isAlive(sampler.idx)) {
        f->uniforms[sampler.idx].value[0] = float(stage);
    }
}

void discard(uint8_t flags) {
    auto* f = live();
    if (!f) {
        return;
    }
    auto& p = f->pending;
    if (flags & DISCARD_STATE) {
        p.state = STATE_DEFAULT;
        p.blendFactor = 0;
        p.frontStencil = p.backStencil = STENCIL_NONE;
        p.scissor = {};
    }
    if (flags & DISCARD_TRANSFORM) {
        p.model = detail::kIdentity;
    }
    if (flags & DISCARD_VERTEX_STREAMS) {
        p.streams = {};
        p.numStreams = 0;
        p.numVertices = UINT32_MAX;
    }
    if (flags & DISCARD_INDEX_BUFFER) {
        p.index = {};
    }
    if (flags & DISCARD_BINDINGS) {
        p.textures = {};
    }
}

void submit(ViewId id, ProgramHandle program, uint32_t depth, uint8_t flags) {
    auto* f = live();
    if (!f || !validView(id)) {
        return;
    }
    auto& fr = f->frame;
    fr.used[id] = true;
    if (!f->programs.isAlive(program.idx) || f->programs[program.idx].destroyPending) {
        discard(flags);  // an invalid program only touches the view
        return;
    }
    const auto& p = f->pending;
    bool supplied = p.numStreams > 0 || p.numVertices != UINT32_MAX;
    for (uint8_t s = 0; s < p.numStreams; ++s) {
        supplied = supplied && p.streams[s].handle != kInvalidHandle;
    }
    if (p.index.kind != detail::BufferKind::None) {
        supplied = supplied && p.index.handle != kInvalidHandle;
    }
    if (!supplied) {
        fr.numSkipped++;
        discard(flags);
        return;
    }
    detail::Draw draw = p;
    draw.view = id;
    draw.depth = depth;
    draw.program = program.idx;
    draw.sequence = f->sequence++;
    auto& prog = f->programs[program.idx];
    f->resolveProgramUniforms(prog);
    draw.uniformBegin = uint32_t(fr.uniforms.size());
    for (uint16_t u : prog.uniforms) {
        const auto& value = f->uniforms[u].value;
        fr.uniforms.push_back({u, uint32_t(fr.uniformData.size())});
        fr.uniformData.insert(fr.uniformData.end(), value.begin(), value.end());
    }
    draw.uniformEnd = uint32_t(fr.uniforms.size());
    fr.draws.push_back(draw);
    discard(flags);
}

// ---- transient memory -------------------------------------------------------------------------

namespace {
uint32_t alignUp(uint32_t value, uint32_t align) {
    return align ? (value + align - 1) / align * align : value;
}
}  // namespace

uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout) {
    auto* f = live();
    uint32_t stride = layout.getStride();
    if (!f || stride == 0) {
        return 0;
    }
    uint32_t offset = alignUp(f->transientVbUsed, stride);
    uint32_t budget = f->init.limits.transientVbSize;
    uint32_t avail = offset >= budget ? 0 : (budget - offset) / stride;
    return std::min(avail, num);
}

uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32) {
    auto* f = live();
    if (!f) {
        return 0;
    }
    uint32_t size = index32 ? 4 : 2;
    uint32_t offset = alignUp(f->transientIbUsed, size);
    uint32_t budget = f->init.limits.transientIbSize;
    uint32_t avail = offset >= budget ? 0 : (budget - offset) / size;
    return std::min(avail, num);
}

void allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num,
                                const VertexLayout& layout) {
    auto* f = live();
    if (!tvb) {
        return;
    }
    *tvb = TransientVertexBuffer{};
    if (!f || num == 0 || getAvailTransientVertexBuffer(num, layout) < num) {
        if (f && num) {
            spdlog::debug("gfx: transient vertex budget cannot supply {} vertices", num);
        }
        return;
    }
    uint32_t stride = layout.getStride();
    uint32_t offset = alignUp(f->transientVbUsed, stride);
    tvb->data = f->transientVb.get() + offset;
    tvb->size = num * stride;
    tvb->startVertex = offset / stride;
    tvb->stride = uint16_t(stride);
    tvb->handle = 0;
    tvb->layoutHandle = {f->layoutIndex(layout)};
    f->transientVbUsed = offset + tvb->size;
}

void allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num, bool index32) {
    auto* f = live();
    if (!tib) {
        return;
    }
    *tib = TransientIndexBuffer{};
    tib->isIndex16 = !index32;
    if (!f || num == 0 || getAvailTransientIndexBuffer(num, index32) < num) {
        if (f && num) {
            spdlog::debug("gfx: transient index budget cannot supply {} indices", num);
        }
        return;
    }
    uint32_t size = index32 ? 4 : 2;
    uint32_t offset = alignUp(f->transientIbUsed, size);
    tib->data = f->transientIb.get() + offset;
    tib->size = num * size;
    tib->startIndex = offset / size;
    tib->handle = 0;
    f->transientIbUsed = offset + tib->size;
}

bool checkAvailTransientBuffers(uint32_t numVertices, const VertexLayout& layout,
                                uint32_t numIndices, bool index32) {
    return getAvailTransientVertexBuffer(numVertices, layout) == numVertices &&
           getAvailTransientIndexBuffer(numIndices, index32) == numIndices;
}

bool allocTransientBuffers(TransientVertexBuffer* tvb, const VertexLayout& layout,
                           uint32_t numVertices, TransientIndexBuffer* tib, uint32_t numIndices,
                           bool index32) {
    if (getAvailTransientVertexBuffer(numVertices, layout) < numVertices ||
        getAvailTransientIndexBuffer(numIndices, index32) < numIndices) {
        return false;
    }
    allocTransientVertexBuffer(tvb, numVertices, layout);
    allocTransientIndexBuffer(tib, numIndices, index32);
    return true;
}

// ---- copies and read-back -----------------------------------------------------------------------

void blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src,
          uint16_t srcX, uint16_t srcY, uint16_t width, uint16_t height) {
    blit(id, dst, 0, dstX, dstY, 0, src, 0, srcX, srcY, 0, width, height, 0);
}

void blit(ViewId id, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t dstZ,
          TextureHandle src, uint8_t srcMip, uint16_t srcX, uint16_t srcY, uint16_t srcZ,
          uint16_t width, uint16_t height, uint16_t) {
    auto* f = live();
    if (!f || !validView(id)) {
        return;
    }
    if (!(f->caps.supported & CAPS_TEXTURE_BLIT)) {
        spdlog::warn("gfx: texture blit not supported");
        return;
    }
    if (!f->textures.isAlive(dst.idx) || !f->textures.isAlive(src.idx)) {
        spdlog::error("gfx: blit with an invalid texture");
        return;
    }
    const auto& di = f->textures[dst.idx].desc.info;
    const auto& si = f->textures[src.idx].desc.info;
    if (dstX >= di.width || dstY >= di.height || srcX >= si.width || srcY >= si.height) {
        return;
    }
    detail::Blit b;
    b.view = id;
    b.dst = dst.idx;
    b.dstMip = dstMip;
    b.dstX = dstX;
    b.dstY = dstY;
    b.dstZ = dstZ;
    b.src = src.idx;
    b.srcMip = srcMip;
    b.srcX = srcX;
    b.srcY = srcY;
    b.srcZ = srcZ;
    b.width = std::min<uint16_t>({width, uint16_t(di.width - dstX), uint16_t(si.width - srcX)});
    b.height = std::min<uint16_t>({height, uint16_t(di.height - dstY), uint16_t(si.height - srcY)});
    f->frame.blits.push_back(b);
}

uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip) {
    auto* f = live();
    if (!f || !data || !f->textures.isAlive(handle.idx) || f->textures[handle.idx].destroyPending) {
        spdlog::error("gfx: readTexture of an invalid texture");
        return 0;
    }
    if (!(f->caps.supported & CAPS_TEXTURE_READ_BACK)) {
        spdlog::warn("gfx: texture read-back not supported");
        return 0;
    }
    detail::ReadBack r;
    r.texture = handle.idx;
    r.data = data;
    r.mip = mip;
    // The copy is taken when this frame runs and handed over at the end of the next.
    r.readyFrame = f->lastFrame + 2;
    f->frame.reads.push_back(r);
    return r.readyFrame;
}

void requestScreenShot(FrameBufferHandle handle, const char* filePath) {
    if (auto* f = live()) {
        f->frame.screenShots.push_back({handle, filePath ? filePath : ""});
    }
}

Encoder* begin(bool) {
    static Encoder encoder;
    return live() ? &encoder : nullptr;
}

void end(Encoder*) {}

}  // namespace gfx
