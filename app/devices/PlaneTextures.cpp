/*
 * Keeps one NV12 frame in two textures whose storage is allocated once and refilled by upload for
 * each frame of the same size. Construction, upload and destruction each issue GL calls, so the
 * context must be current for them.
 */
#include "devices/PlaneTextures.h"

#include <GLES3/gl3.h>

namespace {

// Allocates storage without pixels. The linear minifying filter matters: the default one expects
// mipmaps, and without them the texture would be incomplete.
GLuint makeTexture(GLenum internal, GLenum format, int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, format,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

}  // namespace

PlaneTextures::PlaneTextures(int width, int height) : width_(width), height_(height) {
    luma_ = makeTexture(GL_R8, GL_RED, width, height);
    chroma_ = makeTexture(GL_RG8, GL_RG, width / 2, height / 2);
}

PlaneTextures::~PlaneTextures() {
    const GLuint names[2] = {luma_, chroma_};
    glDeleteTextures(2, names);
}

bool PlaneTextures::upload(const Nv12Image& image) {
    // GL reads as many bytes as the texture size implies, so another size must be turned away
    // before the pointers are passed.
    if (image.width != width_ || image.height != height_)
        return false;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows are packed; at the default alignment of 4 a luma row 6 pixels wide would be read as 8
    // bytes. The previous value is restored below for other GL code.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, luma_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RED, GL_UNSIGNED_BYTE,
                    image.luma.data());
    glBindTexture(GL_TEXTURE_2D, chroma_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_ / 2, height_ / 2, GL_RG, GL_UNSIGNED_BYTE,
                    image.chroma.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return true;
}
