#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/EngineComponents.h"
#include "render/LocalCoordsTileCache.h"
#include "ui/text/GlyphSet.h"
#include "ui/widgets/WidgetGraphics.h"

class BgFileReader;
class CameraStreamRenderer;
class DemTextureManager;
class ExternalTexture;
class ImageRenderer;
class LabelTexture;
class LineRenderer;
class PointRenderer;
class PostProcessingTerrain;
class PrimitiveRenderer;
class RectDataSet;
class SilhouetteLoader;
class SpritesTexture;
class TerrainRenderer;
class Texture;
class Texture2dHintsRenderer;
class Texture2dRenderer;

/// The owner of the engine's GPU objects: the 2-D renderers and atlases, the
/// DEM textures, the terrain renderers and the post-processing. It lives as
/// long as the engine root, but its GPU resources exist only between `init`
/// and `release`; the terrain members are made on first use with the
/// settings current then, and made anew after a setting that shapes them
/// changed and released them.
class GraphicsContext : public GraphicsContextInterface, public WidgetGraphics {
public:
    GraphicsContext(std::shared_ptr<RectDataSet> grids, CommandQueue& commands);
    ~GraphicsContext() override;

    // GraphicsContextInterface
    void init(const std::string& resourcePath) override;
    void release() override;
    bool isInitialized() const override { return initialized_; }
    bool hasTextRenderer() const override { return textRenderer_ != nullptr; }
    bool hasLabelTexture() const override { return labelTexture_ != nullptr; }
    bool labelTextureHasGlyphs() const override;
    void buildLabelCharset() override { reloadLabelCharacters(commands_); }
    void updateLabelCharset(const LatLng& position, const CharsetSource& names,
                            const GlyphSet& extra, CommandQueue& commands) override {
        updateLabelCharacters(position, names, extra, commands);
    }
    std::shared_ptr<TextRenderer> textRenderer() const override { return textRenderer_; }
    /// The renderers of the widget trees' draw passes, with the screen's
    /// frame buffer as the depth of depth-tested lines.
    WidgetRenderers widgetRenderers() const override;
    void setCaptureTexture(std::shared_ptr<CaptureData> capture) override;

    /// Adds the localized texts' characters and asks the shell to redraw the
    /// label atlas.
    void reloadLabelCharacters(CommandQueue& commands);
    /// Collects the characters the labels around the position need and asks
    /// for a redraw when the atlas lacks some.
    void updateLabelCharacters(const LatLng& position, const CharsetSource& names,
                               const GlyphSet& marks, CommandQueue& commands);

    /// Lazy members: made on first use and kept until released.
    std::shared_ptr<DemTextureManager> demTextureManager();
    std::shared_ptr<TerrainRenderer> terrainTilesRenderer();
    std::shared_ptr<TerrainRenderer> silhouetteTerrainRenderer();
    std::shared_ptr<PostProcessingTerrain> postProcessing();
    std::shared_ptr<CameraStreamRenderer> cameraStreamRenderer();

    /// Upload control; nothing happens while uploads are suspended or before
    /// the DEM texture manager exists.
    void uploadDemTextures();
    void uploadDemTexture(int zoom);
    void uploadShadowTextures(const std::array<double, 2>& angles);
    void releaseDemTextureManager();
    /// Drops the silhouette renderer, the tiles renderer and the post-processing.
    void releaseTerrainRenderers();
    void setDemUpdatesSuspended(bool suspended) { demUpdatesSuspended_ = suspended; }
    bool demUpdatesSuspended() const { return demUpdatesSuspended_; }

    void setSilhouetteLoader(std::shared_ptr<SilhouetteLoader> loader);
    std::shared_ptr<SilhouetteLoader> silhouetteLoader() const { return silhouetteLoader_; }

    void loadAtlasTextures(BgFileReader& reader, const std::string& folder,
                           const std::string& atlasJson, const std::string& atlasPng,
                           const std::string& hintJson, const std::string& hintPng);
    void loadTAMTextures(BgFileReader& reader, const std::string& folder,
                         const std::string& first, const std::string& second);

    const std::shared_ptr<RectDataSet>& grids() const { return grids_; }
    LocalCoordsTileCache& tileCache() { return tileCache_; }
    /// The last frame capture as a texture (for the capture flash).
    std::shared_ptr<Texture> capturedTexture() const { return captured_; }
    GlyphSet& labelGlyphs() { return labelGlyphs_; }
    std::shared_ptr<LabelTexture> labelTexture() const { return labelTexture_; }
    /// The second atlas of high-resolution snapshots; made on first need.
    std::shared_ptr<LabelTexture> hiresLabelTexture() const { return hiresLabelTexture_; }
    void setHiresLabelTexture(std::shared_ptr<LabelTexture> labels) {
        hiresLabelTexture_ = std::move(labels);
    }
    /// Points the text renderer at the high-resolution atlas (or back).
    void useHiresLabelTexture(bool hires);
    /// Puts a photo (a native texture of the given size) into the photo texture.
    void loadSnapshotImage(int width, int height, std::uintptr_t native);
    /// Lets go of the photo's native texture, which its owner is about to
    /// delete: nothing binds it afterwards (a later texture may take its name).
    void releaseSnapshotImage();
    /// The photo of the snapshot screen; null until one was loaded.
    std::shared_ptr<ExternalTexture> photoTexture() const { return photo_; }
    std::shared_ptr<ImageRenderer> imageRenderer() const { return imageRenderer_; }
    std::shared_ptr<LineRenderer> lineRenderer() const { return lineRenderer_; }
    std::shared_ptr<PrimitiveRenderer> primitiveRenderer() const { return primitiveRenderer_; }
    std::shared_ptr<PointRenderer> pointRenderer() const { return pointRenderer_; }
    std::shared_ptr<Texture2dRenderer> spriteRenderer() const { return spriteRenderer_; }
    std::shared_ptr<SpritesTexture> spritesTexture() const { return sprites_; }

private:
    bool arrayMode() const;

    std::shared_ptr<RectDataSet> grids_;
    CommandQueue& commands_;
    LocalCoordsTileCache tileCache_;
    std::shared_ptr<SilhouetteLoader> silhouetteLoader_;
    std::shared_ptr<DemTextureManager> demTextureManager_;
    std::shared_ptr<CameraStreamRenderer> cameraStreamRenderer_;
    std::shared_ptr<LineRenderer> lineRenderer_;
    std::shared_ptr<TextRenderer> textRenderer_;
    std::shared_ptr<Texture2dRenderer> spriteRenderer_;
    std::shared_ptr<Texture2dHintsRenderer> hintRenderer_;
    std::shared_ptr<PrimitiveRenderer> primitiveRenderer_;
    std::shared_ptr<PointRenderer> pointRenderer_;
    std::shared_ptr<ImageRenderer> imageRenderer_;
    std::shared_ptr<TerrainRenderer> terrainTilesRenderer_;
    std::shared_ptr<TerrainRenderer> silhouetteTerrainRenderer_;
    std::shared_ptr<PostProcessingTerrain> postProcessing_;
    std::shared_ptr<Texture> captured_;
    std::shared_ptr<ExternalTexture> photo_;
    GlyphSet labelGlyphs_{true};
    std::shared_ptr<LabelTexture> labelTexture_;
    std::shared_ptr<LabelTexture> hiresLabelTexture_;
    std::shared_ptr<SpritesTexture> sprites_;
    std::shared_ptr<SpritesTexture> hintSprites_;
    std::shared_ptr<Texture> hatching0_, hatching1_;
    bool demUpdatesSuspended_ = false;
    bool initialized_ = false;
};
