#pragma once

#include <memory>

#include "ui/renderer/BgfxRenderer.h"

class ExternalTexture;

/// The live camera frame over the whole target of view 10, from one BGRA
/// plane or from a luma and a chroma plane through the camera's colour
/// conversion matrix.
class CameraStreamRenderer : public BgfxRenderer {
public:
    static constexpr gfx::ViewId kView = 10;

    explicit CameraStreamRenderer(GraphicsContext* context);
    ~CameraStreamRenderer() override;

    /// Draws nothing without a camera texture, without the companion object or
    /// while the current frame cannot be bound.
    void draw(const std::shared_ptr<ExternalTexture>& camera,
              const std::shared_ptr<void>& companion);

private:
    gfx::ProgramHandle bgra_, yuv_;
    gfx::VertexBufferHandle vertices_;
    /// The same quad for targets whose first row is the bottom (OpenGL).
    gfx::VertexBufferHandle flippedVertices_;
    gfx::IndexBufferHandle indices_;
    gfx::UniformHandle conversion_, texColor0_, texColor1_;
};
