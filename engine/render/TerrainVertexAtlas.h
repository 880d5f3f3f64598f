#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gfx/gfx.h"

/// What the terrain's vertices take from the elevation and shadow grids
/// (elevation, packed normal, shade, absence), kept in a float render target:
/// one slot of (cells + 1)^2 texels per tile, one texel per mesh vertex.
/// These values depend on the tile, the eye's position and the grids, not on
/// the view, so a slot computed once serves every frame until its key moves;
/// turning the view or redrawing labels then samples no grid.
class TerrainVertexAtlas {
public:
    /// Everything the slot's values are computed from.
    struct Key {
        int32_t x = 0, y = 0, z = 0;     ///< the tile
        std::array<float, 8> corners{};  ///< u_localCoordsTop, u_localCoordsBottom
        int32_t variant = 0, rotation = 0;
        bool inner = false;
        std::array<float, 3> eye{};
        float spacing = 0.0f;
        std::uint64_t generation = 0;  ///< of the grid textures
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        int x = 0, y = 0;    ///< texel of mesh vertex (0, 0)
        bool stale = false;  ///< the values must be computed (again)
    };

    static constexpr int kSlotsPerRow = 16;
    static constexpr gfx::TextureFormat::Enum kFormat = gfx::TextureFormat::RGBA32F;

    /// Whether the device renders into float textures.
    static bool supported();

    /// Slots for a mesh of `cells` x `cells` cells; the texture comes with the
    /// first frame.
    explicit TerrainVertexAtlas(int cells);
    ~TerrainVertexAtlas();
    TerrainVertexAtlas(const TerrainVertexAtlas&) = delete;
    TerrainVertexAtlas& operator=(const TerrainVertexAtlas&) = delete;

    /// Starts a terrain pass that asks for up to `tiles` slots. Slots are
    /// filled in a view that runs before the terrain views, so a slot one
    /// pass of a graphics frame uses stays out of reach of the frame's other
    /// passes. The texture is replaced by a larger one (which forgets every
    /// slot) only in the first pass of a frame, when the previous frame or
    /// this pass asked for more slots than it has.
    void beginFrame(std::size_t tiles);
    /// The tile's slot for this frame: the one it had when the key is the
    /// same, else a slot no tile has asked for in this frame (the longest
    /// unused first), marked stale; none when every slot is taken.
    std::optional<Slot> acquire(const Key& key);
    /// Marks every slot stale.
    void invalidate();

    gfx::TextureHandle texture() const { return texture_; }
    gfx::FrameBufferHandle frameBuffer() const { return frameBuffer_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t capacity() const { return slots_.size(); }
    /// Bytes of the texture.
    std::size_t bytes() const;

private:
    struct Entry {
        Key key;
        std::uint64_t lastFrame = 0;
        bool filled = false;
    };
    void create(std::size_t tiles);
    void release();
    static std::uint64_t tileId(const Key& key);

    int side_;
    int width_ = 0, height_ = 0;
    std::uint64_t frame_ = 0;  ///< the graphics frame being recorded
    std::size_t demand_ = 0, lastDemand_ = 0;  ///< tiles asked for in it, in the one before
    std::vector<Entry> slots_;
    std::unordered_map<std::uint64_t, std::size_t> byTile_;
    gfx::TextureHandle texture_;
    gfx::FrameBufferHandle frameBuffer_;
};
