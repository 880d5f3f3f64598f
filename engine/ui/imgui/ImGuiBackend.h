#pragma once

#include <cstdint>
#include <string>

#include "gfx/gfx.h"

struct ImDrawData;

/// Dear ImGui drawn through the gfx layer: one process-wide instance that owns
/// the ImGui context, its fonts and font texture, feeds ImGui the frame's size,
/// time and pointer, and renders its draw lists into one view (255 unless a
/// frame says otherwise). Engine thread only.
///
/// Texture ids handed to ImGui pack a texture handle (bits 0-15), flags
/// (bit 16: alpha blending) and a mip level (bits 24-31); 0 is the font
/// texture with blending.
class ImGuiBackend {
public:
    static constexpr std::uint32_t kBlendFlag = 1u << 16;

    /// TrueType files of the dialog's faces (the platform layer finds them).
    struct Fonts {
        std::string regular;
        std::string monospace;
        std::string icons;
    };

    /// Creates the context, the fonts at fontSize (text with the icon font
    /// merged at -3, monospace at -3) and the programs.
    static void create(float fontSize, const Fonts& fonts);
    static void destroy();
    static bool isCreated();
    /// Feeds the frame and starts an ImGui frame; inputChar < 0 means none.
    static void beginFrame(int pointerX, int pointerY, std::uint8_t buttons, int scroll,
                           std::uint16_t width, std::uint16_t height, int inputChar,
                           gfx::ViewId view);
    /// Ends the ImGui frame and draws it.
    static void endFrame();
    static void render(ImDrawData* drawData);

    static std::uint32_t textureId(gfx::TextureHandle handle, bool blend, std::uint8_t mip = 0);
};
