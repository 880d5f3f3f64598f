// Per-draw state, submission, transient memory, copies and read-back.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

#include "gfx/Frontend.h"
#include "gfx/gfx.h"

namespace gfx {

namespace {

// Callers must check the result. Without a front end the setters do nothing, the budget queries
// return 0 and the transient allocators hand back an empty buffer.
detail::Frontend* live() {
    return detail::frontend();
}

// The id indexes the frame's `used` array in submit, so it has to be checked before that access.
bool validView(ViewId id) {
    if (id < kMaxViews) {
        return true;
    }
    spdlog::warn("gfx: view {} out of range", id);
    return false;
}

}  // namespace

// ---- per-draw state ---------------------------------------------------------------------------

void setState(uint64_t state, uint32_t rgba) {
    if (auto* f = live()) {
        // Setters only write to `pending`, so their order among themselves is free. The values
        // stay until a discard with DISCARD_STATE, which submit may trigger through its flags.
        f->pending.state = state;
        f->pending.blendFactor = rgba;
    }
}

void setStencil(uint32_t fstencil, uint32_t bstencil) {
    if (auto* f = live()) {
        f->pending.frontStencil = fstencil;
        // A zero back word copies the front word, so one argument is enough for two-sided stencil.
        // The back face therefore cannot be given a zero word while the front has a test.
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
        // The 16 floats are copied, so the caller may reuse its matrix at once. A null pointer
        // keeps the matrix set before.
        std::memcpy(f->pending.model.data(), mtx, sizeof(float) * 16);
    }
    return 0;
}

namespace {
// `numStreams` is the highest stream set plus one, not a count of calls. Setting only stream 1
// gives 2 and leaves stream 0 without a handle, and submit then skips the draw.
void setStream(detail::Frontend* f, uint8_t stream, const detail::StreamRef& ref) {
    if (stream >= kMaxVertexStreams) {
        return;
    }
    f->pending.streams[stream] = ref;
    f->pending.numStreams = std::max<uint8_t>(f->pending.numStreams, stream + 1);
}

// Turns a handle and a vertex range into a reference clamped to the buffer. The size is read now,
// so a buffer that grows later needs to be set again for the new vertices to count.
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
    // Comparing with `count - start` avoids the overflow that `start + num` would have for a huge
    // `num`. With 320 bytes and a stride of 16 there are 20 vertices: start 15 and num 10 leave 5,
    // and start 20 leaves 0. A zero count keeps its valid handle, so submit still records the
    // draw.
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
        // Dynamic buffers have their own pool, so an index may be alive in both; the kind stored
        // in the reference tells them apart.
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
    // The reference is stored even when `tvb` is null or empty. That replaces any earlier buffer
    // on the stream, so submit skips the draw instead of using old vertices.
    detail::StreamRef ref;
    ref.kind = detail::BufferKind::Transient;
    if (tvb && tvb->size > 0 && tvb->handle != kInvalidHandle && tvb->stride > 0) {
        uint32_t count = tvb->size / tvb->stride;
        ref.handle = 0;
        ref.layout = tvb->layoutHandle.idx;
        // Transient vertices share one buffer, hence handle 0 and a start counted from that
        // buffer's beginning. For an allocation of 12 vertices at 30, a startVertex of 4 gives 34
        // and at most 8 vertices.
        ref.startVertex = tvb->startVertex + startVertex;
        ref.numVertices = startVertex >= count ? 0 : std::min(numVertices, count - startVertex);
    }
    setStream(f, stream, ref);
}

// A count alone is enough for submit, which allows draws that have no vertex stream. UINT32_MAX is
// reserved to mean that no count was set.
void setVertexCount(uint32_t numVertices) {
    if (auto* f = live()) {
        f->pending.numVertices = numVertices;
    }
}

namespace {
void setIndex(detail::Frontend* f, const detail::HandlePool<detail::BufferRecord>& pool,
              detail::BufferKind kind, uint16_t idx, uint32_t first, uint32_t num) {
    detail::IndexRef ref;
    // The kind is set before the handle is checked. A dead handle thus leaves an index reference
    // that submit rejects, rather than one that looks like a draw without indices.
    ref.kind = kind;
    if (pool.isAlive(idx)) {
        const auto& rec = pool[idx];
        ref.handle = idx;
        ref.index32 = (rec.flags & BUFFER_INDEX32) != 0;
        // 600 bytes hold 300 indices of 16 bits or 150 of 32 bits; the range is then clamped as
        // for vertices.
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
        // `startIndex` is counted in indices of this allocation's own width, so it can be added to
        // `firstIndex` directly.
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
        // The sampler uniform carries its stage number as a float, and submit copies it into the
        // frame with the program's other uniforms. This value belongs to the uniform, not to
        // `pending`, so discard does not undo it.
        f->uniforms[sampler.idx].value[0] = float(stage);
    }
}

// Resets the chosen groups of the pending draw to their defaults. Draws already in the frame are
// copies and uniform values live elsewhere, so neither changes.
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
        // Restores the mark by which submit recognises that no vertex count was set; 0 would pass
        // as a count.
        p.numVertices = UINT32_MAX;
    }
    if (flags & DISCARD_INDEX_BUFFER) {
        p.index = {};
    }
    if (flags & DISCARD_BINDINGS) {
        p.textures = {};
    }
}

// Freezes the pending state and the current uniform values into a draw of the frame. Once the view
// is accepted, each way out applies `flags`, so a rejected draw leaves no more state behind than a
// recorded one. With an id out of range it returns earlier and `pending` stays as it was.
void submit(ViewId id, ProgramHandle program, uint32_t depth, uint8_t flags) {
    auto* f = live();
    if (!f || !validView(id)) {
        return;
    }
    auto& fr = f->frame;
    // Set before the program check, so a submit with an invalid program still marks the view as
    // used.
    fr.used[id] = true;
    if (!f->programs.isAlive(program.idx) || f->programs[program.idx].destroyPending) {
        discard(flags);  // an invalid program only touches the view
        return;
    }
    const auto& p = f->pending;
    // A draw needs at least one stream or an explicit vertex count. After that, one stream below
    // `numStreams` without a handle, or an index reference without one, is enough to reject it.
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
    // A copy, because `pending` may be kept for the next draw and changed there.
    detail::Draw draw = p;
    draw.view = id;
    draw.depth = depth;
    draw.program = program.idx;
    draw.sequence = f->sequence++;
    auto& prog = f->programs[program.idx];
    f->resolveProgramUniforms(prog);
    // The draw owns the half-open range from uniformBegin to uniformEnd. If the frame holds 5
    // entries and 40 floats and the program uses uniforms of 4 and 16 floats, the range is 5 to 7,
    // the offsets are 40 and 44, and the data ends at 60.
    draw.uniformBegin = uint32_t(fr.uniforms.size());
    for (uint16_t u : prog.uniforms) {
        const auto& value = f->uniforms[u].value;
        // The offset is taken before the insert, while the data size still marks where this value
        // will begin. Copying the value lets later draws use another one without altering this
        // draw.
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
    // Division instead of bit masking, since a vertex stride need not be a power of two: 100
    // aligned to 24 gives 120. An alignment of 0 returns the value unchanged.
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
    // The padding counts against the budget. With 100 bytes used, a stride of 24 and a budget of
    // 1000, the offset is 120 and 880 / 24 leaves 36 vertices. The result is capped at `num` and
    // reserves nothing.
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
    // All or nothing: a request that does not fit gets no partial buffer, and `*tvb` stays in the
    // reset state. Asking for zero vertices ends the same way without a log message.
    if (!f || num == 0 || getAvailTransientVertexBuffer(num, layout) < num) {
        if (f && num) {
            spdlog::debug("gfx: transient vertex budget cannot supply {} vertices", num);
        }
        return;
    }
    uint32_t stride = layout.getStride();
    uint32_t offset = alignUp(f->transientVbUsed, stride);
    // The memory belongs to the front end; the caller writes its vertices there and must not free
    // it.
    tvb->data = f->transientVb.get() + offset;
    tvb->size = num * stride;
    // Divides without remainder because the offset was aligned to the stride, which need not hold
    // for an unaligned offset.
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
    // Set ahead of the budget check, so even a failed allocation reports the requested index
    // width.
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
    // After five 16-bit indices 10 bytes are used; a 32-bit allocation then begins at byte 12,
    // which is index 3.
    tib->startIndex = offset / size;
    tib->handle = 0;
    f->transientIbUsed = offset + tib->size;
}

bool checkAvailTransientBuffers(uint32_t numVertices, const VertexLayout& layout,
                                uint32_t numIndices, bool index32) {
    // The queries cap their answer at the requested number, so equality means that the full amount
    // is available.
    return getAvailTransientVertexBuffer(numVertices, layout) == numVertices &&
           getAvailTransientIndexBuffer(numIndices, index32) == numIndices;
}

bool allocTransientBuffers(TransientVertexBuffer* tvb, const VertexLayout& layout,
                           uint32_t numVertices, TransientIndexBuffer* tib, uint32_t numIndices,
                           bool index32) {
    // Both budgets are checked before either is used, so a failure consumes nothing and leaves
    // `*tvb` and `*tib` untouched. Callers must therefore go by the return value, not by the
    // buffers' contents.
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
    // An origin outside either texture drops the copy without a message. It also keeps the
    // subtractions below from wrapping around.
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
    // Clips to what both textures have left: a width of 65535 into a 256-wide target at x 200 from
    // a 512-wide source at x 0 becomes 56.
    b.width = std::min<uint16_t>({width, uint16_t(di.width - dstX), uint16_t(si.width - srcX)});
    b.height = std::min<uint16_t>({height, uint16_t(di.height - dstY), uint16_t(si.height - srcY)});
    f->frame.blits.push_back(b);
}

// Only queues the read and returns the number of the frame by which `data` is filled, or 0 on
// failure. The pointer is kept until then, so the memory must stay valid and large enough. With
// `lastFrame` at 10 the result is 12.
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

// The request travels with the frame being recorded; nothing is captured during the call.
void requestScreenShot(FrameBufferHandle handle, const char* filePath) {
    if (auto* f = live()) {
        f->frame.screenShots.push_back({handle, filePath ? filePath : ""});
    }
}

Encoder* begin(bool) {
    // One static object is shared by all callers, so there is nothing to free, and `end` has no
    // work to do.
    static Encoder encoder;
    return live() ? &encoder : nullptr;
}

void end(Encoder*) {}

}  // namespace gfx
