// OpenGL ES back end: device bring-up and resources. Frame replay is in GlesRender.cpp.

#include "gfx/GlesBackend.h"

#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>
#include <spdlog/spdlog.h>

#include <cstring>

#include "gfx/Frontend.h"

namespace gfx::detail {
namespace {

// Indexed by Attrib, so the order must follow that enum. createProgram() looks up each name, and a
// shader input spelt differently gets no location.
const char* const kAttribNames[Attrib::Count] = {
    "a_position",  "a_normal",    "a_tangent",   "a_bitangent", "a_color0",    "a_color1",
    "a_color2",    "a_color3",    "a_indices",   "a_weight",    "a_texcoord0", "a_texcoord1",
    "a_texcoord2", "a_texcoord3", "a_texcoord4", "a_texcoord5", "a_texcoord6", "a_texcoord7"};

// Needs a current context. ES 3 lists extensions one by one, so an exact comparison is enough and
// no word boundaries need checking.
bool hasGlExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (ext && std::strcmp(ext, name) == 0) {
            return true;
        }
    }
    return false;
}

// Packs kind and index flag into a table number: static vertex 0, static index 1, dynamic vertex
// 2, dynamic index 3. Any kind other than Dynamic lands in the static pair.
int bufferSlot(BufferKind kind, bool index) {
    return (kind == BufferKind::Dynamic ? 2 : 0) + (index ? 1 : 0);
}

// Grows the list on demand so that a handle index can be used directly as a position; skipped
// entries are value-initialised. Growing may move the elements, so a returned reference holds only
// until the next call that enlarges the same list.
template <class T>
T& slot(std::vector<T>& list, uint16_t idx) {
    if (list.size() <= idx) {
        list.resize(size_t(idx) + 1);
    }
    return list[idx];
}

GlesOptions& glesOptions() {
    static GlesOptions options;
    return options;
}

}  // namespace

// Options are read once, in GlesBackend::init(), so they must be set before it runs; a later
// change has no effect on a back end already initialised.
void setGlesOptions(const GlesOptions& options) {
    glesOptions() = options;
}

std::unique_ptr<Backend> createGlesBackend() {
    return std::make_unique<GlesBackend>();
}

// Finds a context in one of four ways: a window with a context supplied makes that one current, a
// window alone gets a new SDL context, neither gives a headless EGL context, and a context without
// a window is taken to be current already. Everything after that uses GL, so the version check
// comes first. The back buffer is not made here but by reset().
bool GlesBackend::init(const Init& init, Caps& caps) {
    m_callback = init.callback;
    if (init.platformData.nwh) {
        m_window = init.platformData.nwh;
        if (init.platformData.context) {
            SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), init.platformData.context);
        } else {
            m_sdlContext = SDL_GL_CreateContext(static_cast<SDL_Window*>(m_window));
            if (!m_sdlContext) {
                spdlog::error("gfx: cannot create the window's gl context: {}", SDL_GetError());
                return false;
            }
        }
        // The swap interval applies to the current context, so this has to follow both branches
        // above.
        SDL_GL_SetSwapInterval((init.resolution.reset & RESET_VSYNC) ? 1 : 0);
    } else if (!init.platformData.context) {
        m_egl = EglContext::create();
        if (!m_egl) {
            return false;
        }
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The prefix accepts strings such as "OpenGL ES 3.2 Mesa" and turns down "OpenGL ES 2.0" as
    // well as desktop GL, whose string starts with the number. glGetString gives null when no
    // context is current.
    if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
        spdlog::error("gfx: need opengl es 3, have {}", version ? version : "no context");
        m_egl.reset();
        return false;
    }
    m_gpuName = renderer ? renderer : "unknown";
    // formatOf() chooses the storage of R16 by this flag, so it must be settled before the caps
    // are filled in and before a texture is created.
    m_norm16 = glesOptions().useNorm16 && hasGlExtension("GL_EXT_texture_norm16");
    m_floatLinear = hasGlExtension("GL_OES_texture_float_linear");
    bool floatRender = hasGlExtension("GL_EXT_color_buffer_float");

    GLint value = 0;
    caps.rendererType = RendererType::OpenGLES;
    caps.homogeneousDepth = true;
    caps.originBottomLeft = true;
    caps.supported = CAPS_INDEX32 | CAPS_TEXTURE_2D_ARRAY | CAPS_TEXTURE_BLIT |
                     CAPS_TEXTURE_READ_BACK | CAPS_VERTEX_ATTRIB_HALF;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    caps.limits.maxTextureSize = uint32_t(value);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &value);
    caps.limits.maxTextureLayers = uint32_t(value);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &value);
    GLint drawBuffers = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    // The count must fit the attachment points, the draw buffers and our own fixed maximum, so the
    // smallest wins: 8, 4 and a maximum of 8 would give 4.
    caps.limits.maxFBAttachments =
        uint32_t(std::min({value, drawBuffers, GLint(kMaxFrameBufferAttachments)}));
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &m_maxAttribs);
    caps.limits.maxVertexLayouts = 64;
    const uint16_t sampled = CAPS_FORMAT_TEXTURE_2D | CAPS_FORMAT_TEXTURE_VERTEX;
    caps.formats[TextureFormat::R8] = sampled | CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
    // R16 can be rendered to in either form: as a true 16-bit format with the norm16 extension, or
    // as the R32F substitute when float colour buffers are available.
    caps.formats[TextureFormat::R16] =
        sampled | (m_norm16 || floatRender ? CAPS_FORMAT_TEXTURE_FRAMEBUFFER : 0);
    caps.formats[TextureFormat::RG8] = sampled | CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
    caps.formats[TextureFormat::RGBA4] = sampled | CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
    caps.formats[TextureFormat::RGBA8] = sampled | CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
    caps.formats[TextureFormat::BGRA8] = sampled | CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
    // Sampled by texel, never filtered (that needs another extension).
    caps.formats[TextureFormat::RGBA32F] = sampled | (floatRender ? CAPS_FORMAT_TEXTURE_FRAMEBUFFER : 0);
    for (auto f :
         {TextureFormat::D16, TextureFormat::D24, TextureFormat::D24S8, TextureFormat::D32}) {
        caps.formats[f] = sampled | CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
    }

    // ES 3 keeps vertex attribute setup and the index buffer binding in the vertex array object,
    // so one is bound before any buffer work.
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenFramebuffers(1, &m_readFbo);
    glGenFramebuffers(1, &m_drawFbo);
    glGenBuffers(1, &m_transientVb.id);
    glGenBuffers(1, &m_transientIb.id);
    // Rows are passed without padding. With GL's default alignment of 4, an R8 row 5 pixels wide
    // would be read as 8 bytes and each following row would start in the wrong place.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    spdlog::info("gfx: {} on {}{}", version, m_gpuName, m_window ? " (window)" : " (headless)");
    return true;
}

// Needs the context to be current still: GL objects go first and the context that holds them last.
// An id of 0 marks a slot that is empty or was destroyed earlier. Contexts supplied by the host
// are left alone, since m_sdlContext and m_egl are set only for those made in init().
void GlesBackend::shutdown() {
    for (auto& list : m_buffers) {
        for (auto& b : list) {
            if (b.id)
                glDeleteBuffers(1, &b.id);
        }
        list.clear();
    }
    for (GLuint s : m_shaders) {
        if (s)
            glDeleteShader(s);
    }
    for (auto& p : m_programs) {
        if (p.id)
            glDeleteProgram(p.id);
    }
    for (auto& t : m_textures) {
        // External textures came in through overrideTexture() and belong to whoever made them.
        if (t.id && !t.external)
            glDeleteTextures(1, &t.id);
    }
    for (auto& fb : m_frameBuffers) {
        if (fb.id)
            glDeleteFramebuffers(1, &fb.id);
    }
    for (auto& [flags, s] : m_samplers) {
        glDeleteSamplers(1, &s);
    }
    m_shaders.clear();
    m_programs.clear();
    m_textures.clear();
    m_frameBuffers.clear();
    m_samplers.clear();
    m_reads.clear();
    // Exists only without a window. The ids return to 0 because createBackBuffer() takes a nonzero
    // m_backBuffer to mean that all three objects exist.
    if (m_backBuffer) {
        glDeleteFramebuffers(1, &m_backBuffer);
        glDeleteRenderbuffers(1, &m_backColour);
        glDeleteRenderbuffers(1, &m_backDepth);
        m_backBuffer = m_backColour = m_backDepth = 0;
    }
    glDeleteBuffers(1, &m_transientVb.id);
    glDeleteBuffers(1, &m_transientIb.id);
    glDeleteFramebuffers(1, &m_readFbo);
    glDeleteFramebuffers(1, &m_drawFbo);
    glDeleteVertexArrays(1, &m_vao);
    if (m_sdlContext) {
        SDL_GL_DeleteContext(m_sdlContext);
        m_sdlContext = nullptr;
    }
    m_egl.reset();
}

// Stands in for the window's frame buffer when there is none. The names are generated once, while
// the storage is specified again on each call, so a resize keeps the same ids.
void GlesBackend::createBackBuffer() {
    if (m_window) {
        return;  // the window's own frame buffer
    }
    if (!m_backBuffer) {
        glGenFramebuffers(1, &m_backBuffer);
        glGenRenderbuffers(1, &m_backColour);
        glGenRenderbuffers(1, &m_backDepth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, m_backColour);
    // A renderbuffer of zero width or height would leave the frame buffer incomplete, so a 0x0
    // size becomes 1x1.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, std::max<int>(m_width, 1),
                          std::max<int>(m_height, 1));
    glBindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, std::max<int>(m_width, 1),
                          std::max<int>(m_height, 1));
    glBindFramebuffer(GL_FRAMEBUFFER, m_backBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_backDepth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The size is stored first because createBackBuffer() reads it from the members. With a window
// only the stored size changes.
void GlesBackend::reset(uint16_t width, uint16_t height) {
    m_width = width;
    m_height = height;
    createBackBuffer();
}

// ---- buffers ---------------------------------------------------------------------------------

GlBuffer& GlesBackend::buffer(BufferKind kind, bool index, uint16_t idx) {
    return slot(m_buffers[bufferSlot(kind, index)], idx);
}

// Gives the slot a new GL buffer without deleting one it may hold, so a reused index must have
// gone through destroyBuffer() first. Null data allocates the store and leaves its contents
// undefined.
void GlesBackend::createBuffer(BufferKind kind, bool index, uint16_t idx, const uint8_t* data,
                               uint32_t size) {
    GlBuffer& b = buffer(kind, index, idx);
    glGenBuffers(1, &b.id);
    b.size = std::max<uint32_t>(size, 1);
    // Index buffers are filled through GL_ARRAY_BUFFER too. Binding to GL_ELEMENT_ARRAY_BUFFER
    // would change the index binding recorded in the bound vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, b.id);
    glBufferData(GL_ARRAY_BUFFER, b.size, data,
                 kind == BufferKind::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Writes in place when the range fits and otherwise moves to a larger buffer first. The copy
// targets are used so that vertex and index bindings stay as they were. A slot without a buffer,
// null data or a zero size does nothing.
void GlesBackend::updateBuffer(BufferKind kind, bool index, uint16_t idx, uint32_t offset,
                               const uint8_t* data, uint32_t size) {
    GlBuffer& b = buffer(kind, index, idx);
    if (!b.id || !data || size == 0) {
        return;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, b.id);
    if (offset + size > b.size) {
        // Grow, keeping what lies before the write.
        GLuint grown = 0;
        // The write reaches past the old end, so its own end is the new size and nothing behind it
        // can be lost. With 100 bytes held, writing 40 at offset 80 gives 120 bytes, of which the
        // first 80 are copied over.
        uint32_t newSize = offset + size;
        glGenBuffers(1, &grown);
        glBindBuffer(GL_COPY_READ_BUFFER, b.id);
        glBindBuffer(GL_COPY_WRITE_BUFFER, grown);
        glBufferData(GL_COPY_WRITE_BUFFER, newSize, nullptr, GL_DYNAMIC_DRAW);
        // An offset beyond the old end copies the whole old buffer; the bytes between that end and
        // the offset are undefined.
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                            std::min(offset, b.size));
        glDeleteBuffers(1, &b.id);
        // Growing changes the GL name, so an id read from this slot earlier is no longer valid.
        b.id = grown;
        b.size = newSize;
    }
    glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void GlesBackend::destroyBuffer(BufferKind kind, bool index, uint16_t idx) {
    GlBuffer& b = buffer(kind, index, idx);
    if (b.id) {
        glDeleteBuffers(1, &b.id);
    }
    b = {};
}

// ---- shaders and programs ------------------------------------------------------------------

bool GlesBackend::createShader(uint16_t idx, ShaderStage::Enum stage, const std::string& source) {
    std::string text = source;
    // GLSL wants the version directive ahead of everything else, so the preamble is added only to
    // sources without one. A source with its own directive is compiled unchanged and must state
    // its own precisions: fragment shaders have no default for float, and sampler2DArray has none
    // in either stage.
    if (text.find("#version") == std::string::npos) {
        text = std::string("#version 300 es\nprecision highp float;\nprecision highp int;\n") +
               "precision highp sampler2DArray;\n" + text;
    }
    GLuint shader =
        glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* ptr = text.c_str();
    glShaderSource(shader, 1, &ptr, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        spdlog::error("gfx: {} shader does not compile: {}",
                      stage == ShaderStage::Vertex ? "vertex" : "fragment", log);
        glDeleteShader(shader);
        return false;
    }
    // Stored only after a successful compile, so a failure leaves the slot as it was.
    slot(m_shaders, idx) = shader;
    return true;
}

void GlesBackend::destroyShader(uint16_t idx) {
    if (idx < m_shaders.size() && m_shaders[idx]) {
        glDeleteShader(m_shaders[idx]);
        m_shaders[idx] = 0;
    }
}

// Links two shaders already created, which are looked up by index without a check. It then caches
// the locations of the attributes and the predefined uniforms, so drawing need not query them by
// name. On failure the program slot is not touched.
bool GlesBackend::createProgram(uint16_t idx, uint16_t vs, uint16_t fs) {
    GLuint id = glCreateProgram();
    glAttachShader(id, m_shaders[vs]);
    glAttachShader(id, m_shaders[fs]);
    glLinkProgram(id);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(id, sizeof(log) - 1, nullptr, log);
        spdlog::error("gfx: program does not link: {}", log);
        glDeleteProgram(id);
        return false;
    }
    GlProgram& p = slot(m_programs, idx);
    p = {};
    p.id = id;
    for (int a = 0; a < Attrib::Count; ++a) {
        // GL returns -1 for a name the linked program does not use, which is normal: few shaders
        // read every attribute. The same goes for the uniforms below.
        p.attribs[a] = glGetAttribLocation(id, kAttribNames[a]);
    }
    p.viewRect = glGetUniformLocation(id, "u_viewRect");
    p.viewTexel = glGetUniformLocation(id, "u_viewTexel");
    p.view = glGetUniformLocation(id, "u_view");
    p.invView = glGetUniformLocation(id, "u_invView");
    p.proj = glGetUniformLocation(id, "u_proj");
    p.invProj = glGetUniformLocation(id, "u_invProj");
    p.viewProj = glGetUniformLocation(id, "u_viewProj");
    p.invViewProj = glGetUniformLocation(id, "u_invViewProj");
    p.model = glGetUniformLocation(id, "u_model");
    p.modelView = glGetUniformLocation(id, "u_modelView");
    p.modelViewProj = glGetUniformLocation(id, "u_modelViewProj");
    p.alphaRef4 = glGetUniformLocation(id, "u_alphaRef4");
    return true;
}

void GlesBackend::destroyProgram(uint16_t idx) {
    if (idx < m_programs.size() && m_programs[idx].id) {
        glDeleteProgram(m_programs[idx].id);
        m_programs[idx] = {};
    }
}

void GlesBackend::createUniform(uint16_t idx, const std::string& name, UniformType::Enum type,
                                uint16_t num) {
    slot(m_uniforms, idx) = {name, type, num};
    // A handle index may be reused for another name: forget cached locations.
    for (auto& p : m_programs) {
        if (idx < p.uniformLocations.size()) {
            // GL itself uses -1 for a uniform the program lacks, so a forgotten location needs a
            // different value.
            p.uniformLocations[idx] = -2;
        }
    }
}

void GlesBackend::destroyUniform(uint16_t idx) {
    if (idx < m_uniforms.size()) {
        m_uniforms[idx] = {};
    }
}

// ---- textures -----------------------------------------------------------------------------------

GlFormat GlesBackend::formatOf(TextureFormat::Enum format) const {
    switch (format) {
        case TextureFormat::R8:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::R16:
            // Without norm16 there is no filterable 16-bit format to use, so the values are kept
            // as 32-bit floats and upload() converts them.
            return m_norm16 ? GlFormat{GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT}
                            : GlFormat{GL_R32F, GL_RED, GL_FLOAT, false, true};
        case TextureFormat::RG8:
            return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        case TextureFormat::RGBA4:
            return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        case TextureFormat::RGBA8:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::BGRA8:
            // Stored as RGBA8; the last flag has upload() reorder the caller's bytes.
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true};
        case TextureFormat::D16:
            return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        case TextureFormat::D24:
            return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        case TextureFormat::D24S8:
            return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        case TextureFormat::D32:
            return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        case TextureFormat::RGBA32F:
            return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        default:
            return {};
    }
}

// Allocates fixed storage for all mips and layers, then fills level 0 if there is data and derives
// the smaller levels from it. The slot is cleared without deleting a texture it held, so a reused
// index has to be destroyed first.
bool GlesBackend::createTexture(uint16_t idx, const TextureDesc& desc, const uint8_t* data,
                                uint32_t) {
    GlTexture& t = slot(m_textures, idx);
    t = {};
    t.desc = desc;
    t.format = formatOf(desc.info.format);
    if (!t.format.internalFormat) {
        return false;
    }
    t.target = desc.info.numLayers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    // Drains errors left by earlier calls; otherwise the check after allocation would blame them
    // on this texture.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &t.id);
    glBindTexture(t.target, t.id);
    if (t.target == GL_TEXTURE_2D_ARRAY) {
        glTexStorage3D(t.target, desc.info.numMips, t.format.internalFormat, desc.info.width,
                       desc.info.height, desc.info.numLayers);
    } else {
        glTexStorage2D(t.target, desc.info.numMips, t.format.internalFormat, desc.info.width,
                       desc.info.height);
    }
    glTexParameteri(t.target, GL_TEXTURE_MAX_LEVEL, desc.info.numMips - 1);
    if (GLenum err = glGetError(); err != GL_NO_ERROR) {
        spdlog::error("gfx: cannot create texture {}x{} {} (gl error 0x{:x})", desc.info.width,
                      desc.info.height, getName(desc.info.format), err);
        glDeleteTextures(1, &t.id);
        t = {};
        return false;
    }
    if (data) {
        // Layers follow one another without padding. At 4 bytes per pixel a 64x32 texture has a
        // pitch of 256 and 8192 bytes per layer, so layer 2 starts at byte 16384.
        uint32_t pitch = desc.info.width * bytesPerPixel(desc.info.format);
        uint32_t layerBytes = pitch * desc.info.height;
        for (uint16_t layer = 0; layer < desc.info.numLayers; ++layer) {
            upload(t, layer, 0, {0, 0, desc.info.width, desc.info.height},
                   data + size_t(layer) * layerBytes, pitch);
        }
        // Waits until the loop is done, because one call builds the mips of all layers from their
        // level 0.
        if (desc.info.numMips > 1) {
            glBindTexture(t.target, t.id);
            glGenerateMipmap(t.target);
        }
    }
    glBindTexture(t.target, 0);
    return true;
}

// Copies one rectangle into a mip of a layer, with pitch as the distance in bytes between source
// rows. Tightly packed data that needs no conversion goes straight to GL; the rest is rebuilt in a
// temporary without touching the caller's bytes. The texture stays bound afterwards, so callers
// unbind it.
void GlesBackend::upload(GlTexture& t, uint16_t layer, uint8_t mip, const Rect& r,
                         const uint8_t* data, uint32_t pitch) {
    uint32_t bpp = bytesPerPixel(t.desc.info.format);
    // Repack when rows are padded or the bytes need converting.
    std::vector<uint8_t> packed;
    const void* pixels = data;
    // For example, an R8 rectangle 10 pixels wide cut from rows of 16 bytes has a pitch of 16
    // against 10, so it is repacked into 10-byte rows.
    if (t.format.swapRedBlue || t.format.shortToFloat || pitch != r.width * bpp) {
        uint32_t outBpp = t.format.shortToFloat ? 4 : bpp;
        packed.resize(size_t(r.width) * r.height * outBpp);
        for (uint16_t row = 0; row < r.height; ++row) {
            const uint8_t* src = data + size_t(row) * pitch;
            uint8_t* dst = packed.data() + size_t(row) * r.width * outBpp;
            if (t.format.shortToFloat) {
                for (uint16_t x = 0; x < r.width; ++x) {
                    uint16_t v;
                    // Copied bytewise because the source may not be aligned for 16-bit reads.
                    // Dividing by 65535 maps the full range to 0..1, so 65535 becomes 1.0, as a
                    // normalised format would give when sampled.
                    std::memcpy(&v, src + x * 2, 2);
                    float fv = float(v) / 65535.0f;
                    std::memcpy(dst + x * 4, &fv, 4);
                }
            } else {
                std::memcpy(dst, src, size_t(r.width) * bpp);
                if (t.format.swapRedBlue) {
                    // Exchanges bytes 0 and 2 of each 4-byte pixel, turning B,G,R,A into R,G,B,A;
                    // green and alpha stay in place.
                    for (uint16_t x = 0; x < r.width; ++x)
                        std::swap(dst[x * 4], dst[x * 4 + 2]);
                }
            }
        }
        // packed is declared outside this block so that it is still alive when GL reads from it
        // below.
        pixels = packed.data();
    }
    glBindTexture(t.target, t.id);
    if (t.target == GL_TEXTURE_2D_ARRAY) {
        glTexSubImage3D(t.target, mip, r.x, r.y, layer, r.width, r.height, 1, t.format.format,
                        t.format.type, pixels);
    } else {
        glTexSubImage2D(t.target, mip, r.x, r.y, r.width, r.height, t.format.format, t.format.type,
                        pixels);
    }
}

void GlesBackend::updateTexture(uint16_t idx, uint16_t layer, uint8_t mip, const Rect& rect,
                                const uint8_t* data, uint32_t pitch) {
    if (idx < m_textures.size() && m_textures[idx].id) {
        upload(m_textures[idx], layer, mip, rect, data, pitch);
        glBindTexture(m_textures[idx].target, 0);
    }
}

// A native id of 0 only asks for the current GL name. Any other id replaces the texture: one we
// own is deleted, and the new one is marked external so that destroyTexture() and shutdown() leave
// it alone. Target, format and size are not updated, so the native texture should match the
// description held here.
uintptr_t GlesBackend::overrideTexture(uint16_t idx, uintptr_t native) {
    GlTexture& t = slot(m_textures, idx);
    if (native == 0) {
        return t.id;
    }
    if (t.id && !t.external) {
        glDeleteTextures(1, &t.id);
    }
    t.id = GLuint(native);
    t.external = true;
    return native;
}

void GlesBackend::destroyTexture(uint16_t idx) {
    if (idx < m_textures.size()) {
        GlTexture& t = m_textures[idx];
        if (t.id && !t.external) {
            glDeleteTextures(1, &t.id);
        }
        t = {};
    }
}

// Attaches textures that must already exist, since they are looked up without a check. The draw
// buffer list is state of the frame buffer object, so it is set, and completeness tested, while fb
// is bound. If incomplete, the object is deleted and the slot cleared.
bool GlesBackend::createFrameBuffer(uint16_t idx, const std::vector<Attachment>& attachments) {
    GlFrameBuffer& fb = slot(m_frameBuffers, idx);
    fb = {};
    glGenFramebuffers(1, &fb.id);
    glBindFramebuffer(GL_FRAMEBUFFER, fb.id);
    std::vector<GLenum> drawBuffers;
    for (const Attachment& a : attachments) {
        const GlTexture& t = m_textures[a.handle.idx];
        GLenum point;
        if (isDepthFormat(t.desc.info.format)) {
            // D24S8 carries stencil as well and needs the combined point; with the depth point
            // alone, stencil tests would have nothing to work on.
            point = t.desc.info.format == TextureFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                               : GL_DEPTH_ATTACHMENT;
        } else {
            // Only colour textures are numbered, so the order colour, depth, colour gives colour
            // points 0 and 1 without a gap.
            point = GL_COLOR_ATTACHMENT0 + fb.numColour++;
            drawBuffers.push_back(point);
            if (fb.width == 0) {
                // The first colour attachment sets the size, taken at its mip: 1024x512 at mip 2
                // gives 256x128. The lower bound of 1 covers a side that shifts down to 0.
                fb.width = uint16_t(std::max(1, t.desc.info.width >> a.mip));
                fb.height = uint16_t(std::max(1, t.desc.info.height >> a.mip));
            }
        }
        if (t.target == GL_TEXTURE_2D_ARRAY) {
            glFramebufferTextureLayer(GL_FRAMEBUFFER, point, t.id, a.mip, a.layer);
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, t.id, a.mip);
        }
        if (fb.width == 0 && &a == &attachments.back()) {
            fb.width = t.desc.info.width;
            fb.height = t.desc.info.height;
        }
    }
    // With depth alone there is no colour to write or read, so both are switched off in place of
    // the default, colour point 0.
    if (drawBuffers.empty()) {
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    } else {
        glDrawBuffers(GLsizei(drawBuffers.size()), drawBuffers.data());
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        spdlog::error("gfx: frame buffer incomplete (0x{:x})", status);
        glDeleteFramebuffers(1, &fb.id);
        fb = {};
        return false;
    }
    return true;
}

// Deletes only the frame buffer object; the attached textures keep their own slots and lifetime.
void GlesBackend::destroyFrameBuffer(uint16_t idx) {
    if (idx < m_frameBuffers.size() && m_frameBuffers[idx].id) {
        glDeleteFramebuffers(1, &m_frameBuffers[idx].id);
        m_frameBuffers[idx] = {};
    }
}

}  // namespace gfx::detail
