/*
 * Composes the terrain pass's G-buffer, with a camera picture or photo behind it where there is
 * one, into a view as a full-screen quad or a magnified disc. PostProcessingTerrain owns the index
 * buffers and shares two programs, and picks one per draw by whether the background texture can be
 * bound. It then fills transient vertices and hands over to the program, which sets the uniforms,
 * binds the attachments and submits. Geometry and textures must therefore be set before the
 * program's draw, because the submit ends the draw call and discards its state.
 */
#include "render/PostProcessing.h"

#include <cmath>
#include <numbers>

#include "core/DeviceInfo.h"
#include "ui/texture/BgfxUtils.h"
#include "render/FrameBuffer.h"
#include "render/PanoramaCamera.h"
#include "ui/data/ThemePalette.h"
#include "ui/texture/BackgroundTexture.h"
#include "s_renderShaders.h"

namespace {

// Clockwise triangles are culled, so the quad and the disc below both list their corners
// counter-clockwise. Depth is tested and written, which makes the frame's quadDepth matter to
// whatever else is drawn in the view.
constexpr uint64_t kState = gfx::STATE_WRITE_RGB | gfx::STATE_WRITE_A | gfx::STATE_WRITE_Z |
                            gfx::STATE_DEPTH_TEST_LEQUAL | gfx::STATE_CULL_CW | gfx::STATE_MSAA |
                            gfx::STATE_BLEND_ALPHA;

// The field order and float types must match the vertex layout built in the PostProcessingTerrain
// constructor, since the draws write these structs straight into the transient buffer.
struct QuadVertex {
    float x, y, z;
    float u, v;
};

gfx::UniformHandle vec4(const char* name) { return gfx::createUniform(name, gfx::UniformType::Vec4); }
gfx::UniformHandle mat4(const char* name) { return gfx::createUniform(name, gfx::UniformType::Mat4); }
gfx::UniformHandle sampler(const char* name) {
    return gfx::createUniform(name, gfx::UniformType::Sampler);
}

// Skips the call once the graphics library has shut down, so programs may outlive it.
void destroyUniform(gfx::UniformHandle h) {
    if (gfx::isValid(h) && gfx::isInitialized())
        gfx::destroy(h);
}

// OpenGL puts v = 0 at the bottom of a rendered texture, the other backends at the top; both draws
// adjust their texture coordinates by this.
bool flipsV() {
    const auto type = gfx::getRendererType();
    return type == gfx::RendererType::OpenGL || type == gfx::RendererType::OpenGLES;
}

}  // namespace

// Builds the name from suffixes that must match the embedded shaders. Projection 1 with a camera
// and mode 0 gives pp_t_c_c_ca_vtx and, without a map source, pp_t_c_c_cbgr_frg. A non-zero mode
// changes only the fragment name, to ppdev_t_c_c_m_frg, which ignores the map source and the
// camera flag.
std::string postProcessingShaderName(bool fragment, int projection, int mode, int mapSource,
                                     bool camera) {
    const std::string proj = projection == 1 ? "_c" : "_p";
    std::string name;
    if (fragment && mode != 0) {
        name = "ppdev_t" + proj + "_c_m";
    } else {
        name = "pp_t" + proj + "_c";
        if (fragment && mapSource != 0)
            name += "_m";
        if (camera)
            name += fragment ? "_cbgr" : "_ca";
    }
    return name + (fragment ? "_frg" : "_vtx");
}

PostProcessingProgram::PostProcessingProgram(std::string vertexName, std::string fragmentName)
    : vertexName_(std::move(vertexName)), fragmentName_(std::move(fragmentName)) {
    program_ = loadProgram(s_renderShaders, vertexName_.c_str(), fragmentName_.c_str());
    sDem_ = sampler("s_fbTextureDem");
    sDepth_ = sampler("s_fbTextureDepth");
    sMap_ = sampler("s_fbTextureMap");
    sBgr_ = sampler("s_bgrTexture");
    viewspaceMtxInv_ = mat4("u_viewspaceMtxInv");
    displayParams_ = vec4("u_displayParams");
    params0_ = vec4("u_fragmentParams0");
    params1_ = vec4("u_fragmentParams1");
    params2_ = vec4("u_fragmentParams2");
    params3_ = vec4("u_fragmentParams3");
    colors_ = vec4("u_fragmentColors");
    sunDirection_ = vec4("u_sunDirection");
    cameraPosition_ = vec4("u_cameraPosition");
    colorConversion_ = mat4("u_colorConversionMatrix");
    cameraMapping_ = mat4("u_cameraTextureMapping");
}

PostProcessingProgram::~PostProcessingProgram() {
    if (gfx::isValid(program_) && gfx::isInitialized())
        gfx::destroy(program_);
    for (auto h : {sDem_, sDepth_, sMap_, sBgr_, viewspaceMtxInv_, displayParams_, params0_,
                   params1_, params2_, params3_, colors_, sunDirection_, cameraPosition_,
                   colorConversion_, cameraMapping_})
        destroyUniform(h);
}

// Returns false for a missing background or a failed bind, which makes the caller fall back to the
// plain program. Stage 0 is kept for this texture; draw uses stages 3 to 5.
bool PostProcessingProgram::bindCameraTexture(BackgroundTexture* background) const {
    return background && background->bind(0, sBgr_);
}

TerrainGreys TerrainGreys::current() {
    // The entries are picked by position, so reordering the palette's members changes these greys.
    // Only the red channel is read, which is enough for a neutral grey.
    auto members = themePalette().members();
    return {members[30]->r, members[8]->r};
}

// Packs the frame and the tuning values into the shader's vectors, then binds the G-buffer and
// submits. The caller has already set the geometry and, for the camera variant, the background
// texture. frame.camera and frame.frameBuffer are dereferenced unchecked, so they must not be
// null.
void PostProcessingProgram::draw(gfx::ViewId view, const PostProcessingFrame& frame,
                                 const Matrix4& mapping, bool discardSky, float lineWidth,
                                 float cameraBlend) const {
    const PanoramaCamera& camera = *frame.camera;
    const float detailA = camera.fovScaleFactor();
    const float detailB = camera.fovScaleFactorFine();
    gfx::setUniform(viewspaceMtxInv_, frame.inverseViewSpace.data());
    const float display[4] = {frame.displaySize.x, frame.displaySize.y, lineWidth, detailA};
    gfx::setUniform(displayParams_, display);
    const float p0[4] = {frame.farFade, discardSky ? 1.0f : 0.0f, cameraBlend,
                         frame.cameraLineStrength};
    gfx::setUniform(params0_, p0);
    const float p1[4] = {PostProcessingTuning::sobelWeight, 0.0f, PostProcessingTuning::slopeWeight,
                         PostProcessingTuning::silhouetteWeight};
    gfx::setUniform(params1_, p1);
    // Lighting fades as the camera picture takes over: a blend of 0.25 leaves 75% of maxLighting,
    // and a blend of 1 leaves none.
    const float p2[4] = {(1.0f - cameraBlend) * PostProcessingTuning::maxLighting,
                         PostProcessingTuning::ambientLight, PostProcessingTuning::ambientOffset,
                         PostProcessingTuning::diffuseLight};
    gfx::setUniform(params2_, p2);
    const float p3[4] = {PostProcessingTuning::shadowWeight,
                         detailB * PostProcessingTuning::uvMappingScale,
                         frame.bareGround ? 1.0f : 0.0f, 0.0f};
    gfx::setUniform(params3_, p3);
    // The second value is the step from the line grey to the surface grey, not the surface grey
    // itself: 0.2 and 0.9 are passed as 0.2 and 0.7.
    const float colours[4] = {frame.greys.line, frame.greys.surface - frame.greys.line, 0.0f, 0.0f};
    gfx::setUniform(colors_, colours);
    const Vec3f eye = camera.eyePosition();
    const float position[4] = {eye.x, eye.y, eye.z, camera.azimuth()};
    gfx::setUniform(cameraPosition_, position);
    gfx::setUniform(sunDirection_, frame.sunDirection.data());
    const auto conversion = cameraColorConversionMatrix();
    gfx::setUniform(colorConversion_, conversion.data());
    gfx::setUniform(cameraMapping_, mapping.data());

    const FrameBuffer& fb = *frame.frameBuffer;
    const int colourCount = fb.colorAttachmentCount();
    gfx::setTexture(3, sDem_, fb.attachment(0));
    // The depth attachment comes after the colour ones, so its index is their count: 2 with an
    // elevation and a map attachment, 1 with elevation alone. In the latter case stage 5 stays
    // unset.
    gfx::setTexture(4, sDepth_, fb.attachment(static_cast<uint8_t>(colourCount)));
    if (colourCount >= 2)
        gfx::setTexture(5, sMap_, fb.attachment(1));
    gfx::setState(kState);
    gfx::submit(view, program_, 0, gfx::DISCARD_ALL);
}

PostProcessingDevProgram::PostProcessingDevProgram(std::string vertexName,
                                                   std::string fragmentName, int mode)
    : PostProcessingProgram(std::move(vertexName), std::move(fragmentName)),
      mode_(mode),
      paramsDev_(vec4("u_fragmentParamsDev")) {}

PostProcessingDevProgram::~PostProcessingDevProgram() { destroyUniform(paramsDev_); }

void PostProcessingDevProgram::draw(gfx::ViewId view, const PostProcessingFrame& frame,
                                    const Matrix4& mapping, bool discardSky, float lineWidth,
                                    float cameraBlend) const {
    // Has to be set before the base draw, which submits; a uniform set afterwards would miss this
    // draw call.
    const float dev[4] = {static_cast<float>(mode_), 0.0f, 0.0f, 0.0f};
    gfx::setUniform(paramsDev_, dev);
    PostProcessingProgram::draw(view, frame, mapping, discardSky, lineWidth, cameraBlend);
}

PostProcessingTerrain::PostProcessingTerrain(std::shared_ptr<PostProcessingProgram> plain,
                                             std::shared_ptr<PostProcessingProgram> camera)
    : plain_(std::move(plain)), camera_(std::move(camera)) {
    layout_.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .end();
    // Two triangles over the corners in the order bottom left, bottom right, top left, top right,
    // as draw fills them.
    static const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
    quadIndices_ = gfx::createIndexBuffer(gfx::copy(quad, sizeof(quad)));
    uint16_t disc[48];
    // A fan of 16 triangles around vertex 0. The last one is 0, 16, 17, where vertex 17 repeats
    // the position of vertex 1 to close the circle, so drawMagnified must supply 18 vertices.
    for (int i = 1; i <= 16; ++i) {
        disc[(i - 1) * 3] = 0;
        disc[(i - 1) * 3 + 1] = static_cast<uint16_t>(i);
        disc[(i - 1) * 3 + 2] = static_cast<uint16_t>(i + 1);
    }
    // The copy is needed because the library may read the data after this constructor has returned
    // and the local array is gone.
    discIndices_ = gfx::createIndexBuffer(gfx::copy(disc, sizeof(disc)));
}

PostProcessingTerrain::~PostProcessingTerrain() {
    if (gfx::isInitialized()) {
        if (gfx::isValid(quadIndices_))
            gfx::destroy(quadIndices_);
        if (gfx::isValid(discIndices_))
            gfx::destroy(discIndices_);
    }
}

std::string PostProcessingTerrain::description() const {
    std::string text = plain_ ? plain_->description() : std::string();
    if (camera_)
        text += ", " + camera_->description();
    return text;
}

float PostProcessingTerrain::lineWidth(float displayScale) {
    // The width grows with the display scale above a floor of 0.9: scale 1 gives 0.52 and so 0.9,
    // scale 2 gives 1.04 and so 1.248. Both branches meet at 0.9 where t is 0.75, so the width
    // does not jump.
    const float t = 0.52f * displayScale;
    return t > 0.75f ? 1.2f * t : 0.9f;
}

// Choosing the camera program also binds the background texture for the coming draw call, so this
// belongs to one draw and its result should not be kept for later frames.
const PostProcessingProgram* PostProcessingTerrain::choose(const PostProcessingFrame& frame) const {
    if (frame.background) {
        if (camera_ && camera_->bindCameraTexture(frame.background))
            return camera_.get();
    }
    return plain_.get();
}

void PostProcessingTerrain::draw(gfx::ViewId view, const PostProcessingFrame& frame) {
    const float width = lineWidth(frame.displayScale);
    const PostProcessingProgram* program = choose(frame);
    if (!program || !frame.frameBuffer || !frame.camera)
        return;
    float blend = 0.0f;
    Matrix4 mapping{};
    if (frame.background) {
        blend = frame.background->level();
        if (frame.background->mapping())
            mapping = frame.background->mapping()->matrix;
    }
    gfx::TransientVertexBuffer tvb;
    gfx::allocTransientVertexBuffer(&tvb, 4, layout_);
    if (tvb.size == 0)
        return;
    auto* v = reinterpret_cast<QuadVertex*>(tvb.data);
    // The inset trims the same share from opposite edges: 0.1 samples u from 0.1 to 0.9 across the
    // full width of the view.
    const float u0 = frame.textureInset.x, u1 = 1.0f - frame.textureInset.x;
    float vBottom = 1.0f - frame.textureInset.y, vTop = frame.textureInset.y;
    if (flipsV())
        std::swap(vBottom, vTop);
    v[0] = {-1.0f, -1.0f, frame.quadDepth, u0, vBottom};
    v[1] = {1.0f, -1.0f, frame.quadDepth, u1, vBottom};
    v[2] = {-1.0f, 1.0f, frame.quadDepth, u0, vTop};
    v[3] = {1.0f, 1.0f, frame.quadDepth, u1, vTop};
    gfx::setVertexBuffer(0, &tvb);
    gfx::setIndexBuffer(quadIndices_);
    program->draw(view, frame, mapping, true, width, blend);
}

// Draws a disc of radius r around centre, both in pixels of fbSize with y running down, showing
// the G-buffer enlarged z times. The disc keeps its size on screen; the enlargement comes from
// sampling a smaller circle, so z must not be zero.
void PostProcessingTerrain::drawMagnified(gfx::ViewId view, const PostProcessingFrame& frame,
                                          Vec2f fbSize, float r, float z, Vec2f scale,
                                          Vec2f centre) {
    const float width = lineWidth(frame.displayScale);
    const PostProcessingProgram* program = choose(frame);
    if (!program || !frame.frameBuffer || !frame.camera)
        return;
    const float W = fbSize.x, H = fbSize.y;
    // Pixels become -1..1 with y turned upwards: centre.x = 750 of W = 1000 gives a = 0.5, and
    // centre.y = 125 of H = 500 gives b = 0.5.
    const float a = 2.0f * centre.x / W - 1.0f;
    const float b = -(2.0f * centre.y / H - 1.0f);
    float blend = 0.0f;
    Matrix4 mapping{};
    if (frame.background) {
        blend = frame.background->level();
        if (frame.background->mapping())
            mapping = frame.background->mapping()->matrix;
        // Shrinks the background mapping about the lens centre so that the picture is enlarged
        // along with the terrain. With z = 2 and a = 0.5, x = 0.5 still maps as 0.5, while x = 0.7
        // maps as 0.6.
        if (z != 1.0f) {
            for (int i = 0; i < 4; ++i) {
                mapping[static_cast<std::size_t>(i)] /= z;
                mapping[static_cast<std::size_t>(4 + i)] /= z;
                mapping[static_cast<std::size_t>(8 + i)] = 0.0f;
            }
            // Runs after the division above, so multiplying by z restores the original columns
            // when the translation is corrected.
            for (int i = 0; i < 4; ++i)
                mapping[static_cast<std::size_t>(12 + i)] +=
                    (1.0f - 1.0f / z) * (a * mapping[static_cast<std::size_t>(i)] * z +
                                         b * mapping[static_cast<std::size_t>(4 + i)] * z);
        }
    }
    float e = 0.0f;
    const Vec2f d = frame.displaySize;
    // A vertical correction in pixels for a display size that differs from fbSize; it moves only
    // the sampled position, not the disc. Display 1000 x 500 with W = 800 and H = 500 gives -50,
    // while a display height of 600 with H = 500 gives +50.
    if (d.x != W && d.y == H)
        e = d.y * (d.x - W) * -0.5f / d.x;
    else if (d.y != H)
        e = (d.y - H) * 0.5f;
    gfx::TransientVertexBuffer tvb;
    gfx::allocTransientVertexBuffer(&tvb, 18, layout_);
    if (tvb.size == 0)
        return;
    const bool gl = flipsV();
    auto* v = reinterpret_cast<QuadVertex*>(tvb.data);
    float uc = centre.x / W * scale.x;
    float vc = (centre.y + e) / H * scale.y;
    if (gl)
        vc = 1.0f - vc;
    v[0] = {a, b, frame.quadDepth, uc, vc};
    // The rim's sine runs upwards on screen, so v has to fall along it where v starts at the top
    // and rise under OpenGL. This must agree with the flip of vc.
    const float k = gl ? 1.0f : -1.0f;
    for (int i = 0; i <= 16; ++i) {
        const float theta = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 16.0f;
        // Positions span 2 units across the view and texture coordinates 1, hence the factor 2 in
        // the position only. At z = 2 and scale 1, a rim 100 pixels out samples 50 pixels from the
        // centre.
        v[i + 1] = {a + (2.0f * r / W) * std::cos(theta), b + (2.0f * r / H) * std::sin(theta),
                    frame.quadDepth, uc + (r / W * scale.x / z) * std::cos(theta),
                    vc + k * (r / H * scale.y / z) * std::sin(theta)};
    }
    gfx::setVertexBuffer(0, &tvb);
    gfx::setIndexBuffer(discIndices_);
    program->draw(view, frame, mapping, true, width, blend);
}

namespace {

// Both stages are named from the same arguments so that they fit together; a non-zero mode needs
// the class that also sends the mode to the shader.
std::shared_ptr<PostProcessingProgram> makeProgram(int projection, int mode, int mapSource,
                                                   bool camera) {
    const std::string vertex = postProcessingShaderName(false, projection, mode, mapSource, camera);
    const std::string fragment = postProcessingShaderName(true, projection, mode, mapSource, camera);
    if (mode != 0)
        return std::make_shared<PostProcessingDevProgram>(vertex, fragment, mode);
    return std::make_shared<PostProcessingProgram>(vertex, fragment);
}

}  // namespace

// Both variants are built up front, whatever the unnamed flag says, so a background can come and
// go between frames without loading shaders.
DemTexturePostProcessing::DemTexturePostProcessing(int projection, int mode, int mapSource, bool)
    : PostProcessingTerrain(makeProgram(projection, mode, mapSource, false),
                            makeProgram(projection, mode, mapSource, true)) {}

// Uses fixed shader names with no projection, mode or map source, and inherits both the quad and
// the disc drawing.
SilhouetteModelLinesPostProcessing::SilhouetteModelLinesPostProcessing()
    : PostProcessingTerrain(std::make_shared<PostProcessingProgram>("pp_s_vtx", "pp_s_frg"),
                            std::make_shared<PostProcessingProgram>("pp_s_ca_vtx", "pp_s_cbgr_frg")) {}
