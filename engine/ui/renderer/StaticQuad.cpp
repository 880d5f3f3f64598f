/*
 * Keeps one unit quad in GPU buffers for textured draws: set binds it for the next submit, and
 * scaled builds the model matrix that gives it a size.
 */
#include "ui/renderer/StaticQuad.h"

#include <cstdint>

namespace {
constexpr float kPositions[] = {0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.5f};
constexpr std::uint16_t kIndices[] = {0, 1, 3, 1, 2, 3};
}  // namespace

StaticQuad::StaticQuad() {
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 2, gfx::AttribType::Float).end();
    // makeRef does not copy, so the arrays need static storage.
    vertices_ = gfx::createVertexBuffer(gfx::makeRef(kPositions, sizeof kPositions), layout);
    indices_ = gfx::createIndexBuffer(gfx::makeRef(kIndices, sizeof kIndices));
}

StaticQuad::~StaticQuad() {
    if (!gfx::isInitialized())
        return;
    if (gfx::isValid(vertices_))
        gfx::destroy(vertices_);
    if (gfx::isValid(indices_))
        gfx::destroy(indices_);
}

void StaticQuad::set() const {
    gfx::setVertexBuffer(0, vertices_);
    gfx::setIndexBuffer(indices_);
}

std::array<float, 16> StaticQuad::scaled(const float* transform, float width, float height) {
    std::array<float, 16> m;
    for (int i = 0; i < 16; ++i)
        m[i] = transform[i];
    // These are the x and y columns; the translation in elements 12 to 14 stays as it is. With an
    // identity transform and 64 x 32, the corner (0.5, 0.5) lands on (32, 16).
    for (int i = 0; i < 4; ++i) {
        m[i] *= width;
        m[4 + i] *= height;
    }
    return m;
}
