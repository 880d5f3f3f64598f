#pragma once

// The recording back end (init with RendererType::Noop): no device, every frame is
// kept as a list of the views it ran, in order, with their clears and draws, so that
// tests can check what the engine asked for. It reports the same conventions as the
// OpenGL ES back end (renderer type OpenGLES, homogeneous depth). Textures keep a CPU
// copy: clears fill colour targets, blits copy, and read-backs deliver those bytes one
// frame later, as on the device.

#include <map>
#include <string>
#include <vector>

#include "gfx/Frame.h"
#include "gfx/gfx.h"

namespace gfx::recording {

struct Options {
    bool textureBlit = true;
    bool readBack = true;
    bool textureArrays = true;
    uint32_t maxFBAttachments = 8;
    uint32_t maxTextureSize = 16384;
    /// How many recorded frames to keep (oldest dropped first).
    uint32_t keepFrames = 16;
};

/// Takes effect at the next init() with the recording back end.
void setOptions(const Options& options);

struct RecordedDraw {
    ViewId view = 0;
    std::string program;  ///< "vertex shader name/fragment shader name"
    uint16_t programHandle = kInvalidHandle;
    uint64_t state = 0;
    uint32_t frontStencil = 0, backStencil = 0;
    detail::Rect scissor;
    detail::Matrix model{};
    uint32_t numVertices = 0;  ///< of stream 0, or setVertexCount
    uint32_t startVertex = 0;
    uint32_t numIndices = 0;
    uint32_t firstIndex = 0;
    detail::BufferKind vertexKind = detail::BufferKind::None;
    std::map<std::string, std::vector<float>> uniforms;  ///< as captured at submit
    std::map<uint8_t, uint16_t> textures;                ///< stage -> texture handle
};

struct RecordedView {
    ViewId id = 0;
    std::string name;
    bool cleared = false;  ///< a clear was carried out
    uint16_t clearFlags = 0;
    uint32_t clearRgba = 0;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    detail::Rect rect;
    FrameBufferHandle frameBuffer;
    ViewMode::Enum mode = ViewMode::Default;
    detail::Matrix view{}, proj{};
    uint32_t numBlits = 0;
    std::vector<RecordedDraw> draws;
};

struct RecordedFrame {
    uint32_t number = 0;
    std::vector<RecordedView> views;  ///< in the order they ran
    uint32_t numSkipped = 0;
    uint32_t numReads = 0;

    const RecordedView* findView(ViewId id) const {
        for (const auto& v : views) {
            if (v.id == id) {
                return &v;
            }
        }
        return nullptr;
    }
};

/// Frames recorded since init (at most Options::keepFrames), oldest first.
const std::vector<RecordedFrame>& frames();
/// The last frame, or null.
const RecordedFrame* lastFrame();
void clearFrames();
/// The CPU copy of a texture's layer 0 (empty when unknown).
std::vector<uint8_t> textureBytes(TextureHandle handle);

}  // namespace gfx::recording
