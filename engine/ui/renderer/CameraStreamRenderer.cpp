/*
 * Draws a camera frame as one quad over the whole target. The constructor creates two programs and
 * two versions of the quad; draw binds the frame's planes, then picks the program by the number of
 * planes and the quad by the target's row order. The destructor gives back what the constructor
 * made.
 */
#include "ui/renderer/CameraStreamRenderer.h"

#include "core/DeviceInfo.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/ExternalTexture.h"

namespace {
// Each vertex is x, y, u, v, in the order top left, bottom left, bottom right, top right. The
// flipped copy changes only v, so both share the same indices.
constexpr float kVertices[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// Where a target's first row is its bottom, the frame is drawn upside down,
// so that the target's texture coordinate 0 still holds the frame's top row
// (the orientation codes of the background mapping count on that).
constexpr float kFlippedVertices[] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1};
constexpr std::uint16_t kIndices[] = {0, 1, 3, 1, 2, 3};
constexpr std::uint64_t kCameraState = 0x010000500000000full;
}  // namespace

CameraStreamRenderer::CameraStreamRenderer(GraphicsContext* context) : BgfxRenderer(context) {
    bgra_ = loadProgram(uiShaders(), "cs_vtx", "cs_cbgr_frg");
    yuv_ = loadProgram(uiShaders(), "cs_vtx", "cs_cyuv_frg");
    gfx::VertexLayout layout;
    layout.begin()
        .add(gfx::Attrib::Position, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .end();
    // makeRef doesn't copy the data. The arrays have static storage, so they outlive the buffers
    // made from them.
    vertices_ = gfx::createVertexBuffer(gfx::makeRef(kVertices, sizeof kVertices), layout);
    flippedVertices_ =
        gfx::createVertexBuffer(gfx::makeRef(kFlippedVertices, sizeof kFlippedVertices), layout);
    indices_ = gfx::createIndexBuffer(gfx::makeRef(kIndices, sizeof kIndices));
    conversion_ = gfx::createUniform("u_colorConversionMatrix", gfx::UniformType::Mat4);
    texColor0_ = gfx::createUniform("s_texColor0", gfx::UniformType::Sampler);
    texColor1_ = gfx::createUniform("s_texColor1", gfx::UniformType::Sampler);
}

CameraStreamRenderer::~CameraStreamRenderer() {
    // destroyIfValid skips the call once gfx is no longer initialized, so this destructor may also
    // run after shutdown.
    destroyIfValid(bgra_);
    destroyIfValid(yuv_);
    destroyIfValid(vertices_);
    destroyIfValid(flippedVertices_);
    destroyIfValid(indices_);
    destroyIfValid(conversion_);
    destroyIfValid(texColor0_);
    destroyIfValid(texColor1_);
}

void CameraStreamRenderer::draw(const std::shared_ptr<ExternalTexture>& camera,
                                const std::shared_ptr<void>& companion) {
    // The companion is only checked for presence. bind comes last because it needs a camera, and a
    // failure returns before anything is submitted.
    if (!camera || !companion || !camera->bind(0, texColor0_, 1, texColor1_))
        return;
    const auto matrix = cameraColorConversionMatrix();
    gfx::setUniform(conversion_, matrix.data());
    const gfx::Caps* caps = gfx::getCaps();
    // Without caps the unflipped quad is used.
    gfx::setVertexBuffer(0, caps && caps->originBottomLeft ? flippedVertices_ : vertices_);
    gfx::setIndexBuffer(indices_);
    gfx::setState(kCameraState);
    gfx::submit(kView, camera->hasSecondPlane() ? yuv_ : bgra_, 0);
}
