/*
 * Runs one shared ImGui instance on top of the gfx layer. A static record holds the context,
 * programs, layout, uniforms and font texture; create fills it and destroy releases it and resets
 * it. Between the two, each frame goes through beginFrame, which passes in size, time and pointer
 * state, then the caller's widgets, then endFrame, which hands ImGui's draw data to render. There,
 * the draw lists are copied into transient buffers and submitted command by command, each with its
 * own scissor, texture and program.
 */
#include "ui/imgui/ImGuiBackend.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "ui/renderer/BgfxRenderer.h"
#include "ui/texture/BgfxUtils.h"

namespace {

// A non-null context marks the whole record as live. The values last and lastScroll carry over
// from one beginFrame to the next, because ImGui wants differences rather than totals.
struct State {
    ImGuiContext* context = nullptr;
    gfx::ViewId view = 255;
    std::chrono::steady_clock::time_point last;
    int lastScroll = 0;
    gfx::ProgramHandle program, imageProgram;
    gfx::VertexLayout layout;
    gfx::UniformHandle sampler, imageLod;
    gfx::TextureHandle fontTexture;
};

State& state() {
    static State s;
    return s;
}

constexpr std::uint64_t kStateBlend = 0x010000000656500full;
constexpr std::uint64_t kStateOpaque = 0x010000000000000full;

}  // namespace

// Packs what render unpacks again from cmd.TextureId: handle 5 with blending and mip 2 becomes
// 0x02010005.
std::uint32_t ImGuiBackend::textureId(gfx::TextureHandle handle, bool blend, std::uint8_t mip) {
    return std::uint32_t(handle.idx) | (blend ? kBlendFlag : 0u) | std::uint32_t(mip) << 24;
}

bool ImGuiBackend::isCreated() {
    return state().context != nullptr;
}

// A second call returns at once, so a new font size or other font files take effect only after
// destroy.
void ImGuiBackend::create(float fontSize, const Fonts& fonts) {
    State& s = state();
    if (s.context)
        return;
    s.view = 255;
    s.lastScroll = 0;
    s.last = std::chrono::steady_clock::now();
    s.context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Size and time step are start values; beginFrame overwrites both before each NewFrame.
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    // With no ini name, ImGui neither loads nor saves window positions on disk.
    io.IniFilename = nullptr;
    // Lets ImGui put more than 65536 vertices in one list despite 16-bit indices. In return render
    // has to honour cmd.VtxOffset, which it passes to setVertexBuffer.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().FrameRounding = 4.0f;
    ImGui::GetStyle().WindowBorderSize = 0.0f;

    s.program = loadProgram(uiShaders(), "imgui_ocornut_vtx", "imgui_ocornut_frg");
    s.imageProgram = loadProgram(uiShaders(), "imgui_image_vtx", "imgui_image_frg");
    s.imageLod = gfx::createUniform("u_imageLodEnabled", gfx::UniformType::Vec4);
    // Must match ImDrawVert byte for byte, since render copies the vertices with memcpy: two
    // floats of position, two of texture coordinates and four colour bytes, normalised to 0..1.
    s.layout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .end();
    s.sampler = gfx::createUniform("s_tex", gfx::UniformType::Sampler);

    // Fonts: the text face, the project's icon font merged into it, and a
    // monospaced face; ImGui's built-in face when a file is missing.
    const std::string& regular = fonts.regular;
    const std::string& mono = fonts.monospace;
    // The first font added becomes ImGui's default, so the text face has to come before the
    // monospaced one.
    ImFont* font = regular.empty() ? io.Fonts->AddFontDefault()
                                   : io.Fonts->AddFontFromFileTTF(regular.c_str(), fontSize);
    // The pointer stays null after this fallback, and the icon merge below is then skipped.
    if (!font)
        io.Fonts->AddFontDefault();
    // Static because ImGui keeps the pointer and reads the ranges only when the atlas is built.
    // The pair is inclusive, 0xe900 to 0xe90b for twelve glyphs, and the 0 ends the list.
    static const ImWchar iconRanges[] = {0xe900, 0xe90b, 0};
    const std::string& icons = fonts.icons;
    if (!icons.empty() && font) {
        // Merge mode adds glyphs to the font added last, so this step has to stay between the text
        // face and the monospaced face.
        ImFontConfig merge;
        merge.MergeMode = true;
        io.Fonts->AddFontFromFileTTF(icons.c_str(), fontSize - 3.0f, &merge, iconRanges);
    }
    if (!mono.empty())
        io.Fonts->AddFontFromFileTTF(mono.c_str(), fontSize - 3.0f);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Builds the atlas from the fonts added so far, so every font must be added before this call.
    // The pixels belong to the atlas.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The atlas is RGBA bytes; the texture takes them as BGRA8 with red and
    // blue swapped (white glyphs, so the swap only matters for icons in colour).
    std::vector<std::uint8_t> bgra(pixels, pixels + std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    s.fontTexture = gfx::createTexture2D(static_cast<std::uint16_t>(width),
                                         static_cast<std::uint16_t>(height), false, 1,
                                         gfx::TextureFormat::BGRA8, 0,
                                         gfx::copy(bgra.data(), std::uint32_t(bgra.size())));
}

// Does nothing without a context, so calling it twice is harmless.
void ImGuiBackend::destroy() {
    State& s = state();
    if (!s.context)
        return;
    ImGui::DestroyContext(s.context);
    s.context = nullptr;
    for (auto* h : {&s.sampler, &s.imageLod})
        if (gfx::isValid(*h))
            gfx::destroy(*h);
    if (gfx::isValid(s.fontTexture))
        gfx::destroy(s.fontTexture);
    if (gfx::isValid(s.imageProgram))
        gfx::destroy(s.imageProgram);
    if (gfx::isValid(s.program))
        gfx::destroy(s.program);
    // Clears the clock, scroll total and handles along with the context, so that a later create
    // starts from a fresh record.
    s = State{};
}

// Needs a context from create, and must be paired with endFrame. The view given here is the one
// render draws into.
void ImGuiBackend::beginFrame(int pointerX, int pointerY, std::uint8_t buttons, int scroll,
                              std::uint16_t width, std::uint16_t height, int inputChar,
                              gfx::ViewId view) {
    State& s = state();
    s.view = view;
    ImGuiIO& io = ImGui::GetIO();
    if (inputChar >= 0)
        io.AddInputCharacter(static_cast<unsigned>(inputChar));
    io.DisplaySize = ImVec2(float(width), float(height));
    const auto now = std::chrono::steady_clock::now();
    // ImGui requires a positive time step; two calls within one clock tick would give 0, so the
    // step is at least one microsecond.
    io.DeltaTime = std::max(std::chrono::duration<float>(now - s.last).count(), 1e-6f);
    s.last = now;
    // The input API of this ImGui version: state fields instead of events.
    io.MousePos = ImVec2(float(pointerX), float(pointerY));
    // One bit per button, lowest first: a mask of 5 (binary 101) holds down buttons 0 and 2.
    for (int b = 0; b < 3; ++b)
        io.MouseDown[b] = (buttons >> b & 1) != 0;
    // The caller passes a running scroll total and ImGui wants the movement since the last frame:
    // 3 followed by 5 gives a wheel step of 2.
    io.MouseWheel = float(scroll - s.lastScroll);
    s.lastScroll = scroll;
    ImGui::NewFrame();
}

void ImGuiBackend::endFrame() {
    ImGui::Render();
    render(ImGui::GetDrawData());
}

void ImGuiBackend::render(ImDrawData* drawData) {
    State& s = state();
    if (!drawData)
        return;
    const int fbWidth = int(drawData->DisplaySize.x * drawData->FramebufferScale.x);
    const int fbHeight = int(drawData->DisplaySize.y * drawData->FramebufferScale.y);
    // Besides skipping an empty display, this keeps the divisions by w and h below away from zero.
    if (fbWidth <= 0 || fbHeight <= 0)
        return;
    gfx::setViewName(s.view, "ImGui");
    // Keeps submission order. ImGui relies on it for overlap, as later commands paint over earlier
    // ones.
    gfx::setViewMode(s.view, gfx::ViewMode::Sequential);
    const float x = drawData->DisplayPos.x, y = drawData->DisplayPos.y;
    const float w = drawData->DisplaySize.x, h = drawData->DisplaySize.y;
    float ortho[16];
    // left x, right x + w, top y, bottom y + h, near 0, far 1000.
    std::memset(ortho, 0, sizeof ortho);
    // Clip-space depth runs from -1 to 1 on some graphics back ends and from 0 to 1 on others; the
    // depth scale and offset below follow that.
    const bool homogeneous = gfx::getCaps()->homogeneousDepth;
    ortho[0] = 2.0f / w;
    ortho[5] = 2.0f / -h;
    ortho[10] = (homogeneous ? 2.0f : 1.0f) / 1000.0f;
    // Puts the origin at the top left. With x = 0 and w = 1280, pixel 0 maps to -1 and pixel 1280
    // to 2 - 1 = 1; the negative ortho[5] makes y grow downwards.
    ortho[12] = -(2 * x + w) / w;
    ortho[13] = (2 * y + h) / h;
    ortho[14] = homogeneous ? -1.0f : 0.0f;
    ortho[15] = 1.0f;
    gfx::setViewTransform(s.view, nullptr, ortho);
    gfx::setViewRect(s.view, 0, 0, std::uint16_t(w), std::uint16_t(h));
    const ImVec2 scale = drawData->FramebufferScale;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList* list = drawData->CmdLists[n];
        const auto numVertices = static_cast<std::uint32_t>(list->VtxBuffer.size());
        const auto numIndices = static_cast<std::uint32_t>(list->IdxBuffer.size());
        // When the transient space runs out, this list and the ones after it are dropped for the
        // frame; lists already submitted still appear.
        if (!gfx::checkAvailTransientBuffers(numVertices, s.layout, numIndices))
            break;
        gfx::TransientVertexBuffer tvb;
        gfx::TransientIndexBuffer tib;
        gfx::allocTransientVertexBuffer(&tvb, numVertices, s.layout);
        gfx::allocTransientIndexBuffer(&tib, numIndices, sizeof(ImDrawIdx) == 4);
        std::memcpy(tvb.data, list->VtxBuffer.begin(), numVertices * sizeof(ImDrawVert));
        std::memcpy(tib.data, list->IdxBuffer.begin(), numIndices * sizeof(ImDrawIdx));
        gfx::Encoder* encoder = gfx::begin();
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                cmd.UserCallback(list, &cmd);
                continue;
            }
            if (cmd.ElemCount == 0)
                continue;
            std::uint64_t stateWord = kStateBlend;
            // Default for id 0, which is what text and plain shapes carry, since create sets no
            // texture id on the atlas.
            gfx::TextureHandle texture = s.fontTexture;
            gfx::ProgramHandle program = s.program;
            const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            if (id != 0) {
                texture.idx = static_cast<std::uint16_t>(id & 0xffff);
                stateWord = (id & kBlendFlag) ? kStateBlend : kStateOpaque;
                const std::uint8_t mip = static_cast<std::uint8_t>(id >> 24);
                // Mip 0 stays with the ordinary program; a higher mip needs the image program,
                // which gets the level through the uniform.
                if (mip != 0) {
                    const float lod[4] = {float(mip), 1.0f, 0.0f, 0.0f};
                    encoder->setUniform(s.imageLod, lod);
                    program = s.imageProgram;
                }
            }
            // Clip rectangles come in ImGui's display coordinates; subtracting the display origin
            // and scaling turns them into framebuffer pixels.
            const float left = (cmd.ClipRect.x - x) * scale.x;
            const float top = (cmd.ClipRect.y - y) * scale.y;
            const float right = (cmd.ClipRect.z - x) * scale.x;
            const float bottom = (cmd.ClipRect.w - y) * scale.y;
            if (left < float(fbWidth) && top < float(fbHeight) && right >= 0.0f && bottom >= 0.0f) {
                // Clamped before the cast, since converting a negative float to an unsigned type
                // is undefined. The width is then measured from the clamped edge: left -10 and
                // right 100 give start 0 and width 100.
                const auto sx = std::uint16_t(std::max(left, 0.0f));
                const auto sy = std::uint16_t(std::max(top, 0.0f));
                encoder->setScissor(sx, sy, std::uint16_t(std::min(right, 65535.0f) - sx),
                                    std::uint16_t(std::min(bottom, 65535.0f) - sy));
                encoder->setState(stateWord);
                encoder->setTexture(0, s.sampler, texture);
                encoder->setVertexBuffer(0, &tvb, cmd.VtxOffset, numVertices);
                encoder->setIndexBuffer(&tib, cmd.IdxOffset, cmd.ElemCount);
                encoder->submit(s.view, program);
            }
        }
        gfx::end(encoder);
    }
}
