/*
 * Assigns sample buffers to keys and reuses the slot unused for longest once none is free. The key
 * map and the slots' stamps change together: a slot with a stamp of zero or more is in use and its
 * key maps to it, while -1 marks a free one. All stamps come from one rising counter, so comparing
 * two of them tells which slot was used later.
 */
#include "data/SubTileCache.h"

SubTileCache::SubTileCache(int slots) {
    grow(slots);
}

void SubTileCache::grow(int n) {
    while (size() < n) {
        Slot slot;
        slot.samples = std::make_shared<Buffer>(LegacyTileAppLoader::kSubTileCount, int16_t{0});
        slots_.push_back(std::move(slot));
    }
}

void SubTileCache::reset() {
    for (Slot& slot : slots_) {
        slot.lastUse = -1;
    }
    slotOfKey_.clear();
    reloadCounts_.clear();
    loads_ = 0;
    // Every slot is free: the stamps can start again.
    useClock_ = 0;
}

void SubTileCache::touch(const GridKey& key) {
    const auto found = slotOfKey_.find(key);
    if (found != slotOfKey_.end()) {
        slots_[static_cast<std::size_t>(found->second)].lastUse = ++useClock_;
    }
}

int SubTileCache::slotOf(const GridKey& key) const {
    const auto found = slotOfKey_.find(key);
    return found == slotOfKey_.end() ? -1 : found->second;
}

int SubTileCache::acquire(const GridKey& key) {
    const int32_t stamp = ++useClock_;
    if (const auto found = slotOfKey_.find(key); found != slotOfKey_.end()) {
        slots_[static_cast<std::size_t>(found->second)].lastUse = stamp;
        return found->second;
    }
    int victim = -1;
    for (int i = 0; i < size(); ++i) {
        if (slots_[static_cast<std::size_t>(i)].lastUse < 0) {
            victim = i;
            break;
        }
    }
    if (victim < 0) {
        for (int i = 0; i < size(); ++i) {
            // No slot is free here, so the smallest stamp wins: stamps 5, 3 and 9 pick slot 1.
            if (victim < 0 || slots_[static_cast<std::size_t>(i)].lastUse <
                                  slots_[static_cast<std::size_t>(victim)].lastUse) {
                victim = i;
            }
        }
    }
    if (victim < 0) {
        // No slots at all: make one rather than hand out nothing.
        grow(1);
        victim = 0;
    }
    Slot& slot = slots_[static_cast<std::size_t>(victim)];
    // A free slot may still hold the key it had before a reset. That key can meanwhile live in
    // another slot, and erasing it here would lose that mapping.
    if (slot.lastUse >= 0) {
        slotOfKey_.erase(slot.key);
    }
    slotOfKey_[key] = victim;
    slot.key = key;
    if (statistics) {
        ++loads_;
        // The first load enters a key with 0, so a key loaded three times adds 3 to the loads and
        // 2 to the reloads.
        if (const auto counted = reloadCounts_.find(key); counted != reloadCounts_.end()) {
            ++counted->second;
        } else {
            reloadCounts_.emplace(key, 0);
        }
    }
    slot.lastUse = stamp;
    return victim;
}

std::string SubTileCache::statsText() const {
    int64_t reloads = 0;
    for (const auto& [key, count] : reloadCounts_) {
        if (count >= 0) {
            reloads += count;
        }
    }
    return std::to_string(reloads) + "/" + std::to_string(loads_) + " reloaded tiles";
}
