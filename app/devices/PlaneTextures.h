#pragma once

#include <cstdint>
#include <memory>

#include "devices/Nv12Image.h"

/// The two GPU textures of one NV12 frame: luma as R8 and the interleaved
/// chroma as RG8 at half size, made in the current OpenGL ES context and
/// deleted with the object. The UI thread owns them.
class PlaneTextures {
public:
    PlaneTextures(int width, int height);
    ~PlaneTextures();
    PlaneTextures(const PlaneTextures&) = delete;
    PlaneTextures& operator=(const PlaneTextures&) = delete;

    /// Uploads a frame of the textures' size; false for another size.
    bool upload(const Nv12Image& image);
    std::uint32_t luma() const { return luma_; }
    std::uint32_t chroma() const { return chroma_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    std::uint32_t luma_ = 0, chroma_ = 0;
};
