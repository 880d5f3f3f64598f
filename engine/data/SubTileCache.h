#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/LegacyTileAppLoader.h"

/// Least-recently-used cache of 512 x 512 source sub-tiles, by sub-tile key.
/// Slots and their buffers are allocated once and reused; a slot handed out
/// for a new key keeps its old samples until someone writes it.
class SubTileCache {
public:
    using Buffer = std::vector<int16_t>;

    explicit SubTileCache(int slots);

    /// Appends free zeroed slots until there are n.
    void grow(int n);
    /// Every slot free, no keys, no loads; buffers keep their samples.
    void reset();

    int size() const noexcept { return static_cast<int>(slots_.size()); }
    bool contains(const GridKey& key) const { return slotOfKey_.count(key) != 0; }
    /// Stamps the key's slot as just used; the key must be present.
    void touch(const GridKey& key);
    /// Slot of a present key, or -1.
    int slotOf(const GridKey& key) const;
    /// The slot for the key: its own when present, else the first free slot
    /// or the least recently used one (whose key is dropped).
    int acquire(const GridKey& key);
    const std::shared_ptr<Buffer>& buffer(int slot) const {
        return slots_[static_cast<std::size_t>(slot)].samples;
    }

    /// "3/120 reloaded tiles": keys loaded again after eviction / loads.
    std::string statsText() const;

    /// Counts loads and reloads when set.
    bool statistics = false;

private:
    struct Slot {
        std::shared_ptr<Buffer> samples;
        int32_t lastUse = -1;
        GridKey key;
    };

    std::vector<Slot> slots_;
    std::unordered_map<GridKey, int32_t, GridKeyHash> slotOfKey_;
    std::unordered_map<GridKey, int32_t, GridKeyHash> reloadCounts_;
    int32_t loads_ = 0;
    int32_t useClock_ = 0;
};
