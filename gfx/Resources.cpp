// Resource creation and destruction: memory blocks, buffers, shaders, programs,
// uniforms. Textures and frame buffers are in Textures.cpp.

#include <spdlog/spdlog.h>

#include <cctype>
#include <cstring>

#include "gfx/Frontend.h"

namespace gfx {
namespace {

/// A Memory block together with what frees it.
struct MemoryBlock : Memory {
    // Set by alloc() and freed with the block; empty for makeRef(), where data points at the
    // caller's memory.
    std::unique_ptr<uint8_t[]> owned;
    ReleaseFn release = nullptr;
    void* userData = nullptr;
};

const char* const kPredefined[] = {"u_viewRect", "u_viewTexel", "u_view",          "u_invView",
                                   "u_proj",     "u_invProj",   "u_viewProj",      "u_invViewProj",
                                   "u_model",    "u_modelView", "u_modelViewProj", "u_alphaRef4"};

// Number of floats in one element; createUniform() sizes the stored value with it and setUniform()
// limits its copy. Three Vec4 elements take 12 floats.
uint32_t floatsOf(UniformType::Enum type) {
    switch (type) {
        case UniformType::Sampler:
            return 1;
        case UniformType::Vec4:
            return 4;
        case UniformType::Mat3:
            return 9;
        case UniformType::Mat4:
            return 16;
        default:
            return 0;
    }
}

// Fetches the front end for calls that need it and logs when there is none. The destroy functions
// call frontend() directly instead, so destroying a handle after shutdown is silent and does
// nothing.
detail::Frontend* live(const char* what) {
    auto* f = detail::frontend();
    if (!f) {
        spdlog::error("gfx: {} called before init", what);
    }
    return f;
}

}  // namespace

// The caller gets a bare pointer that must go to exactly one consuming call, such as
// createVertexBuffer() or update(). A size of 0 still allocates one byte, so data is not null,
// while size stays 0. The bytes start as zero.
const Memory* alloc(uint32_t size) {
    auto block = std::make_unique<MemoryBlock>();
    block->owned = std::make_unique<uint8_t[]>(size ? size : 1);
    block->data = block->owned.get();
    block->size = size;
    return block.release();
}

// With null data the block keeps the zeros from alloc().
const Memory* copy(const void* data, uint32_t size) {
    const Memory* mem = alloc(size);
    if (size && data) {
        std::memcpy(mem->data, data, size);
    }
    return mem;
}

// Nothing is copied: the memory must stay valid until consume() calls releaseFn. With a null
// releaseFn there is no such signal, and the caller manages the lifetime alone.
const Memory* makeRef(const void* data, uint32_t size, ReleaseFn releaseFn, void* userData) {
    auto block = std::make_unique<MemoryBlock>();
    block->data = static_cast<uint8_t*>(const_cast<void*>(data));
    block->size = size;
    block->release = releaseFn;
    block->userData = userData;
    return block.release();
}

namespace detail {

void consume(const Memory* mem) {
    if (!mem) {
        return;
    }
    // The downcast is valid because alloc(), copy() and makeRef() all build a MemoryBlock behind
    // the Memory pointer. A Memory made any other way must not be passed in, nor the same block
    // twice.
    std::unique_ptr<MemoryBlock> block(static_cast<MemoryBlock*>(const_cast<Memory*>(mem)));
    // The release callback runs before the block itself is deleted, while data and userData can
    // still be read.
    if (block->release) {
        block->release(block->data, block->userData);
    }
}

bool isPredefinedUniform(const std::string& name) {
    for (const char* p : kPredefined) {
        if (name == p) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> parseUniformNames(const std::string& source) {
    // Tokenise without comments, then read "uniform [precision] type name".
    std::vector<std::string> tokens;
    std::string token;
    auto flush = [&] {
        if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
    };
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            flush();
            // Stops at the newline, which the outer loop's own increment then skips.
            while (i < source.size() && source[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            flush();
            i += 2;
            while (i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'))
                ++i;
            // Moves from the closing star to the slash, and the outer increment passes that. An
            // unclosed comment runs to the end of the source and ends the scan.
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            token += c;
        } else {
            flush();
            if (!std::isspace(static_cast<unsigned char>(c))) {
                // Each punctuation mark becomes its own token, so "u_x[4];" still yields the plain
                // name u_x.
                tokens.emplace_back(1, c);
            }
        }
    }
    flush();
    std::vector<std::string> names;
    // For "uniform mediump vec4 u_tint;" t moves from mediump to vec4 and u_tint is taken. One
    // name is read per declaration, so "uniform vec4 a, b;" reports a alone. Preprocessor
    // conditions are not evaluated.
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i] != "uniform") {
            continue;
        }
        size_t t = i + 1;
        if (tokens[t] == "highp" || tokens[t] == "mediump" || tokens[t] == "lowp") {
            ++t;
        }
        // Checked again because skipping the precision word may have used up the last guaranteed
        // token.
        if (t + 1 >= tokens.size() || tokens[t + 1] == "{") {
            continue;  // uniform blocks are not used
        }
        const std::string& name = tokens[t + 1];
        if (!isPredefinedUniform(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// Layouts with the same hash share one index. Buffer records store that index, so entries in
// layouts must not be moved or removed while buffers refer to them.
uint16_t Frontend::layoutIndex(const VertexLayout& layout) {
    auto it = layoutByHash.find(layout.hash());
    if (it != layoutByHash.end()) {
        return it->second;
    }
    layouts.push_back(layout);
    auto idx = uint16_t(layouts.size() - 1);
    layoutByHash.emplace(layout.hash(), idx);
    return idx;
}

// Rebuilds the program's handle list when the set of uniforms has changed since the last call. A
// name without a uniform is left out for now and picked up after createUniform() raises the
// generation, so programs and uniforms may be created in either order.
void Frontend::resolveProgramUniforms(ProgramRecord& program) {
    if (program.resolvedGeneration == uniformGeneration) {
        return;
    }
    program.uniforms.clear();
    for (const auto& name : program.uniformNames) {
        auto it = uniformByName.find(name);
        if (it != uniformByName.end()) {
            program.uniforms.push_back(it->second);
        }
    }
    program.resolvedGeneration = uniformGeneration;
}

}  // namespace detail

// ---- vertex layouts and buffers ---------------------------------------------------------

VertexLayoutHandle createVertexLayout(const VertexLayout& layout) {
    auto* f = live("createVertexLayout");
    return f ? VertexLayoutHandle{f->layoutIndex(layout)} : VertexLayoutHandle{};
}

void destroy(VertexLayoutHandle) {
    // Layouts are small and shared by hash; they live until shutdown.
}

namespace {

// Shared by all four buffer kinds. The caller must have checked that the front end exists, and it
// keeps ownership of data, which may be null for a dynamic buffer that starts without contents.
template <class H>
H createBuffer(detail::HandlePool<detail::BufferRecord>& pool, detail::BufferKind kind, bool index,
               const uint8_t* data, uint32_t size, uint16_t layout, uint16_t flags) {
    auto* f = detail::frontend();
    uint16_t idx = pool.alloc();
    if (idx == kInvalidHandle) {
        spdlog::error("gfx: out of buffer handles");
        return H{};
    }
    pool[idx].layout = layout;
    pool[idx].size = size;
    pool[idx].flags = flags;
    f->backend->createBuffer(kind, index, idx, data, size);
    return H{idx};
}

void destroyBuffer(detail::HandlePool<detail::BufferRecord>& pool, detail::BufferKind kind,
                   bool index, uint16_t idx) {
    auto* f = detail::frontend();
    if (!f || !pool.isAlive(idx) || pool[idx].destroyPending) {
        return;
    }
    // The slot is marked and queued rather than freed, so its index cannot be given to a new
    // buffer yet. The mark also turns a second destroy of the same handle into a no-op.
    pool[idx].destroyPending = true;
    f->buffersToDestroy.push_back({kind, {index, idx}});
}

}  // namespace

VertexBufferHandle createVertexBuffer(const Memory* mem, const VertexLayout& layout,
                                      uint16_t flags) {
    auto* f = live("createVertexBuffer");
    VertexBufferHandle h;
    if (f && mem) {
        h = createBuffer<VertexBufferHandle>(f->vertexBuffers, detail::BufferKind::Static, false,
                                             mem->data, mem->size, f->layoutIndex(layout), flags);
    }
    // Runs on every path, including a missing front end or a full pool, so the caller never has to
    // free mem after this call.
    detail::consume(mem);
    return h;
}

IndexBufferHandle createIndexBuffer(const Memory* mem, uint16_t flags) {
    auto* f = live("createIndexBuffer");
    IndexBufferHandle h;
    if (f && mem) {
        // Index buffers have no vertex layout, hence the invalid layout index; the flags record
        // the index width.
        h = createBuffer<IndexBufferHandle>(f->indexBuffers, detail::BufferKind::Static, true,
                                            mem->data, mem->size, kInvalidHandle, flags);
    }
    detail::consume(mem);
    return h;
}

void setName(VertexBufferHandle, const char*) {}

void destroy(VertexBufferHandle h) {
    if (auto* f = detail::frontend()) {
        destroyBuffer(f->vertexBuffers, detail::BufferKind::Static, false, h.idx);
    }
}

void destroy(IndexBufferHandle h) {
    if (auto* f = detail::frontend()) {
        destroyBuffer(f->indexBuffers, detail::BufferKind::Static, true, h.idx);
    }
}

DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout& layout,
                                                    uint16_t flags) {
    auto* f = live("createDynamicVertexBuffer");
    if (!f) {
        return {};
    }
    return createBuffer<DynamicVertexBufferHandle>(
        f->dynamicVertexBuffers, detail::BufferKind::Dynamic, false, nullptr, layout.getSize(num),
        f->layoutIndex(layout), flags);
}

DynamicVertexBufferHandle createDynamicVertexBuffer(const Memory* mem, const VertexLayout& layout,
                                                    uint16_t flags) {
    auto* f = live("createDynamicVertexBuffer");
    DynamicVertexBufferHandle h;
    if (f && mem) {
        h = createBuffer<DynamicVertexBufferHandle>(f->dynamicVertexBuffers,
                                                    detail::BufferKind::Dynamic, false, mem->data,
                                                    mem->size, f->layoutIndex(layout), flags);
    }
    detail::consume(mem);
    return h;
}

void update(DynamicVertexBufferHandle h, uint32_t startVertex, const Memory* mem) {
    auto* f = live("update");
    if (f && mem && f->dynamicVertexBuffers.isAlive(h.idx)) {
        auto& rec = f->dynamicVertexBuffers[h.idx];
        // Turns the vertex number into bytes: start vertex 10 with a stride of 20 gives offset
        // 200. The update goes to the back end at once instead of being queued with the frame.
        uint32_t offset = startVertex * f->layouts[rec.layout].getStride();
        f->backend->updateBuffer(detail::BufferKind::Dynamic, false, h.idx, offset, mem->data,
                                 mem->size);
        // The recorded size grows but never shrinks: 40 bytes written at offset 200 of a 100-byte
        // buffer make it 240.
        rec.size = std::max(rec.size, offset + mem->size);
    }
    detail::consume(mem);
}

void destroy(DynamicVertexBufferHandle h) {
    if (auto* f = detail::frontend()) {
        destroyBuffer(f->dynamicVertexBuffers, detail::BufferKind::Dynamic, false, h.idx);
    }
}

DynamicIndexBufferHandle createDynamicIndexBuffer(uint32_t num, uint16_t flags) {
    auto* f = live("createDynamicIndexBuffer");
    if (!f) {
        return {};
    }
    // 100 indices need 400 bytes with BUFFER_INDEX32 and 200 without.
    uint32_t size = num * ((flags & BUFFER_INDEX32) ? 4 : 2);
    return createBuffer<DynamicIndexBufferHandle>(f->dynamicIndexBuffers,
                                                  detail::BufferKind::Dynamic, true, nullptr, size,
                                                  kInvalidHandle, flags);
}

DynamicIndexBufferHandle createDynamicIndexBuffer(const Memory* mem, uint16_t flags) {
    auto* f = live("createDynamicIndexBuffer");
    DynamicIndexBufferHandle h;
    if (f && mem) {
        h = createBuffer<DynamicIndexBufferHandle>(f->dynamicIndexBuffers,
                                                   detail::BufferKind::Dynamic, true, mem->data,
                                                   mem->size, kInvalidHandle, flags);
    }
    detail::consume(mem);
    return h;
}

void update(DynamicIndexBufferHandle h, uint32_t startIndex, const Memory* mem) {
    auto* f = live("update");
    if (f && mem && f->dynamicIndexBuffers.isAlive(h.idx)) {
        auto& rec = f->dynamicIndexBuffers[h.idx];
        // The width comes from the flags given at creation, so startIndex counts in the buffer's
        // own index size.
        uint32_t offset = startIndex * ((rec.flags & BUFFER_INDEX32) ? 4 : 2);
        f->backend->updateBuffer(detail::BufferKind::Dynamic, true, h.idx, offset, mem->data,
                                 mem->size);
        rec.size = std::max(rec.size, offset + mem->size);
    }
    detail::consume(mem);
}

void destroy(DynamicIndexBufferHandle h) {
    if (auto* f = detail::frontend()) {
        destroyBuffer(f->dynamicIndexBuffers, detail::BufferKind::Dynamic, true, h.idx);
    }
}

// ---- shaders and programs -------------------------------------------------------------------

ShaderHandle createEmbeddedShader(const EmbeddedShader* table, RendererType::Enum,
                                  const char* name) {
    // The table ends at an entry whose name is null; the renderer type plays no part in the
    // choice.
    for (const EmbeddedShader* e = table; e && e->name; ++e) {
        if (std::strcmp(e->name, name) == 0) {
            // Wrapping the source without a copy is enough, since createShader() makes its own
            // string from it before returning.
            ShaderHandle h =
                createShader(makeRef(e->source, uint32_t(std::strlen(e->source))), e->stage);
            setName(h, name);
            return h;
        }
    }
    spdlog::warn("gfx: no embedded shader \"{}\"", name ? name : "");
    return {};
}

ShaderHandle createShader(const Memory* mem) {
    if (!mem) {
        return {};
    }
    std::string_view text(reinterpret_cast<const char*>(mem->data), mem->size);
    // Guesses the stage from the text: a source that mentions gl_Position anywhere, even in a
    // comment, counts as a vertex shader. The search finishes before the call that consumes mem.
    return createShader(mem, text.find("gl_Position") != std::string_view::npos
                                 ? ShaderStage::Vertex
                                 : ShaderStage::Fragment);
}

ShaderHandle createShader(const Memory* mem, ShaderStage::Enum stage) {
    auto* f = live("createShader");
    ShaderHandle h;
    if (f && mem) {
        std::string source(reinterpret_cast<const char*>(mem->data), mem->size);
        uint16_t idx = f->shaders.alloc();
        if (idx == kInvalidHandle) {
            spdlog::error("gfx: out of shader handles");
        } else if (!f->backend->createShader(idx, stage, source)) {
            // Gives the slot back when the back end refuses the shader, and h stays invalid.
            f->shaders.free(idx);
        } else {
            f->shaders[idx].stage = stage;
            // The source is not kept, so the names are extracted now for createProgram() to merge.
            f->shaders[idx].uniforms = detail::parseUniformNames(source);
            h.idx = idx;
        }
    }
    detail::consume(mem);
    return h;
}

void setName(ShaderHandle h, const char* name) {
    auto* f = detail::frontend();
    if (f && f->shaders.isAlive(h.idx) && name) {
        f->shaders[h.idx].name = name;
    }
}

namespace {
// A shader lives as long as the user's handle or a program needs it. Call this after dropping
// either kind of reference; it frees the shader once both are gone.
void releaseShaderIfUnused(detail::Frontend* f, uint16_t idx) {
    if (f->shaders.isAlive(idx) && !f->shaders[idx].userRef && f->shaders[idx].programRefs == 0) {
        f->backend->destroyShader(idx);
        f->shaders.free(idx);
    }
}
}  // namespace

void destroy(ShaderHandle h) {
    auto* f = detail::frontend();
    if (f && f->shaders.isAlive(h.idx)) {
        // If programs still use the shader, this just gives up the user's claim and the shader
        // itself stays.
        f->shaders[h.idx].userRef = false;
        releaseShaderIfUnused(f, h.idx);
    }
}

ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders) {
    auto* f = live("createProgram");
    if (!f) {
        return {};
    }
    ProgramHandle h;
    if (!f->shaders.isAlive(vsh.idx) || !f->shaders.isAlive(fsh.idx)) {
        spdlog::debug("gfx: program without valid shaders is invalid");
    } else {
        uint16_t idx = f->programs.alloc();
        if (idx == kInvalidHandle) {
            spdlog::error("gfx: out of program handles");
        } else if (!f->backend->createProgram(idx, vsh.idx, fsh.idx)) {
            f->programs.free(idx);
        } else {
            auto& rec = f->programs[idx];
            rec.vs = vsh.idx;
            rec.fs = fsh.idx;
            rec.ownsShaders = destroyShaders;
            rec.uniformNames = f->shaders[vsh.idx].uniforms;
            // Merges both lists without duplicates, vertex names first: u_a, u_b and u_b, u_c
            // become u_a, u_b, u_c.
            for (const auto& name : f->shaders[fsh.idx].uniforms) {
                if (std::find(rec.uniformNames.begin(), rec.uniformNames.end(), name) ==
                    rec.uniformNames.end()) {
                    rec.uniformNames.push_back(name);
                }
            }
            // These counts must rise before the destroy calls below; otherwise the shaders would
            // be freed while the new program refers to them.
            f->shaders[vsh.idx].programRefs++;
            f->shaders[fsh.idx].programRefs++;
            h.idx = idx;
        }
    }
    // Also done when creation failed. No reference was added in that case, so shaders that no
    // other program uses are freed immediately.
    if (destroyShaders) {
        destroy(vsh);
        destroy(fsh);
    }
    return h;
}

void destroy(ProgramHandle h) {
    auto* f = detail::frontend();
    if (f && f->programs.isAlive(h.idx) && !f->programs[h.idx].destroyPending) {
        // Deferred like buffer destruction: the program stays alive in the pool, and its shader
        // references are not dropped here.
        f->programs[h.idx].destroyPending = true;
        f->programsToDestroy.push_back(h);
    }
}

// ---- uniforms ---------------------------------------------------------------------------------

UniformHandle createUniform(const char* name, UniformType::Enum type, uint16_t num) {
    auto* f = live("createUniform");
    if (!f || !name) {
        return {};
    }
    num = std::max<uint16_t>(num, 1);
    auto it = f->uniformByName.find(name);
    if (it != f->uniformByName.end()) {
        auto& rec = f->uniforms[it->second];
        // Uniforms are shared by name, so each createUniform() needs its own destroy(). The first
        // type and size remain in force; a different type or a larger count is merely logged,
        // while a smaller count passes silently.
        rec.refs++;
        if (rec.type != type || rec.num < num) {
            spdlog::warn("gfx: uniform \"{}\" created again with another type or size", name);
        }
        return {it->second};
    }
    uint16_t idx = f->uniforms.alloc();
    if (idx == kInvalidHandle) {
        spdlog::error("gfx: out of uniform handles");
        return {};
    }
    auto& rec = f->uniforms[idx];
    rec.name = name;
    rec.type = type;
    rec.num = num;
    rec.refs = 1;
    rec.value.assign(floatsOf(type) * num, 0.0f);
    f->uniformByName.emplace(name, idx);
    // Makes resolveProgramUniforms() rebuild each program's list on its next call, so programs
    // that already name this uniform find it.
    f->uniformGeneration++;
    f->backend->createUniform(idx, rec.name, type, num);
    return {idx};
}

void destroy(UniformHandle h) {
    auto* f = detail::frontend();
    // The count drops on each call, and just the last reference goes on to remove the uniform.
    if (f && f->uniforms.isAlive(h.idx) && --f->uniforms[h.idx].refs <= 0) {
        // The name is the map key and must be read before the slot is freed.
        f->uniformByName.erase(f->uniforms[h.idx].name);
        f->backend->destroyUniform(h.idx);
        f->uniforms.free(h.idx);
        f->uniformGeneration++;
    }
}

void setUniform(UniformHandle h, const void* value, uint16_t num) {
    auto* f = live("setUniform");
    if (!f || !value || !f->uniforms.isAlive(h.idx)) {
        return;
    }
    auto& rec = f->uniforms[h.idx];
    // UINT16_MAX asks for the whole array as created.
    if (num == UINT16_MAX) {
        num = rec.num;
    }
    // Clamped to the stored size: three Vec4 elements sent to a uniform created with two copy 8
    // floats, not 12. A smaller num changes the leading elements and leaves the rest. value must
    // point to at least count floats.
    size_t count = std::min<size_t>(size_t(floatsOf(rec.type)) * num, rec.value.size());
    std::memcpy(rec.value.data(), value, count * sizeof(float));
}

}  // namespace gfx
