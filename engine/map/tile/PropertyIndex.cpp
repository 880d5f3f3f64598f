/*
 * Builds one entry of name hash and pointer per property, then sorts by hash so that find can stop
 * early.
 */
#include "map/tile/PropertyIndex.h"

#include <algorithm>

namespace map {

PropertyIndex::PropertyIndex(const PropertyMap& properties) {
    entries.reserve(properties.size());
    for (const auto& property : properties)
        entries.push_back({PropertyKey(property.first).hash(), &property});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
}

}  // namespace map
