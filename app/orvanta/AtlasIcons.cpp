/*
 * Turns a sprite atlas's distance field into a coverage mask, uploads it as one texture and draws
 * single icons from it. Loading only fills memory and needs no GL context; the upload waits until
 * a known icon is first drawn or the texture is asked for. Later draws reuse that texture.
 */
#include "AtlasIcons.h"

#include <GLES3/gl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

AtlasIcons::~AtlasIcons() {
    if (texture_)
        glDeleteTextures(1, &texture_);
}

bool AtlasIcons::load(const BridgeSpriteAtlas& atlas) {
    // Cleared before the checks, so a refused atlas leaves no frames, an empty mask and a zero
    // size.
    frames_.clear();
    mask_.clear();
    width_ = height_ = 0;
    if (atlas.width <= 0 || atlas.height <= 0 ||
        atlas.field.size() !=
            static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height))
        return false;
    width_ = atlas.width;
    height_ = atlas.height;
    // The field is 0.75 on the shape's edge, falling by 0.25 over 1.5
    // pixels outside it. Full cover from the edge inwards, fading out over
    // that pixel and a half.
    mask_.resize(atlas.field.size());
    for (std::size_t i = 0; i < mask_.size(); ++i) {
        const float t = atlas.field[i] / 255.0f;
        // Bytes of 192 and up become 255 and those of 127 and down 0; 159 lies between and gives
        // 126.
        mask_[i] = static_cast<unsigned char>(std::lround(std::clamp((t - 0.5f) / 0.25f, 0.0f, 1.0f) * 255));
    }
    frames_ = atlas.frames;
    return true;
}

unsigned char AtlasIcons::coverage(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return mask_[static_cast<std::size_t>(y) * width_ + x];
}

unsigned int AtlasIcons::texture() {
    if (texture_ || mask_.empty())
        return texture_;
    std::vector<unsigned char> rgba(mask_.size() * 4, 255);
    // Colour stays white and only alpha carries the mask, so the colour given to draw tints it.
    for (std::size_t i = 0; i < mask_.size(); ++i)
        rgba[4 * i + 3] = mask_[i];
    // The binding is put back afterwards, since other drawing in this context may rely on it.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint made = 0;
    glGenTextures(1, &made);
    glBindTexture(GL_TEXTURE_2D, made);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // No mipmaps are uploaded, and GL's default minifying filter would leave the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    texture_ = made;
    return texture_;
}

void AtlasIcons::draw(const std::string& name, float side, unsigned int colour) {
    const auto found = frames_.find(name);
    // An unknown name never makes the texture, and a nonzero id means the iterator is valid below.
    const unsigned int id = found == frames_.end() ? 0 : texture();
    if (!id) {
        ImGui::Dummy(ImVec2(side, side));
        return;
    }
    const Frame& f = found->second;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 uv0(static_cast<float>(f.x) / width_, static_cast<float>(f.y) / height_);
    const ImVec2 uv1(static_cast<float>(f.x + f.w) / width_, static_cast<float>(f.y + f.h) / height_);
    ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)), at,
                                         ImVec2(at.x + side, at.y + side), uv0, uv1, colour);
    // AddImage only paints; the dummy item makes the layout move past the icon.
    ImGui::Dummy(ImVec2(side, side));
}
