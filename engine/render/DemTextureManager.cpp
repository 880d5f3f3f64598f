/*
 * Copies the elevation and shadow grids from main memory into GPU textures, either one texture per
 * grid or one array texture per kind with a layer per grid. The manager picks the layout once, at
 * construction, and hides it behind the same calls afterwards. Uploads go through one helper that
 * takes the grid's read guard and skips a grid being written. Shadow textures are filled when they
 * are made, whereas elevation textures stay without contents until an upload is asked for.
 */
#include "render/DemTextureManager.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "data/RectDataSet.h"
#include "ui/texture/BgfxUtils.h"

namespace {

// Cells along one side of a grid and of its texture. The byte vectors must match it: 2048 x 2048
// cells take 8,388,608 bytes at 16 bits and 4,194,304 at 8 bits.
constexpr uint16_t kSide = 2048;
constexpr uint64_t kShadowFlags = gfx::SAMPLER_U_CLAMP | gfx::SAMPLER_V_CLAMP;

/// Uploads a grid's bytes while holding its read guard. The graphics layer
/// hands them to the driver before `updateTexture2D` returns, so a reference
/// is enough: no reload can write the grid until the guard is released. A
/// grid that a reload is writing at this moment is skipped; that reload
/// announces the grid again when it is done, which uploads it then.
template <typename Grid, typename Bytes>
void uploadGrid(gfx::TextureHandle texture, uint16_t layer, const Grid& grid, const Bytes& bytes) {
    // The guard lives until the function returns and so covers the whole update call.
    const GridReadGuard reading = grid.tryReadGuard();
    if (!reading.owns_lock())
        return;
    gfx::updateTexture2D(texture, layer, 0, 0, 0, kSide, kSide,
                         gfx::makeRef(bytes.data(),
                                      static_cast<uint32_t>(bytes.size() * sizeof(bytes[0]))));
}

void uploadGrid(gfx::TextureHandle texture, uint16_t layer, const RectDemData& grid) {
    uploadGrid(texture, layer, grid, grid.samples);
}

void uploadGrid(gfx::TextureHandle texture, uint16_t layer, const RectShadowData& grid) {
    uploadGrid(texture, layer, grid, grid.shade);
}

void destroyTexture(gfx::TextureHandle handle) {
    // After the graphics layer has shut down its handles are gone, so a late destructor must not
    // call it.
    if (gfx::isValid(handle) && gfx::isInitialized())
        gfx::destroy(handle);
}

}  // namespace

DemTexture::DemTexture(std::shared_ptr<RectDemData> data, gfx::TextureFormat::Enum format)
    : data_(std::move(data)),
      handle_(gfx::createTexture2D(kSide, kSide, false, 1, format,
                                   BgfxUtils::demTextureFlags(format))) {}

DemTexture::~DemTexture() { destroyTexture(handle_); }

void DemTexture::upload() {
    uploadGrid(handle_, 0, *data_);
}

// The layer count comes from data_, as the parameter is already moved from. This relies on data_
// being declared before handle_.
DemTextureArray::DemTextureArray(std::vector<std::shared_ptr<RectDemData>> data,
                                 gfx::TextureFormat::Enum format)
    : data_(std::move(data)),
      handle_(gfx::createTexture2D(kSide, kSide, false, static_cast<uint16_t>(data_.size()),
                                   format, BgfxUtils::demTextureFlags(format))) {}

DemTextureArray::~DemTextureArray() { destroyTexture(handle_); }

void DemTextureArray::uploadAll() {
    for (std::size_t i = 0; i < data_.size(); ++i)
        uploadLayer(static_cast<int>(i));
}

void DemTextureArray::uploadLayer(int layer) {
    // A negative layer turns into a huge index here, so at() throws for it as well.
    const std::shared_ptr<RectDemData> grid = data_.at(static_cast<std::size_t>(layer));
    uploadGrid(handle_, static_cast<uint16_t>(layer), *grid);
}

ShadowTexture::ShadowTexture(std::shared_ptr<RectShadowData> data)
    : data_(std::move(data)),
      handle_(gfx::createTexture2D(kSide, kSide, false, 1, gfx::TextureFormat::R8, kShadowFlags)) {
    upload();
}

ShadowTexture::~ShadowTexture() { destroyTexture(handle_); }

void ShadowTexture::upload() {
    uploadGrid(handle_, 0, *data_);
}

// As in the elevation array, the size is read from the member after the move; the first upload
// follows at once.
ShadowTextureArray::ShadowTextureArray(std::vector<std::shared_ptr<RectShadowData>> data)
    : data_(std::move(data)),
      handle_(gfx::createTexture2D(kSide, kSide, false, static_cast<uint16_t>(data_.size()),
                                   gfx::TextureFormat::R8, kShadowFlags)) {
    uploadAll();
}

ShadowTextureArray::~ShadowTextureArray() { destroyTexture(handle_); }

void ShadowTextureArray::uploadAll() {
    for (std::size_t i = 0; i < data_.size(); ++i)
        uploadGrid(handle_, static_cast<uint16_t>(i), *data_[i]);
}

// The data set is held by reference and must outlive the manager, since the cell sizes are read
// from it later. Counts and textures are fixed here: grids added to the set afterwards get no
// texture. Without shadow grids no shadow array is made.
DemTextureManager::DemTextureManager(const RectDataSet& grids, bool useArray)
    : grids_(grids), useArray_(useArray), format_(BgfxUtils::demTextureFormat(useArray)) {
    demCount_ = grids.dems.size();
    shadowCount_ = grids.shadows.size();
    hasShadows_ = shadowCount_ > 0;
    spdlog::debug("demtextures: usearray: {}, dt: {}, st: {}, format: {}", useArray ? "yes" : "no",
                  demCount_, shadowCount_, gfx::getName(format_));
    if (useArray_) {
        demArray_ = std::make_shared<DemTextureArray>(grids.dems, format_);
        if (hasShadows_)
            shadowArray_ = std::make_shared<ShadowTextureArray>(grids.shadows);
    } else {
        for (const auto& grid : grids.dems)
            demTextures_.push_back(std::make_shared<DemTexture>(grid, format_));
        for (const auto& grid : grids.shadows)
            shadowTextures_.push_back(std::make_shared<ShadowTexture>(grid));
    }
}

void DemTextureManager::uploadAll() {
    // Counted even if a busy grid is skipped, which at worst makes derived data be rebuilt once
    // too often.
    ++generation_;
    if (useArray_) {
        demArray_->uploadAll();
        return;
    }
    for (const auto& texture : demTextures_)
        texture->upload();
}

void DemTextureManager::uploadZoom(int zoom) {
    ++generation_;
    if (useArray_) {
        demArray_->uploadLayer(11 - zoom);
        return;
    }
    // Zoom 11 is grid 0 and zoom 8 is grid 3.
    if (zoom <= 11 && 11 - zoom < static_cast<int>(demTextures_.size()))
        demTextures_[static_cast<std::size_t>(11 - zoom)]->upload();
}

void DemTextureManager::uploadShadows(const std::array<double, 2>& angles) {
    ++generation_;
    // The angles are kept with the textures because the renderer turns its shadow lookup by the
    // azimuth the shadows were computed for, not by the current sun.
    shadowAngles_ = angles;
    if (!hasShadows_)
        return;
    if (useArray_) {
        shadowArray_->uploadAll();
        return;
    }
    for (const auto& texture : shadowTextures_)
        texture->upload();
}

gfx::TextureHandle DemTextureManager::demTexture(std::size_t index) const {
    // In array mode the index plays no part: the shader gets one texture with every layer.
    if (useArray_)
        return demArray_->handle();
    return demTextures_.at(index)->handle();
}

gfx::TextureHandle DemTextureManager::shadowTexture(std::size_t index) const {
    if (useArray_)
        return shadowArray_ ? shadowArray_->handle() : gfx::TextureHandle{};
    return shadowTextures_.at(index)->handle();
}

float DemTextureManager::demCellSize(std::size_t index) const {
    return grids_.dems.at(index)->cellSize;
}

float DemTextureManager::shadowCellSize(std::size_t index) const {
    return grids_.shadows.at(index)->cellSize;
}
