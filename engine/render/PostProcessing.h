#pragma once

#include <array>
#include <memory>
#include <string>

#include "gfx/gfx.h"
#include "core/VectorTypes.h"

class FrameBuffer;
class BackgroundTexture;
class PanoramaCamera;

/// The shading weights of the line drawing; the developer dialog edits them.
struct PostProcessingTuning {
    static inline float uvMappingScale = 1.0f;
    static inline float sobelWeight = 0.6f;
    static inline float slopeWeight = 0.0f;
    static inline float silhouetteWeight = 8.0f;
    static inline float maxLighting = 0.3f;
    static inline float ambientLight = 0.0f;
    static inline float ambientOffset = 0.0f;
    static inline float diffuseLight = 0.05f;
    static inline float shadowWeight = 0.05f;
};

/// The line and surface greys of the theme (red components of the theme's
/// terrain line and terrain surface colours).
struct TerrainGreys {
    float line = 0.0f;
    float surface = 0.98f;
    /// The greys of the theme palette at its current blend.
    static TerrainGreys current();
};

/// Everything one post-processing draw needs besides the target view.
struct PostProcessingFrame {
    const FrameBuffer* frameBuffer = nullptr;
    TerrainGreys greys;
    const PanoramaCamera* camera = nullptr;
    BackgroundTexture* background = nullptr;
    Vec2f displaySize;
    Vec2f textureInset;
    float quadDepth = 0.0f;
    float farFade = 1.0f;
    float cameraLineStrength = 1.0f;
    std::array<float, 4> sunDirection{0.0f, 0.5f, -0.866f, 0.0f};
    Matrix4 inverseViewSpace{};
    /// Scale factor of the display the frame is drawn for.
    float displayScale = 1.0f;
    /// The eye stands over no elevation data: below the horizon, where no
    /// terrain is drawn, plain ground is shown instead of the sky.
    bool bareGround = false;
};

/// One post-processing program with its samplers and uniforms.
class PostProcessingProgram {
public:
    PostProcessingProgram(std::string vertexName, std::string fragmentName);
    virtual ~PostProcessingProgram();
    PostProcessingProgram(const PostProcessingProgram&) = delete;
    PostProcessingProgram& operator=(const PostProcessingProgram&) = delete;

    virtual bool bindCameraTexture(BackgroundTexture* background) const;
    /// Sets every uniform and texture, the render state, and submits.
    virtual void draw(gfx::ViewId view, const PostProcessingFrame& frame, const Matrix4& mapping,
                      bool discardSky, float lineWidth, float cameraBlend) const;
    std::string description() const { return vertexName_ + " " + fragmentName_; }
    bool valid() const { return gfx::isValid(program_); }

protected:
    std::string vertexName_, fragmentName_;
    gfx::ProgramHandle program_;
    gfx::UniformHandle sDem_, sDepth_, sMap_, sBgr_;
    gfx::UniformHandle viewspaceMtxInv_, displayParams_, params0_, params1_, params2_, params3_,
        colors_, sunDirection_, cameraPosition_, colorConversion_, cameraMapping_;
};

/// A program with the diagnostic mode uniform.
class PostProcessingDevProgram : public PostProcessingProgram {
public:
    PostProcessingDevProgram(std::string vertexName, std::string fragmentName, int mode);
    ~PostProcessingDevProgram() override;
    void draw(gfx::ViewId view, const PostProcessingFrame& frame, const Matrix4& mapping,
              bool discardSky, float lineWidth, float cameraBlend) const override;

private:
    int mode_;
    gfx::UniformHandle paramsDev_;
};

/// Turns the terrain G-buffer into the picture: one full-screen pass, or a
/// disc for the binoculars lens.
class PostProcessingTerrain {
public:
    virtual ~PostProcessingTerrain();
    PostProcessingTerrain(const PostProcessingTerrain&) = delete;
    PostProcessingTerrain& operator=(const PostProcessingTerrain&) = delete;

    virtual void draw(gfx::ViewId view, const PostProcessingFrame& frame);
    virtual void drawMagnified(gfx::ViewId view, const PostProcessingFrame& frame,
                               Vec2f frameBufferSize, float discRadius, float zoom,
                               Vec2f textureScale, Vec2f discCentre);
    std::string description() const;

    /// Line width in pixels for a display scale factor.
    static float lineWidth(float displayScale);

protected:
    PostProcessingTerrain(std::shared_ptr<PostProcessingProgram> plain,
                          std::shared_ptr<PostProcessingProgram> camera);

private:
    const PostProcessingProgram* choose(const PostProcessingFrame& frame) const;

    gfx::VertexLayout layout_;
    gfx::IndexBufferHandle quadIndices_;
    gfx::IndexBufferHandle discIndices_;
    std::shared_ptr<PostProcessingProgram> plain_;
    std::shared_ptr<PostProcessingProgram> camera_;
};

/// The normal pipeline (terrain drawn from elevation textures).
class DemTexturePostProcessing : public PostProcessingTerrain {
public:
    DemTexturePostProcessing(int projection, int mode, int mapSource, bool debug);
};

/// The fallback pipeline (terrain drawn as silhouette lines).
class SilhouetteModelLinesPostProcessing : public PostProcessingTerrain {
public:
    SilhouetteModelLinesPostProcessing();
};

/// Name of the embedded shader for these settings.
std::string postProcessingShaderName(bool fragment, int projection, int mode, int mapSource,
                                     bool camera);
