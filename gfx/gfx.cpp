// Lifetime, views, draw recording and frame replay of the layer.

#include "gfx/gfx.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "gfx/Frontend.h"
#include "gfx/PresentHook.h"

namespace gfx {
namespace detail {
namespace {
std::unique_ptr<Frontend>& state() {
    // Built on the first call, so it does not depend on the order in which static objects of
    // different files are constructed.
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

// Carries out the destroys queued since the last flush. frame calls it after the replay, so
// recorded draws can still use resources whose handles were destroyed while recording.
void Frontend::flushDestroys() {
    // Frame buffers first: they release their references on textures.
    for (FrameBufferHandle h : frameBuffersToDestroy) {
        if (!frameBuffers.isAlive(h.idx)) {
            continue;
        }
        // Copied because the slot is freed before the references are dropped.
        auto attachments = frameBuffers[h.idx].attachments;
        backend->destroyFrameBuffer(h.idx);
        frameBuffers.free(h.idx);
        for (const auto& a : attachments) {
            if (textures.isAlive(a.handle.idx)) {
                textures[a.handle.idx].frameBufferRefs--;
                // May add to texturesToDestroy, which is walked only after this loop, so a texture
                // released here is destroyed in the same flush.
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
        // Copied for the same reason: the shader indices are needed after the program's slot is
        // freed.
        ProgramRecord rec = programs[h.idx];
        backend->destroyProgram(h.idx);
        programs.free(h.idx);
        // A shader goes when no program uses it and the user has let go. A program that owns its
        // shaders drops the user's reference here, yet a shader shared with another program
        // survives until that one is destroyed too.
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
        // An entry queued twice finds its slot already freed and is skipped.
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

// Does no work, as the replay runs inside frame on the calling thread.
RenderFrame::Enum renderFrame(int32_t) {
    return RenderFrame::NoContext;
}

// Builds the whole state in a local object and publishes it last. If the back end fails, the
// object is dropped and the layer still counts as uninitialised, so init can be tried again. A
// call while already running returns true and ignores its argument.
bool init(const Init& initData) {
    if (live()) {
        spdlog::warn("gfx: init called twice");
        return true;
    }
    auto f = std::make_unique<detail::Frontend>();
    f->init = initData;
    // Every type other than Noop gets the OpenGL ES back end, whichever renderer was asked for.
    f->backend = initData.type == RendererType::Noop ? detail::createRecordingBackend()
                                                     : detail::createGlesBackend();
    if (!f->backend->init(initData, f->caps)) {
        spdlog::error("gfx: cannot initialise the {} back end",
                      initData.type == RendererType::Noop ? "recording" : "OpenGL ES");
        return false;
    }
    f->gpuName = f->backend->gpuName();
    for (int i = 0; i < kMaxViews; ++i)
        f->viewOrder[i] = ViewId(i);
    // Filled in after the back end's init, which is handed caps to write to, so these values have
    // the last word.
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
    // At least one byte is allocated, so the pointers refer to real storage even when a limit is
    // 0.
    f->transientVb = std::make_unique<uint8_t[]>(std::max(1u, initData.limits.transientVbSize));
    f->transientIb = std::make_unique<uint8_t[]>(std::max(1u, initData.limits.transientIbSize));
    // Ticks from nowTicks are nanoseconds, hence a frequency of 1000000000 per second.
    f->stats.cpuTimerFreq = 1000000000;
    f->stats.gpuTimerFreq = 1000000000;
    // Clamped before narrowing: a width of 70000 becomes 65535, where a bare cast would wrap to
    // 4464.
    auto width = uint16_t(std::min<uint32_t>(initData.resolution.width, UINT16_MAX));
    auto height = uint16_t(std::min<uint32_t>(initData.resolution.height, UINT16_MAX));
    f->frame.width = width;
    f->frame.height = height;
    f->backend->reset(width, height);
    spdlog::debug("gfx: initialised {} on {}", getRendererName(f->caps.rendererType), f->gpuName);
    detail::setFrontend(std::move(f));
    return true;
}

// The back end shuts down while the Frontend that owns it still exists. Afterwards live returns
// null, which turns the other calls into no-ops or default results.
void shutdown() {
    auto* f = live();
    if (!f) {
        return;
    }
    f->backend->shutdown();
    detail::setFrontend(nullptr);
}

// Kept outside the Frontend, so a hook can be set before init and outlasts shutdown.
std::function<void()>& presentHook() {
    static std::function<void()> hook;
    return hook;
}

void setPresentHook(std::function<void()> hook) { presentHook() = std::move(hook); }

bool isInitialized() {
    return live() != nullptr;
}

uint32_t lastFrameNumber() {
    const auto* f = live();
    return f ? f->lastFrame : 0;
}

// The last two parameters are ignored. View rectangles already set from a ratio are not
// recomputed, so they must be set again after a resize.
void reset(uint32_t width, uint32_t height, uint32_t, TextureFormat::Enum) {
    if (auto* f = live()) {
        f->frame.width = uint16_t(std::min<uint32_t>(width, UINT16_MAX));
        f->frame.height = uint16_t(std::min<uint32_t>(height, UINT16_MAX));
        f->backend->reset(f->frame.width, f->frame.height);
    }
}

void setDebug(uint32_t) {}

// Sorts what was recorded, replays it through the back end, gathers statistics, then flushes
// destroys and empties the recording. Returns the number of the frame just replayed, or 0 before
// init.
uint32_t frame(bool) {
    auto* f = live();
    if (!f) {
        return 0;
    }
    auto& fr = f->frame;
    fr.number = f->lastFrame + 1;
    // View state is copied once, here, so the values last set before frame apply to every draw in
    // the view, even draws recorded before the change.
    fr.views = f->views;
    // Position of each view in the replay (a view named twice takes its first
    // position; one named nowhere runs after all others, in id order), and
    // the replay order itself as a permutation of the views.
    std::array<int, kMaxViews> rank;
    rank.fill(kMaxViews);
    // Walks backwards so that the lowest position is written last and wins. With an order starting
    // 2, 0, 2, view 2 ends with rank 0 and view 0 with rank 1.
    for (int i = kMaxViews - 1; i >= 0; --i)
        rank[f->viewOrder[i]] = i;
    for (int i = 0; i < kMaxViews; ++i)
        fr.viewOrder[i] = ViewId(i);
    std::stable_sort(fr.viewOrder.begin(), fr.viewOrder.end(),
                     [&](ViewId a, ViewId b) { return rank[a] < rank[b]; });
    // Sorts indices and leaves the draws in place. Stability matters: draws of equal depth in one
    // view keep the order they were recorded in.
    fr.order.resize(fr.draws.size());
    for (uint32_t i = 0; i < fr.order.size(); ++i)
        fr.order[i] = i;
    std::stable_sort(fr.order.begin(), fr.order.end(), [&](uint32_t a, uint32_t b) {
        const auto& da = fr.draws[a];
        const auto& db = fr.draws[b];
        if (da.view != db.view) {
            // Views missing from the order all share rank kMaxViews. Comparing ids then keeps each
            // one's draws together and matches the id order of fr.viewOrder.
            return rank[da.view] != rank[db.view] ? rank[da.view] < rank[db.view]
                                                  : da.view < db.view;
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
    // These pointers are borrowed from the Frontend, and the used sizes are reset below, so the
    // data counts only for this replay.
    fr.transientVb = f->transientVb.get();
    fr.transientVbUsed = f->transientVbUsed;
    fr.transientIb = f->transientIb.get();
    fr.transientIbUsed = f->transientIbUsed;

    Stats& stats = f->stats;
    stats.cpuTimeBegin = nowTicks();
    // The CPU time covers this call alone, not the sorting before it or the flush after it.
    f->backend->execute(fr, f->layouts, stats);
    stats.cpuTimeEnd = nowTicks();
    stats.cpuTimeFrame = stats.cpuTimeEnd - stats.cpuTimeBegin;
    stats.numDraw = uint32_t(fr.draws.size());
    stats.numBlit = uint32_t(fr.blits.size());
    stats.numSkipped = fr.numSkipped;
    stats.numViews = uint32_t(std::count(fr.used.begin(), fr.used.end(), true));
    // Counted before the flush, so resources waiting to be destroyed are still included.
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

    // Must come after execute, because the draws just replayed may name the queued resources.
    f->flushDestroys();
    // Only per-frame data is cleared; view state and view order live in the Frontend and carry
    // over. Zeroing the transient counters lets the next frame write over the same memory.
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
    // Gives callers a non-null result before init. The pointer returned while running belongs to
    // the Frontend and must not be kept past shutdown.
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

// Works from the back buffer size at the time of the call, not from the view's frame buffer.
void setViewRect(ViewId id, uint16_t x, uint16_t y, BackbufferRatio::Enum ratio) {
    auto* f = live();
    if (!f) {
        return;
    }
    // Division rounds down, so 1080 / 16 gives 67. Doubling is capped: 40000 becomes 65535.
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
    // A side never falls below one pixel, so 8 / 16 gives 1 and not 0. The overload called here
    // checks the id.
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
        // The handle is stored without a check that it is alive.
        f->views[id].frameBuffer = handle;
    }
}

void setViewTransform(ViewId id, const void* view, const void* proj) {
    if (auto* f = live(); f && validView(id)) {
        auto& v = f->views[id];
        // A null matrix means identity, and does not keep the previous one. Each pointer that is
        // given must supply 16 floats, which are copied, so the caller's memory may go away
        // afterwards.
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
        // Restores the defaults of the view's own state, but not its place in the view order or
        // its used mark.
        f->views[id] = detail::ViewState{};
    }
}

// Replaces num positions of the replay order, starting at id. With id 4 and the order 6, 4, 5,
// position 4 runs view 6, position 5 view 4 and position 6 view 5. A null order puts the range
// back to id order.
void setViewOrder(ViewId id, uint16_t num, const ViewId* order) {
    auto* f = live();
    if (!f || !validView(id)) {
        return;
    }
    // Positions past the last view are cut off, so a large num cannot write beyond the array.
    const int end = std::min(kMaxViews, int(id) + int(num));
    for (int i = id; i < end; ++i) {
        const ViewId v = order ? order[i - id] : ViewId(i);
        // An id out of range is replaced by the position's own number, which keeps every entry a
        // valid index for rank in frame.
        f->viewOrder[i] = v < kMaxViews ? v : ViewId(i);
    }
}

// Marks the view as used for this frame only, so it counts in numViews even with no draw; frame
// clears the mark.
void touch(ViewId id) {
    if (auto* f = live(); f && validView(id)) {
        f->frame.used[id] = true;
    }
}

}  // namespace gfx
