#pragma once

#include "map/util/Geometry.h"

#include <vector>

namespace map {

/// A feature's properties as a flat list ordered by name hash, for the lookups that every
/// evaluation of a style expression makes. A lookup by PropertyKey compares the key's hash
/// with the few entries a feature has, without hashing the name again, dividing for a bucket
/// or walking bucket nodes. Feature implementations build one when they decode their
/// properties. It points into the map it was built from, which must neither change nor move
/// (nor be destroyed) while the index is used.
class PropertyIndex {
public:
    PropertyIndex() = default;
    explicit PropertyIndex(const PropertyMap& properties);

    /// The property of that name, or null when there is none.
    [[gnu::always_inline]] const FeatureValue* find(const PropertyKey& key) const noexcept {
        const std::size_t hash = key.hash();
        for (const Entry& entry : entries) {
            if (entry.hash < hash)
                continue;
            if (entry.hash > hash)
                break;
            if (util::sameText(entry.property->first, key.name()))
                return &entry.property->second;
        }
        return nullptr;
    }

private:
    struct Entry {
        std::size_t hash;
        const PropertyMap::value_type* property;
    };
    std::vector<Entry> entries;
};

}  // namespace map
