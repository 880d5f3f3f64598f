#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LocalTilesXDemTileReader;
class ZstandardD;

/// Hill shading for the shell's 2-D map from the installed elevation tiles:
/// darkens the slopes turned away from a light in the north-west, 45 degrees
/// high. UI thread only.
class HillShade_Bridge {
public:
    static constexpr int kMinZoom = 8, kMaxDemZoom = 11;

    /// `appDir` holds "ovtiles/dem.tiles"; empty: the engine's application directory.
    explicit HillShade_Bridge(const std::string& appDir = {});
    ~HillShade_Bridge();

    /// Shades a map tile's RGBA pixels (rows from the north, `size` square)
    /// in place; false, leaving them as they are, without elevation data.
    bool shade(int z, int x, int y, int size, std::vector<std::uint8_t>& rgba);
    /// The light on a surface of the two slopes (rise per metre east and
    /// south): 1 facing the light, 0 turned away.
    static double illumination(double dzdx, double dzdy);

private:
    const std::vector<std::int16_t>* grid(int z, int x, int y);

    std::string appDir_;
    std::shared_ptr<LocalTilesXDemTileReader> reader_;
    std::unique_ptr<ZstandardD> decompressor_;
    /// Grids read lately, by tile; empty for tiles without data.
    std::map<std::int64_t, std::vector<std::int16_t>> grids_;
};
