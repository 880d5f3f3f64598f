#pragma once

#include <array>

#include "gfx/gfx.h"

/// The unit quad (±0.5) the textured renderers scale to what they draw, with
/// its index buffer (0, 1, 3, 1, 2, 3); made from constant data by reference.
class StaticQuad {
public:
    StaticQuad();
    ~StaticQuad();
    StaticQuad(const StaticQuad&) = delete;
    StaticQuad& operator=(const StaticQuad&) = delete;

    void set() const;

    /// The transform with its first column scaled by width and second by height.
    static std::array<float, 16> scaled(const float* transform, float width, float height);

private:
    gfx::VertexBufferHandle vertices_;
    gfx::IndexBufferHandle indices_;
};
