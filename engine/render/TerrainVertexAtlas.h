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
/// turning the view or redrawing labels then samples no grid. Filling a slot
/// (a point per vertex) costs more than sampling the grids in one drawing,
/// so a tile is first drawn sampling them and its slot filled only when the
/// next frame shows it with the same key: a picture drawn once (a snapshot,
/// the first frame after the eye moved) costs what it did without the atlas.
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
        int x = 0, y = 0;   ///< texel of mesh vertex (0, 0)
        bool fill = false;  ///< the values are to be computed into it first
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
    /// The tile's slot for this frame, to fill when the key is the one an
    /// earlier frame asked with and not yet filled, else to read; none (draw
    /// sampling the grids) when the key is new to the slot, which keeps it
    /// (a slot no tile has asked for in this frame, the longest unused
    /// first), or when every slot is taken.
    std::optional<Slot> acquire(const Key& key);
    /// Forgets every slot's values.
    void invalidate();
    /// Slots filled and read in the frame being recorded.
    std::size_t fills() const { return fills_; }
    std::size_t reads() const { return reads_; }

    gfx::TextureHandle texture() const { return texture_; }
    gfx::FrameBufferHandle frameBuffer() const { return frameBuffer_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t capacity() const { return slots_.size(); }
    /// Bytes of the texture.
    std::size_t bytes() const;

private:
    enum class State { Empty, Seen, Filled };
    struct Entry {
        Key key;
        std::uint64_t lastFrame = 0;
        State state = State::Empty;
    };
    void create(std::size_t tiles);
    void release();
    static std::uint64_t tileId(const Key& key);

    int side_;
    int width_ = 0, height_ = 0;
    std::uint64_t frame_ = 0;  ///< the graphics frame being recorded
    std::size_t demand_ = 0, lastDemand_ = 0;  ///< tiles asked for in it, in the one before
    std::size_t fills_ = 0, reads_ = 0;
    std::vector<Entry> slots_;
    std::unordered_map<std::uint64_t, std::size_t> byTile_;
    gfx::TextureHandle texture_;
    gfx::FrameBufferHandle frameBuffer_;
};
