#pragma once

// State of the layer between init() and shutdown(): resource tables, the views and
// the frame being recorded. Internal to gfx.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/Backend.h"
#include "gfx/Frame.h"
#include "gfx/gfx.h"

namespace gfx::detail {

/// Hands out handle indices and keeps one record per live index.
template <class T>
class HandlePool {
public:
    explicit HandlePool(uint16_t max = 4096) : m_max(max) {}

    uint16_t alloc() {
        uint16_t idx;
        if (!m_free.empty()) {
            idx = m_free.back();
            m_free.pop_back();
        } else if (m_items.size() < m_max) {
            idx = uint16_t(m_items.size());
            m_items.emplace_back();
            m_alive.push_back(false);
        } else {
            return kInvalidHandle;
        }
        m_items[idx] = T{};
        m_alive[idx] = true;
        ++m_count;
        return idx;
    }
    void free(uint16_t idx) {
        if (isAlive(idx)) {
            m_alive[idx] = false;
            m_items[idx] = T{};
            m_free.push_back(idx);
            --m_count;
        }
    }
    bool isAlive(uint16_t idx) const { return idx < m_items.size() && m_alive[idx]; }
    T& operator[](uint16_t idx) { return m_items[idx]; }
    const T& operator[](uint16_t idx) const { return m_items[idx]; }
    uint32_t count() const { return m_count; }
    uint16_t max() const { return m_max; }
    uint16_t size() const { return uint16_t(m_items.size()); }

private:
    uint16_t m_max;
    uint32_t m_count = 0;
    std::vector<T> m_items;
    std::vector<bool> m_alive;
    std::vector<uint16_t> m_free;
};

struct BufferRecord {
    uint16_t layout = kInvalidHandle;
    uint32_t size = 0;  ///< bytes
    uint16_t flags = 0;
    bool destroyPending = false;
};

struct ShaderUniform {
    std::string name;
};

struct ShaderRecord {
    ShaderStage::Enum stage = ShaderStage::Vertex;
    std::string name;
    std::vector<std::string> uniforms;  ///< user uniforms declared in the source
    int programRefs = 0;
    bool userRef = true;
};

struct ProgramRecord {
    uint16_t vs = kInvalidHandle, fs = kInvalidHandle;
    bool ownsShaders = false;
    std::vector<std::string> uniformNames;
    std::vector<uint16_t> uniforms;  ///< resolved handles, refreshed when uniforms change
    uint32_t resolvedGeneration = UINT32_MAX;
    bool destroyPending = false;
};

struct UniformRecord {
    std::string name;
    UniformType::Enum type = UniformType::Vec4;
    uint16_t num = 1;
    int refs = 0;
    std::vector<float> value;
};

struct TextureRecord {
    TextureDesc desc;
    std::string name;
    bool userRef = true;      ///< the creator still holds it
    int frameBufferRefs = 0;  ///< frame buffers that attach it
    bool destroyPending = false;
};

struct FrameBufferRecord {
    std::vector<Attachment> attachments;
    bool destroyTextures = false;
    std::string name;
    bool destroyPending = false;
};

struct Frontend {
    std::unique_ptr<Backend> backend;
    Init init;
    Caps caps;
    Stats stats;
    std::string gpuName;
    uint32_t lastFrame = 0;  ///< number returned by the last frame()

    Frame frame;  ///< being recorded
    std::array<ViewState, kMaxViews> views;
    std::array<ViewId, kMaxViews> viewOrder{};  ///< see Frame::viewOrder
    Draw pending;
    uint32_t sequence = 0;

    std::unique_ptr<uint8_t[]> transientVb, transientIb;
    uint32_t transientVbUsed = 0, transientIbUsed = 0;

    std::vector<VertexLayout> layouts;
    std::unordered_map<uint32_t, uint16_t> layoutByHash;

    HandlePool<BufferRecord> vertexBuffers, indexBuffers, dynamicVertexBuffers, dynamicIndexBuffers;
    HandlePool<ShaderRecord> shaders{512};
    HandlePool<ProgramRecord> programs{512};
    HandlePool<UniformRecord> uniforms{512};
    std::unordered_map<std::string, uint16_t> uniformByName;
    uint32_t uniformGeneration = 0;
    HandlePool<TextureRecord> textures;
    HandlePool<FrameBufferRecord> frameBuffers{256};

    /// Destructions requested during the frame, carried out after it ran.
    std::vector<TextureHandle> texturesToDestroy;
    std::vector<FrameBufferHandle> frameBuffersToDestroy;
    std::vector<ProgramHandle> programsToDestroy;
    std::vector<std::pair<BufferKind, std::pair<bool, uint16_t>>> buffersToDestroy;

    uint16_t layoutIndex(const VertexLayout& layout);
    void releaseTextureIfUnused(uint16_t idx);
    void flushDestroys();
    void resolveProgramUniforms(ProgramRecord& program);
};

/// The live state, null outside init()/shutdown().
Frontend* frontend();
void setFrontend(std::unique_ptr<Frontend> state);

std::unique_ptr<Backend> createRecordingBackend();
std::unique_ptr<Backend> createGlesBackend();

/// Bytes per pixel as the caller supplies and reads them.
uint32_t bytesPerPixel(TextureFormat::Enum format);
bool isDepthFormat(TextureFormat::Enum format);
/// Names of uniforms the GLSL source declares (predefined ones left out).
std::vector<std::string> parseUniformNames(const std::string& source);
bool isPredefinedUniform(const std::string& name);
void consume(const Memory* mem);

}  // namespace gfx::detail
