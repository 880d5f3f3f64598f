#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// A named place of the installed metadata tiles.
struct BridgePlace {
    std::string name;
    double latitude = 0, longitude = 0;
    int elevation = 0;
};

/// Looks names up in the installed metadata tiles (the places the offline
/// data carries), for the shell's place search. Needs no engine root.
class PlaceNames_Bridge {
public:
    /// Places of the tiles whose name or second name begins with the text,
    /// letters compared without case (ASCII), at most `limit`. A tile that
    /// cannot be read is left out.
    static std::vector<BridgePlace> find(const std::vector<std::int64_t>& tileHashes,
                                         const std::string& text, std::size_t limit);
    /// Towns, villages and hamlets of the installed vector map inside the
    /// areas (tiles of zoom 8 or finer), found in the same way; their
    /// elevation is 0.
    static std::vector<BridgePlace> findInMap(const std::vector<std::int64_t>& areaHashes,
                                              const std::string& text, std::size_t limit);
};
