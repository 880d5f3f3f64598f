// Grid samples of the elevation loader against a resampling of the decoded
// tile posts computed here: every grid point is placed on the globe through
// the local plane, the posts of the tile whose footprint covers it are
// interpolated bilinearly at that spot, and the value is rounded to whole
// metres as the grid stores it. The posts themselves are whole metres, so
// the error the stored samples may carry is that rounding, 1 m; single
// precision in the loader's interpolation adds at most another metre at a
// few points on the steepest slopes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/LocalPlaneTables.h"
#include "core/ZstandardD.h"
#include "data/ElevationVoid.h"
#include "data/MercatorTile.h"
#include "data/RectDataSet.h"
#include "data/SqliteTilesReader.h"
#include "render/DemLoaderApp.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"
#include "tilekit/MercatorDem.h"

namespace {

std::string sharedData() {
    const std::filesystem::path dir = std::filesystem::path(buildtree::sharedDir()) / "data";
    return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

struct Place {
    const char* name;
    const char* file;
    LatLng viewpoint;
    LatLngBounds box;  // west, south, east, north of the tiles built
};

const Place kPlaces[] = {
    {"Brandnertal", "N47E009.hgt", LatLng(47.1000, 9.7400), LatLngBounds(9.45, 46.9, 10.05, 47.3)},
    {"Gorak Shep", "N27E086.hgt", LatLng(27.9806, 86.8289), LatLngBounds(86.55, 27.8, 87.1, 28.15)},
};

/// Decoded posts of the stored tiles, read once each.
class Posts {
public:
    Posts() : reader_(createSqliteTilesXDemTileReader(TileInfo::Dem)) {}

    /// The tile's 514 x 514 posts, or null when it is not stored.
    const std::vector<int16_t>* of(const MercatorTile& tile) {
        auto it = tiles_.find(tile);
        if (it == tiles_.end()) {
            std::vector<int16_t> posts(514 * 514);
            const bool read = reader_ && reader_->read(tile, zstd_, posts.data(), posts.size());
            it = tiles_.emplace(tile, read ? std::move(posts) : std::vector<int16_t>()).first;
        }
        return it->second.empty() ? nullptr : &it->second;
    }

private:
    std::shared_ptr<LocalTilesXDemTileReader> reader_;
    ZstandardD zstd_;
    std::map<MercatorTile, std::vector<int16_t>, std::greater<MercatorTile>> tiles_;
};

/// The reference value at a position from one tile: bilinear over its
/// posts, rounded to whole metres. Post (row, column) of a tile lies at
/// latitude north - (row - 2.5) x dLat, longitude west + (column - 0.5) x
/// dLng, with dLat, dLng 1/512 of the tile's extent: the tiles carry a
/// one-post border and are cut half a post east and one and a half posts
/// north of their bounds. A position beyond the last post row or column
/// reads that row or column. `shift` moves the sampling position by that
/// many posts southward and eastward. Empty when the position lies more than
/// `margin` posts outside the tile's footprint (posts 1 to 513); `noData` is
/// set when one of the four posts is 0 m (no source data: next to such a
/// post the value hinges on the last bits of the position).
std::optional<double> fromTile(const std::vector<int16_t>& posts, const MercatorTile& tile,
                               const LatLng& p, double margin, double shift, bool& noData) {
    const LatLngBounds b = tile.bounds();
    const double dLat = (b.north - b.south) / 512.0;
    const double dLng = (b.east - b.west) / 512.0;
    double row = 2.5 + (b.north - p.latitude) / dLat + shift;
    double column = 0.5 + (p.longitude - b.west) / dLng + shift;
    if (row < 1.0 - margin || row > 513.0 + margin || column < 1.0 - margin ||
        column > 513.0 + margin) {
        return std::nullopt;
    }
    row = std::clamp(row, 0.0, 512.9999);
    column = std::clamp(column, 0.0, 512.9999);
    const int r0 = static_cast<int>(std::floor(row));
    const int c0 = static_cast<int>(std::floor(column));
    auto at = [&](int r, int c) { return posts[static_cast<std::size_t>(r) * 514 + c]; };
    const double b00 = at(r0, c0), b01 = at(r0, c0 + 1);
    const double b10 = at(r0 + 1, c0), b11 = at(r0 + 1, c0 + 1);
    noData = b00 == 0 || b01 == 0 || b10 == 0 || b11 == 0;
    const double fr = row - r0;
    const double fc = column - c0;
    const double a = b00 + fc * (b01 - b00);
    const double c = b10 + fc * (b11 - b10);
    return std::round(a + fr * (c - a));
}

/// How far the grid value is from the nearest acceptable value: the
/// reference of the tile whose footprint holds the position, or, within a
/// grid cell of a footprint edge, of any tile there (edge points go to
/// either tile; a tile that is not stored writes 0 m). Empty when no stored
/// tile holds the position or when the posts around it lack source data.
std::optional<int> deviation(Posts& posts, const LatLng& p, int zoom, float cellSize, int value,
                             double shift = 0.0) {
    const MercatorTile centre = MercatorTile::fromLatLng(p, zoom);
    const LatLngBounds g = centre.bounds();
    // A grid cell in posts, with room for rounding.
    const double margin =
        1.0 + cellSize / ((g.north - g.south) / 512.0 * 40075016.68557849 / 360.0);
    std::optional<double> best;
    bool inside = false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const MercatorTile tile(zoom, centre.x() + dx, centre.y() + dy);
            const std::vector<int16_t>* grid = posts.of(tile);
            bool noData = false;
            const auto near =
                grid ? fromTile(*grid, tile, p, margin, shift, noData) : std::optional<double>();
            if (near && noData) {
                return std::nullopt;
            }
            if (grid && fromTile(*grid, tile, p, 0.0, shift, noData)) {
                inside = true;
            }
            std::optional<double> candidate = near;
            if (!grid) {
                // A tile that is not stored writes 0 m over its footprint.
                const LatLngBounds t = tile.bounds();
                const double r = 2.5 + (t.north - p.latitude) / ((t.north - t.south) / 512.0);
                const double c = 0.5 + (p.longitude - t.west) / ((t.east - t.west) / 512.0);
                if (r >= 1.0 - margin && r <= 513.0 + margin && c >= 1.0 - margin &&
                    c <= 513.0 + margin) {
                    candidate = 0.0;
                }
            }
            if (candidate && (!best || std::abs(value - *candidate) < std::abs(value - *best))) {
                best = candidate;
            }
        }
    }
    if (!inside || !best) {
        return std::nullopt;
    }
    return static_cast<int>(std::abs(value - *best));
}

/// Where a grid point lies on the globe: the projected offset from the grid
/// centre whose local-plane position (as the loader places tile corners) is
/// the point, found by iteration, added to the centre.
LatLng gridPointLatLng(const LatLng& centre, PointF local) {
    const auto latitude = static_cast<float>(centre.latitude);
    WorldMeters offset = localToProjectedExact(local, latitude);
    for (int i = 0; i < 8; ++i) {
        const PointF at = projectedToLocalExact(offset, latitude);
        const double scale = std::abs(offset.x) > 1.0 ? at.second / offset.x : 1.0;
        offset.y += local.first - at.first;
        offset.x += (local.second - at.second) / scale;
    }
    constexpr double kDegrees = 360.0 / 40075016.68557849;
    return LatLng(centre.latitude - offset.y * kDegrees, centre.longitude + offset.x * kDegrees);
}

struct Statistics {
    int compared = 0;
    int beyondOne = 0;
    int worst = 0;
    void add(int difference) {
        ++compared;
        beyondOne += std::abs(difference) > 1 ? 1 : 0;
        worst = std::max(worst, std::abs(difference));
    }
};

class DemGridAccuracyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = sharedData();
        if (shared_.empty()) {
            return;
        }
        app_ = buildtree::binaryDir() + "/test-scratch/render/demaccuracy";
        std::filesystem::remove_all(app_);
        std::filesystem::create_directories(app_ + "/ovtiles");
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        tilekit::TileBlobs tiles;
        for (const Place& place : kPlaces) {
            tilekit::DemSource source;
            source.add(shared_ + "/dem/" + place.file);
            auto some = tilekit::buildDemTiles(source, 8, 11, place.box, 1);
            tiles.insert(some.begin(), some.end());
        }
        tilekit::writeContainer(TileInfo::Dem, tiles, TileInfo::containerPath(TileInfo::Dem));
    }
    void SetUp() override {
        if (shared_.empty()) {
            ORVANTA_SKIP() << "shared data absent";
        }
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
    }

    /// Loads the four grids around the viewpoint and waits for the coarsest.
    void load(const LatLng& viewpoint) {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        DemLoaderApp::Sources sources;
        sources.data = data_;
        sources.dataFormat = [] { return 1; };
        DemLoaderApp loader(sources);
        loader.demChangedHandlers().add([&](int zoom) {
            if (zoom == 8) {
                std::lock_guard lock(mutex);
                done = true;
                changed.notify_all();
            }
        });
        loader.loadData(viewpoint);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    }

    static inline std::string shared_;
    static inline std::string app_;
    std::shared_ptr<RectDataSet> data_ = std::make_shared<RectDataSet>();
};

TEST_F(DemGridAccuracyTest, GridSamplesMatchTheDecodedPostsWithinTheEncodingError) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        load(place.viewpoint);
        Posts posts;
        for (const auto& dem : data_->dems) {
            SCOPED_TRACE(dem->zoom);
            ASSERT_TRUE(dem->loaded);
            Statistics exact;
            Statistics quarter;  // the reference a quarter post off
            for (int row = -1024; row < 1024; row += 5) {
                for (int column = -1024; column < 1024; column += 5) {
                    const LatLng p = gridPointLatLng(
                        data_->location, PointF(row * dem->cellSize, column * dem->cellSize));
                    if (isVoidGridSample(dem->samples[static_cast<std::size_t>(row + 1024) * 2048 +
                                                      (column + 1024)]))
                        continue;  // outside the data: absent, not compared
                    const int value = dem->elevationAt(row, column);
                    const auto off = deviation(posts, p, dem->zoom, dem->cellSize, value);
                    if (!off) {
                        continue;
                    }
                    exact.add(*off);
                    if (const auto shifted =
                            deviation(posts, p, dem->zoom, dem->cellSize, value, 0.25)) {
                        quarter.add(*shifted);
                    }
                }
            }
            ASSERT_GT(exact.compared, 2000);
            // Whole-metre posts and rounded samples: 1 m. The loader's
            // single-precision interpolation adds up to a metre at a few
            // points on the steepest slopes.
            EXPECT_LE(exact.worst, 2);
            EXPECT_LT(exact.beyondOne, exact.compared / 100) << exact.compared;
            // The comparison sees placement: a quarter post off is far
            // beyond the encoding error at many points.
            EXPECT_GT(quarter.beyondOne, quarter.compared / 4) << quarter.worst;
        }
    }
}

TEST_F(DemGridAccuracyTest, DecodedPostsAreTheBuiltPosts) {
    // The stored tiles decode to exactly the whole-metre posts the tile tool
    // computed: the encoding itself loses nothing beyond that rounding.
    tilekit::DemSource source;
    source.add(shared_ + "/dem/" + kPlaces[0].file);
    Posts posts;
    for (int zoom = 8; zoom <= 11; ++zoom) {
        const MercatorTile tile = MercatorTile::fromLatLng(kPlaces[0].viewpoint, zoom);
        std::vector<int16_t> built;
        tilekit::buildDemGrid(source, tile, built);
        const auto* decoded = posts.of(tile);
        ASSERT_NE(decoded, nullptr) << zoom;
        EXPECT_EQ(*decoded, built) << zoom;
    }
}

}  // namespace
