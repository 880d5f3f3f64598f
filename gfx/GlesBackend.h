#pragma once

// OpenGL ES 3.0 back end: headless on an EGL surfaceless context (the back buffer is
// an off-screen frame buffer), or in an SDL2 window (the window's own back buffer,
// swapped at the end of each frame).

#include <GLES3/gl3.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "gfx/Backend.h"
#include "gfx/EglContext.h"

namespace gfx::detail {

struct GlFormat {
    GLenum internalFormat = 0, format = 0, type = 0;
    bool swapRedBlue = false;   ///< BGRA8 is kept as RGBA8 and swapped on the way in and out
    bool shortToFloat = false;  ///< R16 without norm16 support is kept as R32F
};

struct GlTexture {
    GLuint id = 0;
    GLenum target = GL_TEXTURE_2D;
    TextureDesc desc;
    GlFormat format;
    bool external = false;  ///< not owned
};

struct GlBuffer {
    GLuint id = 0;
    uint32_t size = 0;
};

struct GlProgram {
    GLuint id = 0;
    std::array<GLint, Attrib::Count> attribs{};
    std::vector<GLint> uniformLocations;  ///< by uniform handle; -2 = not looked up yet
    GLint viewRect = -1, viewTexel = -1, view = -1, invView = -1, proj = -1, invProj = -1,
          viewProj = -1, invViewProj = -1, model = -1, modelView = -1, modelViewProj = -1,
          alphaRef4 = -1;
};

struct GlFrameBuffer {
    GLuint id = 0;
    uint16_t width = 0, height = 0;
    uint32_t numColour = 0;
};

struct GlUniform {
    std::string name;
    UniformType::Enum type = UniformType::Vec4;
    uint16_t num = 1;
};

struct GlPendingRead {
    std::vector<uint8_t> bytes;
    void* data = nullptr;
    uint32_t readyFrame = 0;
};

/// Device features the back end may leave unused, so that tests can take the paths of
/// devices that lack them. Takes effect at the next init().
struct GlesOptions {
    bool useNorm16 = true;  ///< false: R16 is kept as R32F even where norm16 exists
};
void setGlesOptions(const GlesOptions& options);

class GlesBackend final : public Backend {
public:
    bool init(const Init& init, Caps& caps) override;
    void shutdown() override;
    const char* gpuName() const override { return m_gpuName.c_str(); }
    void reset(uint16_t width, uint16_t height) override;

    void createBuffer(BufferKind kind, bool index, uint16_t idx, const uint8_t* data,
                      uint32_t size) override;
    void updateBuffer(BufferKind kind, bool index, uint16_t idx, uint32_t offset,
                      const uint8_t* data, uint32_t size) override;
    void destroyBuffer(BufferKind kind, bool index, uint16_t idx) override;
    bool createShader(uint16_t idx, ShaderStage::Enum stage, const std::string& source) override;
    void destroyShader(uint16_t idx) override;
    bool createProgram(uint16_t idx, uint16_t vs, uint16_t fs) override;
    void destroyProgram(uint16_t idx) override;
    void createUniform(uint16_t idx, const std::string& name, UniformType::Enum type,
                       uint16_t num) override;
    void destroyUniform(uint16_t idx) override;
    bool createTexture(uint16_t idx, const TextureDesc& desc, const uint8_t* data,
                       uint32_t size) override;
    void updateTexture(uint16_t idx, uint16_t layer, uint8_t mip, const Rect& rect,
                       const uint8_t* data, uint32_t pitch) override;
    uintptr_t overrideTexture(uint16_t idx, uintptr_t native) override;
    void destroyTexture(uint16_t idx) override;
    bool createFrameBuffer(uint16_t idx, const std::vector<Attachment>& attachments) override;
    void destroyFrameBuffer(uint16_t idx) override;
    void execute(const Frame& frame, const std::vector<VertexLayout>& layouts,
                 Stats& stats) override;

private:
    GlBuffer& buffer(BufferKind kind, bool index, uint16_t idx);
    GlFormat formatOf(TextureFormat::Enum format) const;
    GLuint sampler(uint32_t flags, bool filterable, bool hasMips);
    void upload(GlTexture& tex, uint16_t layer, uint8_t mip, const Rect& rect, const uint8_t* data,
                uint32_t pitch);
    void bindTarget(FrameBufferHandle fb, uint16_t& width, uint16_t& height, uint32_t& numColour);
    void clearView(const ViewState& view, uint32_t numColour);
    void runBlit(const Blit& blit);
    void runDraw(const Frame& frame, const Draw& draw, const ViewState& view, uint16_t targetHeight,
                 const std::vector<VertexLayout>& layouts);
    void applyState(uint64_t state, uint32_t blendFactor, uint32_t front, uint32_t back);
    bool readPixels(const GlTexture& tex, std::vector<uint8_t>& out);
    void completeReads(const Frame& frame);
    void takeScreenShots(const Frame& frame);
    void createBackBuffer();

    std::unique_ptr<EglContext> m_egl;
    void* m_window = nullptr;      ///< SDL_Window*
    void* m_sdlContext = nullptr;  ///< SDL_GLContext created here
    CallbackI* m_callback = nullptr;
    std::string m_gpuName;
    bool m_norm16 = false, m_floatLinear = false;
    uint16_t m_width = 0, m_height = 0;
    GLuint m_backBuffer = 0, m_backColour = 0, m_backDepth = 0;
    GLuint m_vao = 0, m_readFbo = 0, m_drawFbo = 0;
    GlBuffer m_transientVb, m_transientIb;
    std::array<std::vector<GlBuffer>, 4> m_buffers;
    std::vector<GLuint> m_shaders;
    std::vector<GlProgram> m_programs;
    std::vector<GlUniform> m_uniforms;
    std::vector<GlTexture> m_textures;
    std::vector<GlFrameBuffer> m_frameBuffers;
    std::map<uint32_t, GLuint> m_samplers;
    std::vector<GlPendingRead> m_reads;
    GLint m_maxAttribs = 16;
    GLenum m_lastError = GL_NO_ERROR;  ///< logged once until another error shows
};

}  // namespace gfx::detail
