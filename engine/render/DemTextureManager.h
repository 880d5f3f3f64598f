#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/gfx.h"

class RectDataSet;
class RectDemData;
class RectShadowData;

/// One elevation grid as a 2048 x 2048 texture of 16-bit samples.
class DemTexture {
public:
    DemTexture(std::shared_ptr<RectDemData> data, gfx::TextureFormat::Enum format);
    virtual ~DemTexture();
    DemTexture(const DemTexture&) = delete;
    DemTexture& operator=(const DemTexture&) = delete;
    virtual void upload();
    gfx::TextureHandle handle() const { return handle_; }

private:
    std::shared_ptr<RectDemData> data_;
    gfx::TextureHandle handle_;
};

/// Every elevation grid as one layer of a 2-D array texture.
class DemTextureArray {
public:
    DemTextureArray(std::vector<std::shared_ptr<RectDemData>> data,
                    gfx::TextureFormat::Enum format);
    virtual ~DemTextureArray();
    DemTextureArray(const DemTextureArray&) = delete;
    DemTextureArray& operator=(const DemTextureArray&) = delete;
    virtual void uploadAll();
    /// Uploads the grid of that index; out of range throws.
    virtual void uploadLayer(int layer);
    gfx::TextureHandle handle() const { return handle_; }

private:
    std::vector<std::shared_ptr<RectDemData>> data_;
    gfx::TextureHandle handle_;
};

/// One shadow grid as an R8 texture.
class ShadowTexture {
public:
    explicit ShadowTexture(std::shared_ptr<RectShadowData> data);
    virtual ~ShadowTexture();
    ShadowTexture(const ShadowTexture&) = delete;
    ShadowTexture& operator=(const ShadowTexture&) = delete;
    virtual void upload();
    gfx::TextureHandle handle() const { return handle_; }

private:
    std::shared_ptr<RectShadowData> data_;
    gfx::TextureHandle handle_;
};

/// Every shadow grid as one layer of an R8 array texture.
class ShadowTextureArray {
public:
    explicit ShadowTextureArray(std::vector<std::shared_ptr<RectShadowData>> data);
    virtual ~ShadowTextureArray();
    ShadowTextureArray(const ShadowTextureArray&) = delete;
    ShadowTextureArray& operator=(const ShadowTextureArray&) = delete;
    virtual void uploadAll();
    gfx::TextureHandle handle() const { return handle_; }

private:
    std::vector<std::shared_ptr<RectShadowData>> data_;
    gfx::TextureHandle handle_;
};

/// The GPU copies of the elevation and shadow grids that the terrain shaders
/// sample: one texture per grid, or one array texture per kind.
///
/// Uploads hand the graphics layer the grid's own memory while holding the
/// grid's read guard: the layer passes it to the driver before the update
/// call returns, so the elevation loader cannot refill the grid under it. A
/// grid that a reload is writing at that moment is skipped; the reload
/// announces it again when done, which uploads it then.
class DemTextureManager {
public:
    DemTextureManager(const RectDataSet& grids, bool useArray);

    void uploadAll();
    /// Uploads the elevation grid of one zoom (8..11); other zooms do nothing.
    void uploadZoom(int zoom);
    /// Keeps the sun angles the shadows were computed for and uploads them.
    void uploadShadows(const std::array<double, 2>& angles);

    /// Rises with every upload: what was derived from the textures' contents
    /// before is stale once it has moved.
    std::uint64_t generation() const { return generation_; }
    bool useArray() const { return useArray_; }
    bool hasShadows() const { return hasShadows_; }
    const std::array<double, 2>& shadowAngles() const { return shadowAngles_; }
    gfx::TextureFormat::Enum format() const { return format_; }

    /// Texture of elevation grid i (zoom 11 - i); in array mode the array.
    gfx::TextureHandle demTexture(std::size_t index) const;
    gfx::TextureHandle shadowTexture(std::size_t index) const;
    std::size_t demCount() const { return demCount_; }
    std::size_t shadowCount() const { return shadowCount_; }
    /// Cell size in metres of elevation grid i / shadow grid i.
    float demCellSize(std::size_t index) const;
    float shadowCellSize(std::size_t index) const;

private:
    const RectDataSet& grids_;
    bool useArray_;
    bool hasShadows_ = false;
    gfx::TextureFormat::Enum format_;
    std::array<double, 2> shadowAngles_{0.0, 0.0};
    std::uint64_t generation_ = 0;
    std::size_t demCount_ = 0;
    std::size_t shadowCount_ = 0;
    std::vector<std::shared_ptr<DemTexture>> demTextures_;
    std::shared_ptr<DemTextureArray> demArray_;
    std::vector<std::shared_ptr<ShadowTexture>> shadowTextures_;
    std::shared_ptr<ShadowTextureArray> shadowArray_;
};
