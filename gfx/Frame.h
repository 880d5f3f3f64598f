#pragma once

// What one frame hands to a back end: the view settings as they were at frame(),
// the recorded draws in replay order, blits, read-backs and the per-frame memory.

#include <array>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace gfx::detail {

struct Rect {
    uint16_t x = 0, y = 0, width = 0, height = 0;
    bool isEmpty() const { return width == 0 || height == 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

using Matrix = std::array<float, 16>;
inline constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct ViewState {
    std::string name;
    Rect rect;  ///< empty = the whole target
    Rect scissor;
    uint16_t clearFlags = CLEAR_NONE;
    uint32_t clearRgba = 0x000000ff;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    ViewMode::Enum mode = ViewMode::Default;
    FrameBufferHandle frameBuffer;
    Matrix view = kIdentity;
    Matrix proj = kIdentity;
};

enum class BufferKind : uint8_t { None, Static, Dynamic, Transient };

struct StreamRef {
    BufferKind kind = BufferKind::None;
    uint16_t handle = kInvalidHandle;
    uint16_t layout = kInvalidHandle;  ///< index into Frontend's layout table
    uint32_t startVertex = 0;          ///< first vertex in the buffer
    uint32_t numVertices = 0;
};

struct IndexRef {
    BufferKind kind = BufferKind::None;
    uint16_t handle = kInvalidHandle;
    uint32_t firstIndex = 0;  ///< absolute, in indices
    uint32_t numIndices = 0;
    bool index32 = false;
};

struct TextureBinding {
    uint16_t texture = kInvalidHandle;
    uint16_t sampler = kInvalidHandle;  ///< uniform handle
    uint32_t flags = SAMPLER_USE_TEXTURE_FLAGS;
};

/// A uniform value captured at submit: the uniform's handle and its floats in Frame::uniformData.
struct UniformRef {
    uint16_t handle;
    uint32_t offset;
};

struct Draw {
    ViewId view = 0;
    uint32_t sequence = 0;
    uint32_t depth = 0;
    uint16_t program = kInvalidHandle;
    uint64_t state = STATE_DEFAULT;
    uint32_t blendFactor = 0;
    uint32_t frontStencil = STENCIL_NONE;
    uint32_t backStencil = STENCIL_NONE;
    Rect scissor;
    Matrix model = kIdentity;
    std::array<StreamRef, kMaxVertexStreams> streams{};
    uint8_t numStreams = 0;
    uint32_t numVertices = UINT32_MAX;  ///< setVertexCount without a buffer
    IndexRef index;
    std::array<TextureBinding, kMaxTextureStages> textures{};
    uint32_t uniformBegin = 0, uniformEnd = 0;  ///< range in Frame::uniforms
};

struct Blit {
    ViewId view = 0;
    uint16_t dst = kInvalidHandle;
    uint8_t dstMip = 0;
    uint16_t dstX = 0, dstY = 0, dstZ = 0;
    uint16_t src = kInvalidHandle;
    uint8_t srcMip = 0;
    uint16_t srcX = 0, srcY = 0, srcZ = 0;
    uint16_t width = 0, height = 0, depth = 1;
};

struct ReadBack {
    uint16_t texture = kInvalidHandle;
    void* data = nullptr;
    uint8_t mip = 0;
    uint32_t readyFrame = 0;
};

struct ScreenShotRequest {
    FrameBufferHandle frameBuffer;
    std::string filePath;
};

struct Frame {
    uint32_t number = 0;             ///< what frame() returns for this frame
    uint16_t width = 0, height = 0;  ///< back buffer
    std::array<ViewState, kMaxViews> views;
    std::array<bool, kMaxViews> used{};  ///< drawn into or touched: cleared and run
    std::array<ViewId, kMaxViews> viewOrder{};  ///< the view replayed at each position
    std::vector<Draw> draws;             ///< submission order
    std::vector<uint32_t> order;         ///< indices into draws in replay order
    std::vector<Blit> blits;
    std::vector<ReadBack> reads;
    std::vector<ScreenShotRequest> screenShots;
    std::vector<UniformRef> uniforms;
    std::vector<float> uniformData;
    const uint8_t* transientVb = nullptr;
    uint32_t transientVbUsed = 0;
    const uint8_t* transientIb = nullptr;
    uint32_t transientIbUsed = 0;
    uint32_t numSkipped = 0;  ///< draws dropped at submit (missing transient data)
};

}  // namespace gfx::detail
