/*
 * Manages the slots of a float texture that holds per-vertex terrain values, and tells the caller
 * whether to fill a slot, read it or do without. A pass calls beginFrame first, which sets the
 * frame number and may replace the texture, and then acquire for each tile. A key normally goes
 * through three frames: remembered in one, filled in the next, read from then on. The frame stamp
 * on each slot drives both this sequence and the choice of slot to evict.
 */
#include "render/TerrainVertexAtlas.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// Read by texel only: float textures are not filterable everywhere.
constexpr uint64_t kFlags = gfx::TEXTURE_RT | gfx::SAMPLER_POINT | gfx::SAMPLER_U_CLAMP |
                            gfx::SAMPLER_V_CLAMP;

}  // namespace

bool TerrainVertexAtlas::supported() {
    return gfx::isInitialized() && gfx::isTextureValid(0, false, 1, kFormat, kFlags);
}

TerrainVertexAtlas::TerrainVertexAtlas(int cells) : side_(cells + 1) {}

TerrainVertexAtlas::~TerrainVertexAtlas() { release(); }

void TerrainVertexAtlas::release() {
    if (gfx::isValid(frameBuffer_) && gfx::isInitialized())
        gfx::destroy(frameBuffer_);  // takes the texture with it
    frameBuffer_ = {};
    texture_ = {};
    slots_.clear();
    byTile_.clear();
    width_ = height_ = 0;
}

// RGBA32F takes four floats of 4 bytes per texel; the result is 0 before the texture exists.
std::size_t TerrainVertexAtlas::bytes() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 16u;
}

// The fields do not overlap while x and y stay below 2^29 and z below 64.
std::uint64_t TerrainVertexAtlas::tileId(const Key& key) {
    return (static_cast<std::uint64_t>(static_cast<uint32_t>(key.z)) << 58) ^
           (static_cast<std::uint64_t>(static_cast<uint32_t>(key.x)) << 29) ^
           static_cast<std::uint64_t>(static_cast<uint32_t>(key.y));
}

void TerrainVertexAtlas::create(std::size_t tiles) {
    release();
    // A spare row, so that tiles coming into view do not at once push out
    // the ones that just left it.
    const std::size_t rows = (tiles + kSlotsPerRow - 1) / kSlotsPerRow + 1;
    width_ = side_ * kSlotsPerRow;
    height_ = side_ * static_cast<int>(rows);
    texture_ = gfx::createTexture2D(static_cast<uint16_t>(width_), static_cast<uint16_t>(height_),
                                    false, 1, kFormat, kFlags);
    frameBuffer_ = gfx::createFrameBuffer(1, &texture_, true);
    gfx::setName(texture_, "terrain vertices");
    slots_.assign(rows * kSlotsPerRow, Entry{});
    spdlog::debug("terrain vertex atlas: {} x {} ({} slots)", width_, height_, slots_.size());
}

void TerrainVertexAtlas::beginFrame(std::size_t tiles) {
    // Counting from 1 keeps the frame above the 0 of fresh entries, so acquire sees them as the
    // oldest.
    const std::uint64_t frame = gfx::lastFrameNumber() + 1u;
    if (frame != frame_) {
        frame_ = frame;
        lastDemand_ = demand_;
        demand_ = fills_ = reads_ = 0;
        // Two passes of 30 tiles on 48 slots make a demand of 60, so the next frame grows to 80.
        // Growing later in a frame would discard slots already handed out.
        if (std::max(tiles, lastDemand_) > slots_.size())
            create(std::max(tiles, lastDemand_));
    }
    demand_ += tiles;
}

std::optional<TerrainVertexAtlas::Slot> TerrainVertexAtlas::acquire(const Key& key) {
    const std::uint64_t id = tileId(key);
    std::size_t index = slots_.size();
    const auto it = byTile_.find(id);
    // A slot another pass of this frame uses serves only the same key.
    if (it != byTile_.end() &&
        (slots_[it->second].lastFrame != frame_ || slots_[it->second].key == key)) {
        index = it->second;
    } else {
        // Starting from the current frame with a strict comparison excludes slots already used in
        // it.
        std::uint64_t oldest = frame_;
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].lastFrame < oldest) {
                oldest = slots_[i].lastFrame;
                index = i;
            }
        if (index == slots_.size())
            return std::nullopt;
        if (slots_[index].state != State::Empty)
            byTile_.erase(tileId(slots_[index].key));
        // Empty makes the key check below fail, so the slot's old texels are not taken for this
        // tile's.
        slots_[index].state = State::Empty;
        byTile_[id] = index;
    }
    Entry& entry = slots_[index];
    const bool same = entry.state != State::Empty && entry.key == key;
    // Must be read before the stamp is overwritten.
    const bool earlierFrame = entry.lastFrame != frame_;
    entry.lastFrame = frame_;
    if (!same) {
        entry.key = key;
        entry.state = State::Seen;
        return std::nullopt;
    }
    if (entry.state == State::Seen && !earlierFrame)
        return std::nullopt;
    const bool fill = entry.state == State::Seen;
    // Marked before the caller has computed anything, so a slot returned with fill set must be
    // filled in this frame; later passes with the same key will read it.
    entry.state = State::Filled;
    ++(fill ? fills_ : reads_);
    // With a side of 65, index 18 is column 2, row 1, at texel (130, 65).
    const int column = static_cast<int>(index % kSlotsPerRow);
    const int row = static_cast<int>(index / kSlotsPerRow);
    return Slot{column * side_, row * side_, fill};
}

// Frame stamps are kept, so slots used in this frame are not handed out again until the next.
void TerrainVertexAtlas::invalidate() {
    for (Entry& entry : slots_)
        entry.state = State::Empty;
    byTile_.clear();
}
