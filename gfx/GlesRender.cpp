// OpenGL ES back end: frame replay, state decoding, blits and read-backs.

#include <SDL2/SDL.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>

#include "gfx/Frontend.h"
#include "gfx/GlesBackend.h"
#include "gfx/Matrix.h"
#include "gfx/PresentHook.h"

namespace gfx::detail {
namespace {

// Replays one recorded frame as GL calls. execute() uploads the transient buffers, walks the views
// in their recorded order, and runs each view's blits, then its clear, then its draws, before
// serving read-backs and screen shots and presenting. runDraw() turns one draw record into
// program, fixed state, vertex streams, textures, uniforms and a draw call, decoding packed state
// bits through the lookup tables below. Draws share one vertex array object, and blits and
// read-backs share scratch frame buffers, so state left by one step is visible to the next. That
// is why steps set what they depend on, and detach what they attached to the scratch buffers.
const GLenum kDepthFunc[] = {GL_ALWAYS,  GL_LESS,     GL_LEQUAL, GL_EQUAL, GL_GEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_NEVER,  GL_ALWAYS};
// Indexed by one 4-bit field of the blend state. All sixteen slots are filled, so any nibble is a
// valid index; 0, 14 and 15 fall back to GL_ZERO.
const GLenum kBlendFactor[] = {GL_ZERO,
                               GL_ZERO,
                               GL_ONE,
                               GL_SRC_COLOR,
                               GL_ONE_MINUS_SRC_COLOR,
                               GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA,
                               GL_DST_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA,
                               GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR,
                               GL_SRC_ALPHA_SATURATE,
                               GL_CONSTANT_COLOR,
                               GL_ONE_MINUS_CONSTANT_COLOR,
                               GL_ZERO,
                               GL_ZERO};
// Indexed by a 3-bit field; values 5 to 7 fall back to GL_FUNC_ADD, so a masked value cannot run
// past the table.
const GLenum kBlendEquation[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                 GL_MIN,      GL_MAX,           GL_FUNC_ADD,
                                 GL_FUNC_ADD, GL_FUNC_ADD};
const GLenum kStencilFunc[] = {GL_ALWAYS,  GL_LESS,     GL_LEQUAL, GL_EQUAL, GL_GEQUAL,
                               GL_GREATER, GL_NOTEQUAL, GL_NEVER,  GL_ALWAYS};
// Eight entries to match the "& 7" in stencilFace(). The order defines the meaning of the packed
// bits: 0 is GL_ZERO and 1 is GL_KEEP, so an all-zero op field does not mean "leave the stencil
// alone".
const GLenum kStencilOp[] = {GL_ZERO, GL_KEEP,      GL_REPLACE, GL_INCR_WRAP,
                             GL_INCR, GL_DECR_WRAP, GL_DECR,    GL_INVERT};
const GLenum kPrimitive[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_LINES,     GL_LINE_STRIP,
                             GL_POINTS,    GL_TRIANGLES,      GL_TRIANGLES, GL_TRIANGLES};
// Indexed directly by AttribType::Enum in runDraw(), so the entries must stay in that enum's
// order.
const GLenum kAttribType[] = {GL_UNSIGNED_BYTE, GL_SHORT, GL_HALF_FLOAT, GL_FLOAT};

// Expects one axis' two wrap bits already shifted down to 0..3; sampler() does the shifting.
GLenum wrapOf(uint32_t bits) {
    switch (bits) {
        case 1:
            return GL_MIRRORED_REPEAT;
        case 2:
        case 3:
            return GL_CLAMP_TO_EDGE;  // no border colour on ES 3.0
        default:
            return GL_REPEAT;
    }
}

void stencilFace(GLenum face, uint32_t word) {
    // The test field can hold more values than the table has entries, so it is clamped to 8, the
    // last slot, which is GL_ALWAYS.
    uint32_t test = std::min<uint32_t>((word & STENCIL_TEST_MASK) >> STENCIL_TEST_SHIFT, 8);
    // The reference value is masked but not shifted: it occupies the lowest bits of the word.
    glStencilFuncSeparate(face, kStencilFunc[test], GLint(word & STENCIL_FUNC_REF_MASK),
                          (word & STENCIL_FUNC_RMASK_MASK) >> STENCIL_FUNC_RMASK_SHIFT);
    // Each op sits in a 4-bit slot but only its low three bits count, so a slot of 0x9 selects
    // entry 1, GL_KEEP. The order follows GL: stencil fail, depth fail, pass.
    glStencilOpSeparate(face, kStencilOp[(word >> STENCIL_OP_FAIL_S_SHIFT) & 0xf & 7],
                        kStencilOp[(word >> STENCIL_OP_FAIL_Z_SHIFT) & 0xf & 7],
                        kStencilOp[(word >> STENCIL_OP_PASS_Z_SHIFT) & 0xf & 7]);
}

/// GL rectangles count from the bottom; view rectangles from the top.
GLint flipY(const Rect& r, uint16_t targetHeight) {
    // With a 720-high target, a rectangle at y 10 of height 100 starts at 720 - 10 - 100 = 610
    // from the bottom. A rectangle reaching below the target gives a negative result, hence the
    // signed type.
    return GLint(targetHeight) - GLint(r.y) - GLint(r.height);
}

}  // namespace

// Returns a sampler object for this combination, creating it on first use and keeping it in
// m_samplers. Cached objects are shared between textures, so their parameters must not be changed
// afterwards.
GLuint GlesBackend::sampler(uint32_t flags, bool filterable, bool hasMips) {
    flags &= SAMPLER_BITS_MASK;
    // ES treats a texture whose format cannot be filtered as incomplete when sampled linearly, so
    // point sampling is forced. Doing this before the key is built lets such textures share the
    // entry of an explicit point request.
    if (!filterable) {
        flags |= SAMPLER_POINT;
    }
    // The top bit separates mipmapped from single-level variants, since they need different
    // minification filters for equal flags. This relies on SAMPLER_BITS_MASK leaving bit 31 free.
    uint32_t key = flags | (hasMips ? 0x80000000u : 0);
    auto it = m_samplers.find(key);
    if (it != m_samplers.end()) {
        return it->second;
    }
    GLuint s = 0;
    glGenSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(wrapOf(flags & SAMPLER_U_MASK)));
    // wrapOf() wants values 0..3, and the three axes are packed two bits apart: U at bit 0, V at
    // bit 2, W at bit 4.
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(wrapOf((flags & SAMPLER_V_MASK) >> 2)));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(wrapOf((flags & SAMPLER_W_MASK) >> 4)));
    // Only the exact point value selects nearest; any other setting in the min or mag field ends
    // up linear.
    bool minPoint = (flags & SAMPLER_MIN_MASK) == SAMPLER_MIN_POINT;
    bool magPoint = (flags & SAMPLER_MAG_MASK) == SAMPLER_MAG_POINT;
    bool mipPoint = (flags & SAMPLER_MIP_MASK) != 0;
    GLenum minFilter = minPoint ? (mipPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR)
                                : (mipPoint ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    if (!hasMips) {
        minFilter = minPoint ? GL_NEAREST : GL_LINEAR;  // a single level has no chain to use
    }
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magPoint ? GL_NEAREST : GL_LINEAR);
    m_samplers.emplace(key, s);
    return s;
}

// Binds the frame buffer and reports its size and colour attachment count. An invalid,
// out-of-range or destroyed handle falls back to the back buffer, which is GL's frame buffer 0 in
// a window and the off-screen m_backBuffer otherwise.
void GlesBackend::bindTarget(FrameBufferHandle fb, uint16_t& width, uint16_t& height,
                             uint32_t& numColour) {
    if (isValid(fb) && fb.idx < m_frameBuffers.size() && m_frameBuffers[fb.idx].id) {
        const GlFrameBuffer& f = m_frameBuffers[fb.idx];
        glBindFramebuffer(GL_FRAMEBUFFER, f.id);
        width = f.width;
        height = f.height;
        numColour = f.numColour;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_window ? 0 : m_backBuffer);
    width = m_width;
    height = m_height;
    numColour = 1;
}

void GlesBackend::clearView(const ViewState& view, uint32_t numColour) {
    // Clears obey the write masks, and the previous draw may have left some of them off. Without
    // this reset, a clear after a draw with depth writes disabled would leave the old depth in
    // place.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    if (view.clearFlags & CLEAR_COLOR) {
        // The colour is packed as 0xRRGGBBAA: 0xff8000ff becomes 1.0, about 0.502, 0.0, 1.0.
        const GLfloat rgba[4] = {float((view.clearRgba >> 24) & 0xff) / 255.0f,
                                 float((view.clearRgba >> 16) & 0xff) / 255.0f,
                                 float((view.clearRgba >> 8) & 0xff) / 255.0f,
                                 float(view.clearRgba & 0xff) / 255.0f};
        // glClearBufferfv clears one draw buffer at a time, so each colour attachment gets its own
        // call. A depth-only target has a count of 0 and skips the loop.
        for (uint32_t i = 0; i < numColour; ++i) {
            glClearBufferfv(GL_COLOR, GLint(i), rgba);
        }
    }
    if (view.clearFlags & CLEAR_DEPTH) {
        glClearBufferfv(GL_DEPTH, 0, &view.clearDepth);
    }
    if (view.clearFlags & CLEAR_STENCIL) {
        GLint s = view.clearStencil;
        glClearBufferiv(GL_STENCIL, 0, &s);
    }
}

// Sets or disables each state group on every draw instead of tracking changes, so the result does
// not depend on what the previous draw or a clear left behind.
void GlesBackend::applyState(uint64_t state, uint32_t blendFactor, uint32_t front, uint32_t back) {
    glColorMask((state & STATE_WRITE_R) != 0, (state & STATE_WRITE_G) != 0,
                (state & STATE_WRITE_B) != 0, (state & STATE_WRITE_A) != 0);
    uint32_t depthTest = uint32_t((state & STATE_DEPTH_TEST_MASK) >> STATE_DEPTH_TEST_SHIFT);
    bool writeZ = (state & STATE_WRITE_Z) != 0;
    if (depthTest != 0 || writeZ) {
        // Depth writes need the test enabled in GL; "no test" then means always.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(depthTest ? kDepthFunc[std::min(depthTest, 8u)] : GL_ALWAYS);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(writeZ ? GL_TRUE : GL_FALSE);

    uint64_t blend = (state & STATE_BLEND_MASK) >> STATE_BLEND_SHIFT;
    if (blend) {
        glEnable(GL_BLEND);
        // The four nibbles are, from the lowest, source colour, destination colour, source alpha
        // and destination alpha. For 0x6565 both pairs become GL_SRC_ALPHA and
        // GL_ONE_MINUS_SRC_ALPHA.
        glBlendFuncSeparate(kBlendFactor[blend & 0xf], kBlendFactor[(blend >> 4) & 0xf],
                            kBlendFactor[(blend >> 8) & 0xf], kBlendFactor[(blend >> 12) & 0xf]);
        uint64_t eq = (state & STATE_BLEND_EQUATION_MASK) >> STATE_BLEND_EQUATION_SHIFT;
        // Two 3-bit equations are packed together: the low one for colour, the next for alpha.
        glBlendEquationSeparate(kBlendEquation[eq & 7], kBlendEquation[(eq >> 3) & 7]);
        glBlendColor(float((blendFactor >> 24) & 0xff) / 255.0f,
                     float((blendFactor >> 16) & 0xff) / 255.0f,
                     float((blendFactor >> 8) & 0xff) / 255.0f, float(blendFactor & 0xff) / 255.0f);
    } else {
        glDisable(GL_BLEND);
    }

    uint64_t cull = (state & STATE_CULL_MASK) >> STATE_CULL_SHIFT;
    // The cull values below are mapped to front or back relative to this winding, so toggling
    // STATE_FRONT_CCW also changes which triangles a given cull value removes.
    glFrontFace((state & STATE_FRONT_CCW) ? GL_CCW : GL_CW);
    if (cull == 1 || cull == 2) {
        // With clockwise front faces, CULL_CW removes the front (clockwise) faces.
        glEnable(GL_CULL_FACE);
        glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }

    // GL has a single enable for both faces, so a test on either one turns stencilling on and both
    // faces must then be configured.
    if ((front & STENCIL_TEST_MASK) || (back & STENCIL_TEST_MASK)) {
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0xff);
        stencilFace(GL_FRONT, front);
        stencilFace(GL_BACK, back);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
}

// Copies a rectangle between two textures without scaling, as width and height are shared by both
// sides. Does nothing if either texture is out of range or has no GL object. Leaves both frame
// buffer bindings at 0, so the caller has to bind its target afterwards.
void GlesBackend::runBlit(const Blit& b) {
    if (b.src >= m_textures.size() || b.dst >= m_textures.size() || !m_textures[b.src].id ||
        !m_textures[b.dst].id) {
        return;
    }
    const GlTexture& src = m_textures[b.src];
    const GlTexture& dst = m_textures[b.dst];
    bool depth = isDepthFormat(src.desc.info.format);
    // The attachment point follows the source format and is used for both textures, so source and
    // destination must be of the same kind. D24S8 needs the combined point for its stencil part to
    // be copied along.
    GLenum point = depth
                       ? (src.desc.info.format == TextureFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                       : GL_DEPTH_ATTACHMENT)
                       : GL_COLOR_ATTACHMENT0;
    auto attach = [&](GLenum target, const GlTexture& t, uint8_t mip, uint16_t layer) {
        if (t.target == GL_TEXTURE_2D_ARRAY) {
            glFramebufferTextureLayer(target, point, t.id, mip, layer);
        } else {
            glFramebufferTexture2D(target, point, GL_TEXTURE_2D, t.id, mip);
        }
    };
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    attach(GL_READ_FRAMEBUFFER, src, b.srcMip, b.srcZ);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    attach(GL_DRAW_FRAMEBUFFER, dst, b.dstMip, b.dstZ);
    if (!depth) {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        GLenum buf = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buf);
    }
    // The scissor rectangle also limits glBlitFramebuffer, and an earlier clear or draw may have
    // left one enabled.
    glDisable(GL_SCISSOR_TEST);
    // GL_NEAREST is mandatory for depth and stencil blits, and loses nothing at a 1:1 size.
    glBlitFramebuffer(b.srcX, b.srcY, b.srcX + b.width, b.srcY + b.height, b.dstX, b.dstY,
                      b.dstX + b.width, b.dstY + b.height,
                      depth ? GL_DEPTH_BUFFER_BIT |
                                  (point == GL_DEPTH_STENCIL_ATTACHMENT ? GL_STENCIL_BUFFER_BIT : 0)
                            : GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // A default GlTexture has id 0 and a 2D target, so attach() detaches here. Otherwise a depth
    // texture would stay on the scratch frame buffer and be combined with the colour texture of a
    // later blit.
    attach(GL_READ_FRAMEBUFFER, GlTexture{}, 0, 0);
    attach(GL_DRAW_FRAMEBUFFER, GlTexture{}, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// Issues one draw into the target that execute() has already bound. The view passed in must have
// its rectangle resolved, since the uniforms are derived from it, and targetHeight must belong to
// the bound target for the scissor flip to be right. A draw whose program is missing is dropped.
void GlesBackend::runDraw(const Frame& frame, const Draw& d, const ViewState& view,
                          uint16_t targetHeight, const std::vector<VertexLayout>& layouts) {
    if (d.program >= m_programs.size() || !m_programs[d.program].id) {
        return;
    }
    GlProgram& p = m_programs[d.program];
    glUseProgram(p.id);
    applyState(d.state, d.blendFactor, d.frontStencil, d.backStencil);

    // The draw's own scissor replaces the view's; the two are not intersected. If both are empty
    // the test is turned off, which also undoes the scissor execute() enabled for the clear.
    Rect scissor = d.scissor.isEmpty() ? view.scissor : d.scissor;
    if (!scissor.isEmpty()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor.x, flipY(scissor, targetHeight), scissor.width, scissor.height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }

    // Vertex streams.
    std::array<bool, Attrib::Count> bound{};
    uint32_t numVertices = d.numVertices;
    for (uint8_t s = 0; s < d.numStreams; ++s) {
        const StreamRef& ref = d.streams[s];
        if (ref.handle == kInvalidHandle || ref.layout >= layouts.size()) {
            continue;
        }
        GLuint id = ref.kind == BufferKind::Transient ? m_transientVb.id
                                                      : buffer(ref.kind, false, ref.handle).id;
        const VertexLayout& layout = layouts[ref.layout];
        // Stream 0 sets the vertex count and later streams can only lower it: 100 vertices in
        // stream 0 and 60 in stream 1 draw 60, so no stream is read past its recorded count.
        numVertices = s == 0 ? ref.numVertices : std::min(numVertices, ref.numVertices);
        glBindBuffer(GL_ARRAY_BUFFER, id);
        // The start vertex is folded into the attribute pointers: start 10 with a stride of 20
        // gives byte 200. Indices therefore count from startVertex, which stands in for the
        // base-vertex draw call that ES 3.0 lacks.
        size_t base = size_t(ref.startVertex) * layout.getStride();
        for (int a = 0; a < Attrib::Count; ++a) {
            auto attrib = Attrib::Enum(a);
            GLint loc = p.attribs[a];
            // When several streams carry the same attribute, the first one wins.
            if (loc < 0 || !layout.has(attrib) || bound[a]) {
                continue;
            }
            uint8_t num;
            AttribType::Enum type;
            bool normalized, asInt;
            layout.decode(attrib, num, type, normalized, asInt);
            const void* offset = reinterpret_cast<const void*>(base + layout.getOffset(attrib));
            glEnableVertexAttribArray(GLuint(loc));
            // Half and float data cannot go through the integer pointer call, so asInt is ignored
            // for them.
            if (asInt && type != AttribType::Half && type != AttribType::Float) {
                glVertexAttribIPointer(GLuint(loc), num, kAttribType[type], layout.getStride(),
                                       offset);
            } else {
                glVertexAttribPointer(GLuint(loc), num, kAttribType[type], normalized,
                                      layout.getStride(), offset);
            }
            bound[a] = true;
        }
    }
    // The vertex array object is shared by all draws, so an attribute enabled earlier would still
    // point into an old buffer. Once disabled, the shader reads the constant attribute value
    // instead.
    for (int a = 0; a < Attrib::Count; ++a) {
        if (p.attribs[a] >= 0 && !bound[a]) {
            glDisableVertexAttribArray(GLuint(p.attribs[a]));
        }
    }

    // Textures.
    for (uint8_t stage = 0; stage < kMaxTextureStages; ++stage) {
        const TextureBinding& b = d.textures[stage];
        if (b.texture == kInvalidHandle || b.texture >= m_textures.size() ||
            !m_textures[b.texture].id) {
            continue;
        }
        const GlTexture& t = m_textures[b.texture];
        // The sentinel means the binding did not choose its own sampling, so the flags given at
        // texture creation apply.
        uint32_t flags = b.flags == SAMPLER_USE_TEXTURE_FLAGS ? uint32_t(t.desc.flags) : b.flags;
        // R16 kept as R32F can be filtered only where float textures support linear filtering;
        // depth textures are never filtered here.
        bool filterable = !t.format.shortToFloat || m_floatLinear;
        filterable = filterable && !isDepthFormat(t.desc.info.format);
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(t.target, t.id);
        // A bound sampler object overrides the texture's own parameters, so one texture can be
        // sampled differently by different draws.
        glBindSampler(stage, sampler(flags, filterable, t.desc.info.numMips > 1));
    }

    // Uniforms captured at submit.
    for (uint32_t i = d.uniformBegin; i < d.uniformEnd; ++i) {
        const UniformRef& u = frame.uniforms[i];
        if (u.handle >= m_uniforms.size()) {
            continue;
        }
        // The per-program location cache grows on demand, with new slots marked -2. Resizing comes
        // before the reference below is taken, because it may move the storage.
        if (p.uniformLocations.size() <= u.handle) {
            p.uniformLocations.resize(size_t(u.handle) + 1, -2);
        }
        GLint& loc = p.uniformLocations[u.handle];
        const GlUniform& info = m_uniforms[u.handle];
        // GL answers -1 for a name the program does not use. That answer is cached too, so the
        // slow lookup by name happens once per program and uniform.
        if (loc == -2) {
            loc = glGetUniformLocation(p.id, info.name.c_str());
        }
        if (loc < 0) {
            continue;
        }
        // The offset counts floats, not bytes. The data there must cover the full declared array,
        // as the calls below upload info.num elements.
        const float* v = frame.uniformData.data() + u.offset;
        switch (info.type) {
            case UniformType::Sampler:
                // Uniform data is stored as floats throughout, so the texture unit number is
                // converted back to an integer.
                glUniform1i(loc, GLint(v[0]));
                break;
            case UniformType::Vec4:
                glUniform4fv(loc, info.num, v);
                break;
            case UniformType::Mat3:
                glUniformMatrix3fv(loc, info.num, GL_FALSE, v);
                break;
            case UniformType::Mat4:
                glUniformMatrix4fv(loc, info.num, GL_FALSE, v);
                break;
            default:
                break;
        }
    }

    // Uniforms derived from the view and the model matrix.
    if (p.viewRect >= 0) {
        const float r[4] = {float(view.rect.x), float(view.rect.y), float(view.rect.width),
                            float(view.rect.height)};
        glUniform4fv(p.viewRect, 1, r);
    }
    if (p.viewTexel >= 0) {
        // The size of one pixel relative to the view: a width of 1280 gives 0.00078125. A zero
        // size yields 0 instead of a division by zero.
        const float t[4] = {view.rect.width ? 1.0f / view.rect.width : 0.0f,
                            view.rect.height ? 1.0f / view.rect.height : 0.0f, 0, 0};
        glUniform4fv(p.viewTexel, 1, t);
    }
    Matrix viewProj = mul(view.proj, view.view);
    auto put = [](GLint loc, const Matrix& m) {
        if (loc >= 0) {
            glUniformMatrix4fv(loc, 1, GL_FALSE, m.data());
        }
    };
    put(p.view, view.view);
    put(p.proj, view.proj);
    put(p.viewProj, viewProj);
    put(p.model, d.model);
    // put() already ignores missing locations; the extra test here and below avoids computing an
    // inverse or product that the program does not use.
    if (p.invView >= 0)
        put(p.invView, inverse(view.view));
    if (p.invProj >= 0)
        put(p.invProj, inverse(view.proj));
    if (p.invViewProj >= 0)
        put(p.invViewProj, inverse(viewProj));
    if (p.modelView >= 0)
        put(p.modelView, mul(view.view, d.model));
    if (p.modelViewProj >= 0)
        put(p.modelViewProj, mul(viewProj, d.model));
    if (p.alphaRef4 >= 0) {
        // ES has no fixed alpha test, so the reference goes to the shader, scaled from 0..255 to
        // 0..1: 128 becomes about 0.502.
        float ref = float((d.state & STATE_ALPHA_REF_MASK) >> STATE_ALPHA_REF_SHIFT) / 255.0f;
        const float v[4] = {ref, 0, 0, 0};
        glUniform4fv(p.alphaRef4, 1, v);
    }

    GLenum mode = kPrimitive[(d.state & STATE_PT_MASK) >> STATE_PT_SHIFT];
    if (d.index.kind != BufferKind::None && d.index.handle != kInvalidHandle) {
        GLuint id = d.index.kind == BufferKind::Transient
                        ? m_transientIb.id
                        : buffer(d.index.kind, true, d.index.handle).id;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
        size_t size = d.index.index32 ? 4 : 2;
        // With a buffer bound, the last argument is a byte offset: first index 6 is byte 12 for
        // 16-bit indices and byte 24 for 32-bit ones.
        glDrawElements(mode, GLsizei(d.index.numIndices),
                       d.index.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(size_t(d.index.firstIndex) * size));
    } else if (numVertices != UINT32_MAX && numVertices > 0) {
        // Starts at 0 because startVertex is already in the attribute pointers. A count of
        // UINT32_MAX means that neither the draw nor a stream gave one, and nothing is drawn.
        glDrawArrays(mode, 0, GLsizei(numVertices));
    }
}

// Runs the whole frame on the calling thread, which must have the GL context current. The draws in
// frame.order must be grouped by view in the same sequence as frame.viewOrder, because they are
// consumed in a single forward pass.
void GlesBackend::execute(const Frame& frame, const std::vector<VertexLayout>& layouts,
                          Stats& stats) {
    auto begin = std::chrono::steady_clock::now();
    glBindVertexArray(m_vao);
    if (frame.transientVbUsed) {
        glBindBuffer(GL_ARRAY_BUFFER, m_transientVb.id);
        // Respecifying the whole store lets the driver hand out fresh memory instead of waiting
        // for draws of the previous frame that still read the old contents.
        glBufferData(GL_ARRAY_BUFFER, frame.transientVbUsed, frame.transientVb, GL_STREAM_DRAW);
    }
    if (frame.transientIbUsed) {
        // Index data is uploaded through GL_ARRAY_BUFFER on purpose: the element array binding
        // belongs to the bound vertex array object, and this leaves it untouched.
        glBindBuffer(GL_ARRAY_BUFFER, m_transientIb.id);
        glBufferData(GL_ARRAY_BUFFER, frame.transientIbUsed, frame.transientIb, GL_STREAM_DRAW);
    }
    size_t next = 0;
    for (const ViewId id : frame.viewOrder) {
        bool hasBlit = false;
        for (const Blit& b : frame.blits) {
            hasBlit = hasBlit || b.view == id;
        }
        // A view without draws or a touch still runs its blits, but is neither bound nor cleared.
        if (!frame.used[id] && !hasBlit) {
            continue;
        }
        const ViewState& view = frame.views[id];
        for (const Blit& b : frame.blits) {
            if (b.view == id) {
                runBlit(b);
            }
        }
        if (!frame.used[id]) {
            continue;
        }
        uint16_t width = 0, height = 0;
        uint32_t numColour = 0;
        // Must follow the blits, which leave frame buffer 0 bound.
        bindTarget(view.frameBuffer, width, height, numColour);
        Rect rect = view.rect.isEmpty() ? Rect{0, 0, width, height} : view.rect;
        glViewport(rect.x, flipY(rect, height), rect.width, rect.height);
        if (view.clearFlags != CLEAR_NONE) {
            // glClearBuffer ignores the viewport but obeys the scissor, so this confines the clear
            // to the view's rectangle.
            glEnable(GL_SCISSOR_TEST);
            glScissor(rect.x, flipY(rect, height), rect.width, rect.height);
            clearView(view, numColour);
        }
        // runDraw() gets a copy holding the resolved rectangle, so a view that left it empty still
        // sees the real target size in its uniforms.
        ViewState effective = view;
        effective.rect = rect;
        // "next" carries over from view to view and never goes back. A draw whose view is skipped
        // or out of sequence would stop it there and hold up all draws behind it.
        while (next < frame.order.size() && frame.draws[frame.order[next]].view == id) {
            runDraw(frame, frame.draws[frame.order[next]], effective, height, layouts);
            ++next;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Reads and screen shots come after all views, so they see the finished frame, and before the
    // swap, after which the window's back buffer contents are undefined.
    completeReads(frame);
    takeScreenShots(frame);
    // Only a change of error code is logged, so a fault repeated in every frame does not flood the
    // log.
    if (GLenum err = glGetError(); err != GL_NO_ERROR && err != m_lastError) {
        spdlog::warn("gfx: gl error 0x{:x} in frame {}", err, frame.number);
        m_lastError = err;
    }
    if (m_window) {
        // The hook runs while the finished image is still in the back buffer, just before it is
        // shown.
        if (const auto& hook = presentHook())
            hook();
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
    } else {
        glFlush();
    }
    auto end = std::chrono::steady_clock::now();
    // Both times come from the CPU's steady clock around this call, so they measure replay and
    // presentation here, including any wait in the swap, not execution on the GPU.
    stats.gpuTimeBegin =
        std::chrono::duration_cast<std::chrono::nanoseconds>(begin.time_since_epoch()).count();
    stats.gpuTimeEnd =
        std::chrono::duration_cast<std::chrono::nanoseconds>(end.time_since_epoch()).count();
}

// Reads mip 0, and layer 0 of an array, into tightly packed pixels of the texture's declared
// format. Returns false for a texture without a GL object and for depth formats, which have no
// colour to read.
bool GlesBackend::readPixels(const GlTexture& t, std::vector<uint8_t>& out) {
    if (!t.id || isDepthFormat(t.desc.info.format)) {
        return false;
    }
    uint32_t w = t.desc.info.width, h = t.desc.info.height;
    uint32_t bpp = bytesPerPixel(t.desc.info.format);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    if (t.target == GL_TEXTURE_2D_ARRAY) {
        glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.id, 0, 0);
    } else {
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.id, 0);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Zero-filled, so formats the switch below does not handle come back as zeros while the call
    // still returns true.
    out.assign(size_t(w) * h * bpp, 0);
    bool floatData = t.format.shortToFloat;
    // ES guarantees reading as RGBA, in bytes for normalised formats and in floats for float ones,
    // so everything is fetched as RGBA and repacked below. That takes 4 or 16 bytes per pixel, and
    // rows need no padding at the default pack alignment.
    std::vector<uint8_t> rgba(size_t(w) * h * 4 * (floatData ? 4 : 1));
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, floatData ? GL_FLOAT : GL_UNSIGNED_BYTE,
                 rgba.data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t* px = &rgba[i * 4];
        uint8_t* o = &out[i * bpp];
        switch (t.desc.info.format) {
            case TextureFormat::RGBA8:
                std::memcpy(o, px, 4);
                break;
            case TextureFormat::BGRA8:
                // The texture is held as RGBA8, so red and blue are swapped back to the order the
                // caller declared.
                o[0] = px[2], o[1] = px[1], o[2] = px[0], o[3] = px[3];
                break;
            case TextureFormat::RG8:
                o[0] = px[0], o[1] = px[1];
                break;
            case TextureFormat::R8:
                o[0] = px[0];
                break;
            case TextureFormat::RGBA4: {
                // Keeps the top four bits of each channel, red highest: 0xff, 0x80, 0x40, 0x10
                // pack to 0xf841.
                uint16_t v = uint16_t(((px[0] >> 4) << 12) | ((px[1] >> 4) << 8) |
                                      ((px[2] >> 4) << 4) | (px[3] >> 4));
                std::memcpy(o, &v, 2);
                break;
            }
            case TextureFormat::R16: {
                uint16_t v;
                if (floatData) {
                    float f;
                    // Float pixels are 16 bytes apart, so px, which steps by 4, does not apply
                    // here; red is the first float.
                    std::memcpy(&f, &rgba[i * 16], 4);
                    // Adding 0.5 rounds to nearest: 0.5 gives 32767.5 + 0.5 = 32768. The clamp
                    // keeps the result within 16 bits.
                    v = uint16_t(std::clamp(f, 0.0f, 1.0f) * 65535.0f + 0.5f);
                } else {
                    // Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 0x80
                    // becomes 0x8080 and 255 reaches the full 65535.
                    v = uint16_t(px[0] * 257);
                }
                std::memcpy(o, &v, 2);
                break;
            }
            default:
                break;
        }
    }
    return true;
}

// Delivers earlier reads that are due, then captures this frame's requests. A new request is
// delivered by a later call at the earliest, even if its readyFrame has already come, so the
// caller's memory must stay valid and large enough until then.
void GlesBackend::completeReads(const Frame& frame) {
    for (auto it = m_reads.begin(); it != m_reads.end();) {
        if (it->readyFrame <= frame.number) {
            std::memcpy(it->data, it->bytes.data(), it->bytes.size());
            it = m_reads.erase(it);
        } else {
            ++it;
        }
    }
    for (const ReadBack& r : frame.reads) {
        if (r.texture >= m_textures.size()) {
            continue;
        }
        GlPendingRead pending;
        // Pixels are captured now but handed over later, so later changes to the texture do not
        // affect them. On failure the caller's memory is left untouched and an error is logged.
        if (readPixels(m_textures[r.texture], pending.bytes)) {
            pending.data = r.data;
            pending.readyFrame = r.readyFrame;
            m_reads.push_back(std::move(pending));
        } else {
            spdlog::error("gfx: cannot read back texture {}", r.texture);
        }
    }
}

// Reads each requested target synchronously and passes it to the callback as BGRA. The pixels live
// in a local buffer, so a callback that needs them later must copy them.
void GlesBackend::takeScreenShots(const Frame& frame) {
    for (const auto& shot : frame.screenShots) {
        uint16_t width = 0, height = 0;
        uint32_t numColour = 0;
        bindTarget(shot.frameBuffer, width, height, numColour);
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER,
                          isValid(shot.frameBuffer) && shot.frameBuffer.idx < m_frameBuffers.size()
                              ? m_frameBuffers[shot.frameBuffer.idx].id
                              : (m_window ? 0 : m_backBuffer));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Swaps red and blue in place, turning RGBA into BGRA. Testing i + 3 rather than
        // subtracting from the size keeps an empty buffer from wrapping around.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            std::swap(pixels[i], pixels[i + 2]);
        if (m_callback) {
            // Rows are tightly packed at width * 4 bytes and run from the bottom up, as
            // glReadPixels returns them.
            m_callback->screenShot(shot.filePath.c_str(), width, height, width * 4u, pixels.data(),
                                   uint32_t(pixels.size()), true);
        }
    }
}

}  // namespace gfx::detail
