/*
 * Turns ImGui's draw data into GL calls. The constructor builds the program, buffers and font
 * texture and gives ImGui the texture's name, which comes back later in the draw commands. Each
 * draw() saves the GL state, sets its own, uploads one list at a time into the same two buffers,
 * issues its clipped commands and puts the state back. A GL context has to be current for
 * construction, drawing and destruction, and the ImGui context with its fonts has to exist before
 * construction.
 */
#pragma once

// A minimal OpenGL ES 3 renderer of ImGui draw lists: one program, one
// vertex and index buffer, the font texture; the GL state it touches is
// saved and restored around it, so the engine's cached state stays true.

#include <GLES3/gl3.h>
#include <imgui.h>

#include <cstddef>


namespace imgui_gles {

// The version directive has to stand on the first line of the source, so the raw string opens
// directly with it.
inline const char* kVertexShader = R"(#version 300 es
uniform mat4 u_projection;
in vec2 a_position;
in vec2 a_uv;
in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

inline const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
    o_color = v_color * texture(u_texture, v_uv);
}
)";

inline GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace imgui_gles

/// Draws ImGui's lists with OpenGL ES 3 in the current context.
class ImGuiGlesRenderer {
public:
    ImGuiGlesRenderer() {
        const GLuint vs = imgui_gles::compile(GL_VERTEX_SHADER, imgui_gles::kVertexShader);
        const GLuint fs = imgui_gles::compile(GL_FRAGMENT_SHADER, imgui_gles::kFragmentShader);
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        // Fixed locations take effect only at the next link, so they are bound before it.
        // pointVertices() and draw() rely on 0, 1 and 2 being position, uv and colour.
        glBindAttribLocation(program_, 0, "a_position");
        glBindAttribLocation(program_, 1, "a_uv");
        glBindAttribLocation(program_, 2, "a_color");
        glLinkProgram(program_);
        // The shaders are still attached, so GL only marks them here and frees them together with
        // the program.
        glDeleteShader(vs);
        glDeleteShader(fs);
        projection_ = glGetUniformLocation(program_, "u_projection");
        texture_ = glGetUniformLocation(program_, "u_texture");
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ibo_);
        glGenVertexArrays(1, &vao_);

        // The constructor binds its own texture, so the caller's binding is noted first and put
        // back at the end.
        GLint previousTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        glGenTextures(1, &font_);
        glBindTexture(GL_TEXTURE_2D, font_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
        // Four is GL's default alignment.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The GL name travels through ImGui as an opaque id, and draw() casts it back the same way
        // before binding.
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_)));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    }

    ~ImGuiGlesRenderer() {
        glDeleteTextures(1, &font_);
        glDeleteBuffers(1, &vbo_);
        glDeleteBuffers(1, &ibo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }

    void draw(ImDrawData* data, int width, int height) {
        // A window without area, as when minimised, is skipped before any state is touched.
        if (!data || data->CmdListsCount == 0 || width <= 0 || height <= 0)
            return;
        // Save what the engine's layer may expect to find unchanged.
        GLint program = 0, texture = 0, arrayBuffer = 0, vao = 0, activeTexture = 0;
        GLint viewport[4], scissor[4];
        GLint blendSrcRgb, blendDstRgb, blendSrcA, blendDstA, blendEqRgb, blendEqA;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        // Texture bindings belong to a unit. The active unit is saved first, then unit 0 is
        // selected so that the binding read next is the one draw() will overwrite.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcA);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstA);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqA);
        const GLboolean blend = glIsEnabled(GL_BLEND), cull = glIsEnabled(GL_CULL_FACE),
                        depth = glIsEnabled(GL_DEPTH_TEST), stencil = glIsEnabled(GL_STENCIL_TEST),
                        scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        GLboolean colorMask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);

        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Alpha has its own factors so that coverage adds up: half-transparent colour over an
        // opaque pixel gives 0.5 + 1 * 0.5 = 1. With the colour factors it would give 0.25 + 0.5 =
        // 0.75 and leave the pixel partly transparent.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glEnable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glViewport(0, 0, width, height);

        // Scale from ImGui's units to framebuffer pixels: a display 1280 wide drawn 2560 pixels
        // wide gives 2.
        const float sx = static_cast<float>(width) / data->DisplaySize.x;
        const float sy = static_cast<float>(height) / data->DisplaySize.y;
        const float l = data->DisplayPos.x, r = l + data->DisplaySize.x;
        const float t = data->DisplayPos.y, b = t + data->DisplaySize.y;
        // Column-major matrix from ImGui's space, with y downwards, to clip space. For a display
        // of 1280 by 720 at the origin, x = 0 becomes -1 and x = 1280 becomes 1, while y = 0
        // becomes 1 and y = 720 becomes -1.
        const float ortho[16] = {2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1, 0,
                                 (r + l) / (l - r), (t + b) / (b - t), 0, 1};
        glUseProgram(program_);
        glUniformMatrix4fv(projection_, 1, GL_FALSE, ortho);
        glUniform1i(texture_, 0);
        // The vertex array comes before the index buffer because it records that binding; in the
        // other order the caller's vertex array would be changed.
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        pointVertices(0);
        unsigned int vertexOffset = 0;
        for (int n = 0; n < data->CmdListsCount; ++n) {
            const ImDrawList* list = data->CmdLists[n];
            // Each upload replaces the contents but keeps the buffer's name, so the attribute
            // pointers stay valid from list to list. That is why vertexOffset is not reset per
            // list either.
            glBufferData(GL_ARRAY_BUFFER, list->VtxBuffer.Size * sizeof(ImDrawVert),
                         list->VtxBuffer.Data, GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, list->IdxBuffer.Size * sizeof(ImDrawIdx),
                         list->IdxBuffer.Data, GL_STREAM_DRAW);
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback) {
                    // The callback runs with this renderer's state in force, and the loop goes on
                    // with that state afterwards.
                    cmd.UserCallback(list, &cmd);
                    continue;
                }
                const float x0 = (cmd.ClipRect.x - l) * sx, y0 = (cmd.ClipRect.y - t) * sy;
                const float x1 = (cmd.ClipRect.z - l) * sx, y1 = (cmd.ClipRect.w - t) * sy;
                // An empty clip draws nothing, and a negative size would be a GL error.
                if (x1 <= x0 || y1 <= y0)
                    continue;
                // GL counts the scissor from the bottom edge. At height 1440 and scale 2, a clip
                // from y 100 to 300 becomes 200 to 600, so the box starts at 1440 - 600 = 840 and
                // is 400 high.
                glScissor(static_cast<GLint>(x0), static_cast<GLint>(height - y1),
                          static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
                glBindTexture(GL_TEXTURE_2D,
                              static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
                // The pointers are set again only when the offset changes, which includes the
                // return to 0 when a new list begins.
                if (cmd.VtxOffset != vertexOffset) {
                    vertexOffset = cmd.VtxOffset;
                    pointVertices(vertexOffset);
                }
                // IdxOffset counts indices while GL wants bytes: 300 with 16-bit indices becomes
                // 600.
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
            }
        }

        glBindVertexArray(static_cast<GLuint>(vao));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        // The texture goes back while unit 0 is still active; the caller's unit is selected only
        // after that.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glUseProgram(static_cast<GLuint>(program));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        glBlendEquationSeparate(static_cast<GLenum>(blendEqRgb), static_cast<GLenum>(blendEqA));
        glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb), static_cast<GLenum>(blendDstRgb),
                            static_cast<GLenum>(blendSrcA), static_cast<GLenum>(blendDstA));
        auto restore = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
        restore(GL_BLEND, blend);
        restore(GL_CULL_FACE, cull);
        restore(GL_DEPTH_TEST, depth);
        restore(GL_STENCIL_TEST, stencil);
        restore(GL_SCISSOR_TEST, scissorTest);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }

    /// A list of more than 65,536 vertices (a long list, much text) comes
    /// in parts whose 16-bit indices count from a vertex offset; GLES 3.0
    /// has no base vertex for its draws, so the attributes start there.
    static void pointVertices(unsigned int vertexOffset) {
        // The offset is turned into bytes: with ImGui's usual vertex of 20 bytes, vertex 60,000
        // starts at byte 1,200,000. The pointers refer to the array buffer bound at this moment,
        // so vbo_ has to be bound before the call.
        const std::size_t base = static_cast<std::size_t>(vertexOffset) * sizeof(ImDrawVert);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                              reinterpret_cast<void*>(base + IM_OFFSETOF(ImDrawVert, pos)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                              reinterpret_cast<void*>(base + IM_OFFSETOF(ImDrawVert, uv)));
        // Normalised, so the colour's bytes from 0 to 255 reach the shader as 0 to 1.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                              reinterpret_cast<void*>(base + IM_OFFSETOF(ImDrawVert, col)));
    }

private:
    GLuint program_ = 0, vbo_ = 0, ibo_ = 0, vao_ = 0, font_ = 0;
    GLint projection_ = -1, texture_ = -1;
};

