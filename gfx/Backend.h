#pragma once

// The interface between the recording front end and a device. The front end
// validates handles and keeps the resource tables; a back end owns the device
// objects behind each handle index and replays frames.

#include <string>
#include <vector>

#include "gfx/Frame.h"
#include "gfx/gfx.h"

namespace gfx::detail {

struct TextureDesc {
    TextureInfo info;
    uint64_t flags = TEXTURE_NONE;
};

class Backend {
public:
    virtual ~Backend() = default;

    /// Fills in caps; false when the device cannot be brought up.
    virtual bool init(const Init& init, Caps& caps) = 0;
    virtual void shutdown() = 0;
    virtual const char* gpuName() const = 0;
    virtual void reset(uint16_t width, uint16_t height) = 0;

    /// data may be null (contents undefined); size is the buffer's full size in bytes.
    virtual void createBuffer(BufferKind kind, bool index, uint16_t idx, const uint8_t* data,
                              uint32_t size) = 0;
    /// Writes at byte offset; the buffer grows when the write runs past its end.
    virtual void updateBuffer(BufferKind kind, bool index, uint16_t idx, uint32_t offset,
                              const uint8_t* data, uint32_t size) = 0;
    virtual void destroyBuffer(BufferKind kind, bool index, uint16_t idx) = 0;

    virtual bool createShader(uint16_t idx, ShaderStage::Enum stage, const std::string& source) = 0;
    virtual void destroyShader(uint16_t idx) = 0;
    virtual bool createProgram(uint16_t idx, uint16_t vs, uint16_t fs) = 0;
    virtual void destroyProgram(uint16_t idx) = 0;
    virtual void createUniform(uint16_t idx, const std::string& name, UniformType::Enum type,
                               uint16_t num) = 0;
    virtual void destroyUniform(uint16_t idx) = 0;

    virtual bool createTexture(uint16_t idx, const TextureDesc& desc, const uint8_t* data,
                               uint32_t size) = 0;
    /// pitch in bytes of one source row.
    virtual void updateTexture(uint16_t idx, uint16_t layer, uint8_t mip, const Rect& rect,
                               const uint8_t* data, uint32_t pitch) = 0;
    /// Samples an outside texture from now on; returns the native name in use.
    virtual uintptr_t overrideTexture(uint16_t idx, uintptr_t native) = 0;
    virtual void destroyTexture(uint16_t idx) = 0;

    virtual bool createFrameBuffer(uint16_t idx, const std::vector<Attachment>& attachments) = 0;
    virtual void destroyFrameBuffer(uint16_t idx) = 0;

    /// Replays the frame; completes read-backs whose readyFrame is this frame's number
    /// and starts the ones requested in it. Fills the GPU times of stats.
    virtual void execute(const Frame& frame, const std::vector<VertexLayout>& layouts,
                         Stats& stats) = 0;
};

}  // namespace gfx::detail
