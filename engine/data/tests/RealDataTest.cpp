// Elevation and metadata tiles built from real public data, packed into an
// archive, cut out again, stored in a container and read back through the
// engine's readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "TestSupport.h"
#include "core/AppPaths.h"
#include "core/ZstandardD.h"
#include "data/OVTilesReader.h"
#include "data/SqliteTilesReader.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"
#include "data/XDemTileReader.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"
#include "tilekit/MercatorDem.h"
#include "tilekit/OsmPoints.h"
#include "tilekit/XDemEncoder.h"

namespace {

/// Posts of an .hgt file read directly, independent of the tool code.
struct RawHgt {
    // The two whole degrees name the south-west corner of the file's one-degree square. They are
    // passed in by the caller, not parsed from the file name, so they have to agree with the path.
    explicit RawHgt(const std::string& path, int southLat, int westLng)
        : bytes(datatest::readFile(path)), south(southLat), west(westLng) {}
    // Posts are big-endian 16-bit values in rows of 1201, the northernmost row first. Row 1,
    // column 2 is post 1203 and starts at byte 2406. The cast to int16_t brings back the sign of
    // heights below zero. Valid rows and columns run from 0 to 1200.
    int post(int row, int column) const {
        const std::size_t i = (static_cast<std::size_t>(row) * 1201 + column) * 2;
        return static_cast<int16_t>((bytes[i] << 8) | bytes[i + 1]);
    }
    // Rows count southwards from the north edge and columns eastwards from the west edge, 1200
    // steps to a degree. In N47E009, latitude 47.0533 is row 1136.04 and longitude 9.7075 is
    // column 849. Both results stay fractional; callers floor or round them.
    double row(double latitude) const { return (south + 1 - latitude) * 1200; }
    double column(double longitude) const { return (longitude - west) * 1200; }
    // All four edges belong to the file, because its first and last rows and columns lie exactly
    // on whole degrees. A position on the south edge therefore gives row 1200, which bilinear has
    // to handle.
    bool covers(double latitude, double longitude) const {
        return latitude >= south && latitude <= south + 1 && longitude >= west &&
               longitude <= west + 1;
    }
    /// Bilinear interpolation between the four posts around a position (the
    /// files used here have no voids).
    double bilinear(double latitude, double longitude) const {
        const double r = row(latitude);
        const double c = column(longitude);
        // Stopping at 1199 keeps the second post of each pair inside the file. On the south edge r
        // is 1200, so r0 becomes 1199 and fr becomes 1, which puts the whole weight on row 1200.
        const int r0 = std::min(static_cast<int>(std::floor(r)), 1199);
        const int c0 = std::min(static_cast<int>(std::floor(c)), 1199);
        const double fr = r - r0;
        const double fc = c - c0;
        return post(r0, c0) * (1 - fr) * (1 - fc) + post(r0, c0 + 1) * (1 - fr) * fc +
               post(r0 + 1, c0) * fr * (1 - fc) + post(r0 + 1, c0 + 1) * fr * fc;
    }
    // Looks at a square of posts centred on the one nearest to the position: reach 1 covers 9
    // posts, reach 2 covers 25. The start value is the lowest int16_t, so the first post examined
    // can replace it.
    int maxAround(double latitude, double longitude, int reach) const {
        const int r = static_cast<int>(std::lround(row(latitude)));
        const int c = static_cast<int>(std::lround(column(longitude)));
        int best = -32768;
        for (int i = -reach; i <= reach; ++i) {
            for (int j = -reach; j <= reach; ++j) {
                best = std::max(best, post(r + i, c + j));
            }
        }
        return best;
    }
    std::vector<uint8_t> bytes;
    int south;
    int west;
};

// A summit with the file that holds it. The south and west degrees go to RawHgt as the corner of
// that file.
struct Summit {
    const char* name;
    double latitude;
    double longitude;
    const char* file;
    int south;
    int west;
    int demHeight;  // highest post near the summit, as the data's README gives it
};

// DecodedSamplesAreTheSourcePosts picks entries by index, so a change of order changes which
// summit is encoded with loss. The first two share one file and also one zoom 8 tile.
const Summit kSummits[] = {
    {"Schesaplana", 47.0533, 9.7075, "N47E009.hgt", 47, 9, 2937},
    {"Saentis", 47.2494, 9.3431, "N47E009.hgt", 47, 9, 2471},
    {"Everest", 27.98806, 86.92528, "N27E086.hgt", 27, 86, 8840},
};

class RealDataTest : public ::testing::Test {
protected:
    // Points AppPaths at a scratch folder before the test body opens any container, so the tests
    // write there and not into real application data. Without the shared data there is nothing to
    // compare with, and the test is skipped.
    void SetUp() override {
        shared_ = datatest::sharedData();
        if (shared_.empty()) {
            ORVANTA_SKIP() << "shared data absent";
        }
        app_ = datatest::scratchDir("real-data");
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
    }
    // Root of the source data: elevation files, peak lists, the OSM extract and vector tiles. The
    // tests only read from it.
    std::string shared_;
    // Scratch root of the test. Archives are written below its server folder, as a server would
    // offer them.
    std::string app_;
};

TEST_F(RealDataTest, ElevationRoundTripThroughArchiveAndContainer) {
    tilekit::DemSource source;
    source.add(shared_ + "/dem/N47E009.hgt");
    source.add(shared_ + "/dem/N27E086.hgt");
    tilekit::TileBlobs tiles;
    std::map<MercatorTile, std::vector<int16_t>, std::greater<MercatorTile>> grids;
    // Three summits at two zooms fill only five map entries, because Schesaplana and Saentis both
    // fall into zoom 8 tile 134/89. The second visit builds the same tile from the same source and
    // replaces the first.
    for (const Summit& s : kSummits) {
        for (int z : {11, 8}) {
            const MercatorTile tile = MercatorTile::fromLatLng(s.latitude, s.longitude, z);
            std::vector<int16_t> grid;
            ASSERT_GT(tilekit::buildDemGrid(source, tile, grid), 0);
            tiles[tile] = tilekit::buildDemTile(grid, tile, 3);
            grids[tile] = grid;
        }
    }
    const auto archives = tilekit::writeArchives(TileInfo::Dem, tiles, app_ + "/server");
    ASSERT_EQ(archives.size(), 2u);  // one zoom-6 archive for the Alps, one for the Khumbu

    // What a download does: header and root from the first 256 bytes, then
    // the leaf, then the tile's range; coordinates written back; stored.
    ZstandardD zstd;
    // The container has to exist before the writer adds tiles to it.
    createLocalTilesIfMissing(TileInfo::Dem);
    auto writer = createSqliteTilesWriter(TileInfo::Dem);
    for (const auto& [tile, grid] : grids) {
        const MercatorTile archive = archiveTileOf(tile);
        const auto bytes =
            datatest::readFile(app_ + "/server" + MercatorTileInfo::serverPath(TileInfo::Dem) +
                               MercatorTileInfo::archiveName(archive));
        // The reader is given just the first 256 bytes, so header and root directory must fit in
        // there. Everything later in the file has to be handed over explicitly, as the leaf
        // directory is below.
        OVTilesReaderString reader(bytes.data(), 256, &zstd);
        const uint64_t id =
            tileIdFromZxy(static_cast<uint8_t>(tile.z()), static_cast<uint32_t>(tile.x()),
                          static_cast<uint32_t>(tile.y()));
        // The root directory does not lead to the tile itself but to the leaf directory that lists
        // it. The entry's offset counts from leafDirectoriesOffset, not from the start of the
        // file.
        const TileEntry root = reader.getRootEntry(archiveLocalTileId(id));
        reader.addLeafDirectory(root.tileId,
                                bytes.data() + reader.header().leafDirectoriesOffset + root.offset,
                                root.length);
        // This lookup needs the leaf added just above. A length of zero would mean that the
        // archive does not list the tile.
        const TileEntry entry = reader.getEntry(id);
        ASSERT_GT(entry.length, 0u) << tile.toString("/");
        // Tile offsets count from tileDataOffset. The range is copied because the coordinates are
        // then written into the blob in place, and the archive bytes stay as they were read.
        std::vector<uint8_t> blob(
            bytes.begin() + reader.header().tileDataOffset + entry.offset,
            bytes.begin() + reader.header().tileDataOffset + entry.offset + entry.length);
        ASSERT_TRUE(writeTileCoordinates(TileInfo::Dem, tile, blob.data(), blob.size()));
        EXPECT_EQ(blob, tiles[tile]);  // coordinates are all the archive left out
        // The version is taken from the blob's own bytes, so the container records what the tile
        // says about itself. It may not be lower than the version in the archive's header.
        const TileVersion version = TileInfo::fileVersion(blob.data(), blob.size());
        EXPECT_TRUE(TileInfo::isVersionSupported(TileInfo::Dem, version));
        EXPECT_GE(static_cast<uint32_t>(version.fileVersion), reader.header().archiveVersion);
        writer->add(tile, version, blob.data(), static_cast<int>(blob.size()));
    }

    // From here on the heights come from the container alone; the archive bytes are no longer
    // used.
    auto reader = createSqliteTilesXDemTileReader();
    ASSERT_TRUE(reader);
    for (const auto& [tile, grid] : grids) {
        std::vector<int16_t> out(514 * 514);
        ASSERT_TRUE(reader->read(tile, zstd, out.data(), out.size()));
        EXPECT_EQ(out, grid) << tile.toString("/");  // LERC at 0.5 m keeps integers exact
    }

    for (const Summit& s : kSummits) {
        const RawHgt hgt(shared_ + "/dem/" + s.file, s.south, s.west);
        // Checks the test's own table first: the listed height must be the highest of the 25 raw
        // posts around the listed position. Otherwise the bounds below would be measured against
        // the wrong number.
        EXPECT_EQ(hgt.maxAround(s.latitude, s.longitude, 2), s.demHeight) << s.name;
        const MercatorTile tile = MercatorTile::fromLatLng(s.latitude, s.longitude, 11);
        std::vector<int16_t> out(514 * 514);
        ASSERT_TRUE(reader->read(tile, zstd, out.data(), out.size()));
        // Highest decoded sample within about 100 m of the summit.
        int best = -32768;
        for (int r = 0; r < 514; ++r) {
            for (int c = 0; c < 514; ++c) {
                const LatLng p = tilekit::demSamplePosition(tile, r, c);
                // Converts degrees to metres on a locally flat surface. A degree of latitude
                // counts as 111 km, and a degree of longitude shrinks with the cosine of the
                // latitude: 0.001 degrees of longitude is about 98 m at Everest but about 76 m at
                // Schesaplana.
                const double dy = (p.latitude - s.latitude) * 111000;
                const double dx =
                    (p.longitude - s.longitude) * 111000 * std::cos(s.latitude * 3.14159265 / 180);
                if (dx * dx + dy * dy < 100.0 * 100.0) {
                    best = std::max<int>(best, out[static_cast<std::size_t>(r) * 514 + c]);
                }
            }
        }
        // Samples seldom fall exactly on the top post, so the tile may stay below it by up to 20 m
        // but may not rise above it. For Everest the accepted range is 8820 to 8840 m. If no
        // sample were within 100 m, best would stay at -32768 and fail the lower bound.
        EXPECT_LE(best, s.demHeight) << s.name;
        EXPECT_GE(best, s.demHeight - 20) << s.name;
    }
}

// The posts themselves, interpolated at every sample position independently of
// the tool code, are what the engine's reader gives back: within the
// whole-metre rounding for the lossless encoding, and within the error the
// tile declares for a lossy one.
TEST_F(RealDataTest, DecodedSamplesAreTheSourcePosts) {
    tilekit::DemSource source;
    source.add(shared_ + "/dem/N47E009.hgt");
    source.add(shared_ + "/dem/N27E086.hgt");
    createLocalTilesIfMissing(TileInfo::Dem);
    auto writer = createSqliteTilesWriter(TileInfo::Dem);
    ZstandardD zstd;
    struct Case {
        // A reference is enough because kSummits lives as long as the program.
        const Summit& summit;
        double maxZError;  // 0.5: integers survive exactly
    };
    // Schesaplana and Everest are encoded without loss; Saentis may be off by up to 4 m.
    const Case cases[] = {{kSummits[0], 0.5}, {kSummits[2], 0.5}, {kSummits[1], 4.0}};
    for (const Case& c : cases) {
        const Summit& s = c.summit;
        const RawHgt hgt(shared_ + "/dem/" + s.file, s.south, s.west);
        const MercatorTile tile = MercatorTile::fromLatLng(s.latitude, s.longitude, 11);
        std::vector<int16_t> grid;
        // More than 205,600 of the 264,196 samples must have a height, so the comparison below
        // rests on a well filled tile.
        ASSERT_GT(tilekit::buildDemGrid(source, tile, grid, tilekit::DemInterpolation::Bilinear),
                  514 * 400)
            << s.name;
        tilekit::XDemOptions options;
        // This tile skips the archive and goes straight into the container, so the encoder has to
        // be told its coordinates here; no writeTileCoordinates call follows. At zoom 11 columns
        // and rows end at 2047 and fit int16_t.
        options.worldColumn = static_cast<int16_t>(tile.x());
        options.worldRow = static_cast<int16_t>(tile.y());
        options.worldZoom = 11;
        options.maxZError = c.maxZError;
        const std::vector<uint8_t> blob = tilekit::encodeXDem(grid, 514, options);
        writer->add(tile, TileInfo::fileVersion(blob.data(), blob.size()), blob.data(),
                    static_cast<int>(blob.size()));

        auto reader = createSqliteTilesXDemTileReader();
        std::vector<int16_t> out(514 * 514);
        ASSERT_TRUE(reader->read(tile, zstd, out.data(), out.size())) << s.name;
        // The error bound the tile declares for its level (at least the
        // whole-metre rounding of the samples).
        XDemTileReaderBuffer header(blob.data(), blob.size());
        // The limit is read from the encoded tile, not from the option passed in, so the test
        // holds the tile to its own promise. The floor of 0.5 covers the rounding to whole metres.
        const double declared =
            std::max(0.5, static_cast<double>(header.header().resolutions[0]->zerror));
        double worst = 0.0;
        int changed = 0;
        int checked = 0;
        for (int r = 0; r < 514; ++r) {
            for (int col = 0; col < 514; ++col) {
                const LatLng p = tilekit::demSamplePosition(tile, r, col);
                if (!hgt.covers(p.latitude, p.longitude)) {
                    continue;  // beyond the file: no post to compare with
                }
                ++checked;
                // The expected height comes from the raw posts through RawHgt and stays unrounded,
                // so a mistake in the tool's interpolation cannot hide in both sides of the
                // comparison.
                const double exact = hgt.bilinear(p.latitude, p.longitude);
                const int v = out[static_cast<std::size_t>(r) * 514 + col];
                const double error = std::abs(v - exact);
                worst = std::max(worst, error);
                // Counts samples that differ from the correctly rounded height. Only the lossy
                // case uses the count, to prove that its looser limit was really put to work.
                changed += v != std::lround(exact) ? 1 : 0;
                // Two errors can add up: rounding to whole metres before encoding, at most 0.5,
                // and the error of the encoding. A declared 4.0 therefore allows 4.5. The tiny
                // extra term absorbs floating-point noise when a height lies exactly halfway.
                ASSERT_LE(error, declared + 0.5 + 1e-9) << s.name << " sample " << r << "," << col;
                if (c.maxZError <= 0.5) {
                    // Lossless: the whole-metre rounding of the posts, nothing else.
                    ASSERT_LE(error, 0.5 + 1e-9) << s.name << " sample " << r << "," << col;
                }
            }
        }
        // Samples outside the file are passed over, so this makes sure the loop did not succeed by
        // checking next to nothing.
        EXPECT_GT(checked, 514 * 400) << s.name;
        if (c.maxZError > 0.5) {
            EXPECT_GT(changed, 0) << s.name << ": a lossy tile that changed nothing";
        }
        // Goes into the test report for comparison between runs; no check depends on it.
        RecordProperty(std::string(s.name) + "_worst_error", std::to_string(worst));
    }
}

// Tiles read with the crest option keep the crests of the posts: their bilinear surface
// reaches every post it fell short of (the summits among them), never rises
// above the highest post around a sample, and leaves the rest of the surface
// (valleys, planes) as the plain reading has it. Checked against the posts
// read here, at the summits' tiles of zooms 11 and 10.
TEST_F(RealDataTest, TilesPassThroughTheCrestPosts) {
    tilekit::DemSource source;
    source.add(shared_ + "/dem/N47E009.hgt");
    source.add(shared_ + "/dem/N27E086.hgt");
    for (const Summit& s : kSummits) {
        const RawHgt hgt(shared_ + "/dem/" + s.file, s.south, s.west);
        for (int z : {11, 10}) {
            SCOPED_TRACE(std::string(s.name) + " zoom " + std::to_string(z));
            const MercatorTile tile = MercatorTile::fromLatLng(s.latitude, s.longitude, z);
            std::vector<int16_t> crests, plain;
            ASSERT_GT(tilekit::buildDemGrid(source, tile, crests, tilekit::DemInterpolation::Crests),
                      0);
            ASSERT_GT(tilekit::buildDemGrid(source, tile, plain, tilekit::DemInterpolation::Bilinear),
                      0);
            // Sample positions are linear in latitude and longitude.
            const LatLng p00 = tilekit::demSamplePosition(tile, 0, 0);
            // One diagonal step gives the spacing in both directions. Latitude falls as the row
            // grows, so the subtraction is turned round to keep dLat positive.
            const LatLng p11 = tilekit::demSamplePosition(tile, 1, 1);
            const double dLat = p00.latitude - p11.latitude, dLng = p11.longitude - p00.longitude;
            // Height of a grid's bilinear surface at any position, found by turning the position
            // back into a fractional sample row and column. It reads the next row and column too,
            // so both must stay below 513; the loops below stay within 1 to 512.
            auto surface = [&](const std::vector<int16_t>& g, double lat, double lng) {
                const double r = (p00.latitude - lat) / dLat, c = (lng - p00.longitude) / dLng;
                const int r0 = static_cast<int>(std::floor(r)), c0 = static_cast<int>(std::floor(c));
                const double fr = r - r0, fc = c - c0;
                auto at = [&](int i, int j) { return g[static_cast<std::size_t>(i) * 514 + j]; };
                return at(r0, c0) * (1 - fr) * (1 - fc) + at(r0, c0 + 1) * (1 - fr) * fc +
                       at(r0 + 1, c0) * fr * (1 - fc) + at(r0 + 1, c0 + 1) * fr * fc;
            };
            // True when the four samples around a position all hold heights; -32768 marks a void.
            // One void corner would pull the interpolated surface far down and count as a false
            // shortfall.
            auto whole = [&](double lat, double lng) {
                const double r = (p00.latitude - lat) / dLat, c = (lng - p00.longitude) / dLng;
                const int r0 = static_cast<int>(std::floor(r)), c0 = static_cast<int>(std::floor(c));
                for (int i = 0; i <= 1; ++i)
                    for (int j = 0; j <= 1; ++j)
                        if (crests[static_cast<std::size_t>(r0 + i) * 514 + c0 + j] == -32768)
                            return false;
                return true;
            };
            int posts = 0, shortBefore = 0, shortAfter = 0;
            // Walks over the posts of the file, not over the samples of the tile, starting at the
            // first post row on or south of sample row 1. The row can lie outside the file; covers
            // drops such positions before a post is read.
            for (double r = std::ceil(hgt.row(p00.latitude - dLat)); ; ++r) {
                const double lat = s.south + 1 - r / 1200;
                // The loop has no condition of its own. Latitude falls with each row, so it ends
                // once the post lies south of sample row 512. The inner loop ends in the same way
                // towards the east.
                if (lat < p00.latitude - 512 * dLat) {
                    break;
                }
                for (double c = std::ceil(hgt.column(p00.longitude + dLng)); ; ++c) {
                    const double lng = s.west + c / 1200;
                    if (lng > p00.longitude + 512 * dLng) {
                        break;
                    }
                    if (!hgt.covers(lat, lng) || !whole(lat, lng)) {
                        continue;  // beyond the file: the tile is void there
                    }
                    const int post = hgt.post(static_cast<int>(r), static_cast<int>(c));
                    ++posts;
                    // A post counts as missed when the surface passes more than 1 m below it,
                    // which leaves room for samples being whole metres.
                    shortBefore += surface(plain, lat, lng) < post - 1 ? 1 : 0;
                    shortAfter += surface(crests, lat, lng) < post - 1 ? 1 : 0;
                }
            }
            ASSERT_GT(posts, 1000);
            std::printf("%s zoom %d: %d posts, more than 1 m above the plain reading %d, "
                        "above the tile %d\n",
                        s.name, z, posts, shortBefore, shortAfter);
            // With 10,000 posts the plain reading must miss more than 500. If it misses 800, the
            // crest reading may miss at most 79. The first check keeps the second meaningful,
            // since a plain reading without losses would leave nothing to improve.
            EXPECT_GT(shortBefore, posts / 20);  // the loss this reading mends
            EXPECT_LT(shortAfter, shortBefore / 10);
            // Never above the highest post around a sample; most samples
            // (valleys, planes) as the plain reading has them.
            int changed = 0;
            for (int r = 0; r < 514; ++r) {
                for (int c = 0; c < 514; ++c) {
                    const std::size_t i = static_cast<std::size_t>(r) * 514 + c;
                    const LatLng p = tilekit::demSamplePosition(tile, r, c);
                    if (!hgt.covers(p.latitude, p.longitude)) {
                        continue;
                    }
                    // Reach 1 takes the nearest post and its eight neighbours, which include the
                    // four posts that enclose the sample.
                    ASSERT_LE(crests[i], hgt.maxAround(p.latitude, p.longitude, 1)) << r << "," << c;
                    changed += std::abs(crests[i] - plain[i]) > 1 ? 1 : 0;
                }
            }
            std::printf("  samples changed by more than 1 m: %.1f%%\n", changed * 100.0 / (514 * 514));
            // Lifting crests must stay a local change: fewer than 132,098 samples may differ from
            // the plain reading by more than 1 m.
            EXPECT_LT(changed, 514 * 514 / 2);
        }
    }
}

// Every decoded sample lies between the four posts around its position: the
// tile's sample layout is the one the elevation loader reads.
TEST_F(RealDataTest, SamplesLieBetweenTheirPosts) {
    tilekit::DemSource source;
    source.add(shared_ + "/dem/N47E009.hgt");
    const RawHgt hgt(shared_ + "/dem/N47E009.hgt", 47, 9);
    const MercatorTile tile = MercatorTile::fromLatLng(47.0533, 9.7075, 11);
    std::vector<int16_t> grid;
    // The full count shows that the tile has no voids and lies inside this one file, so the post
    // lookups below need no covers check.
    ASSERT_EQ(tilekit::buildDemGrid(source, tile, grid), 514 * 514);
    // A fixed seed picks the same 500 samples on every run, so a failure can be repeated. The
    // multiplication overflows on purpose; unsigned arithmetic wraps in a defined way.
    uint32_t seed = 3;
    for (int k = 0; k < 500; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const int r = static_cast<int>(seed % 514);
        // The column uses the higher bits, so that it does not simply repeat the row.
        const int c = static_cast<int>((seed >> 12) % 514);
        const LatLng p = tilekit::demSamplePosition(tile, r, c);
        const int r0 = static_cast<int>(std::floor(hgt.row(p.latitude)));
        const int c0 = static_cast<int>(std::floor(hgt.column(p.longitude)));
        // The limits are whole metres, so rounding an interpolated height cannot push it past
        // them: between posts of 1203 and 1207, a value of 1203.4 becomes 1203 and still passes.
        const int lo = std::min({hgt.post(r0, c0), hgt.post(r0 + 1, c0), hgt.post(r0, c0 + 1),
                                 hgt.post(r0 + 1, c0 + 1)});
        const int hi = std::max({hgt.post(r0, c0), hgt.post(r0 + 1, c0), hgt.post(r0, c0 + 1),
                                 hgt.post(r0 + 1, c0 + 1)});
        const int v = grid[static_cast<std::size_t>(r) * 514 + c];
        EXPECT_GE(v, lo) << r << "," << c;
        EXPECT_LE(v, hi) << r << "," << c;
    }
}

// The cubic reading of the posts passes through every post, and beside a
// summit it keeps the crest the bilinear reading cuts: over a tile's samples
// within 100 m of the top post its highest value is nearer the post.
TEST_F(RealDataTest, CubicReadingPassesThroughThePostsAndKeepsTheCrest) {
    for (const Summit& s : kSummits) {
        SCOPED_TRACE(s.name);
        tilekit::DemSource source;
        source.add(shared_ + "/dem/" + s.file);
        const RawHgt hgt(shared_ + "/dem/" + s.file, s.south, s.west);
        const int r0 = static_cast<int>(std::lround(hgt.row(s.latitude)));
        const int c0 = static_cast<int>(std::lround(hgt.column(s.longitude)));
        // Asks for the cubic height exactly at 25 posts around the summit, turning each row and
        // column back into degrees. There the curve has to return the post itself, so the
        // tolerance only covers floating-point error.
        for (int i = -2; i <= 2; ++i) {
            for (int j = -2; j <= 2; ++j) {
                const auto v = source.elevationCubic(s.south + 1 - (r0 + i) / 1200.0,
                                                     s.west + (c0 + j) / 1200.0);
                ASSERT_TRUE(v);
                EXPECT_NEAR(*v, hgt.post(r0 + i, c0 + j), 1e-6) << i << "," << j;
            }
        }
        const MercatorTile tile = MercatorTile::fromLatLng(s.latitude, s.longitude, 11);
        // Index 0 holds the bilinear result and index 1 the cubic one. Both are taken over the
        // same samples, so the comparison after the loop depends on the interpolation alone.
        int highest[2] = {-32768, -32768};
        for (const auto interpolation :
             {tilekit::DemInterpolation::Bilinear, tilekit::DemInterpolation::Cubic}) {
            std::vector<int16_t> grid;
            ASSERT_GT(tilekit::buildDemGrid(source, tile, grid, interpolation), 0);
            int& best = highest[interpolation == tilekit::DemInterpolation::Cubic ? 1 : 0];
            for (int r = 0; r < 514; ++r) {
                for (int c = 0; c < 514; ++c) {
                    const LatLng p = tilekit::demSamplePosition(tile, r, c);
                    const double dy = (p.latitude - s.latitude) * 111000;
                    const double dx = (p.longitude - s.longitude) * 111000 *
                                      std::cos(s.latitude * 3.14159265 / 180);
                    if (dx * dx + dy * dy < 100.0 * 100.0) {
                        best = std::max<int>(best, grid[static_cast<std::size_t>(r) * 514 + c]);
                    }
                }
            }
        }
        std::printf("%s: post %d m, highest sample bilinear %d m, cubic %d m\n", s.name,
                    s.demHeight, highest[0], highest[1]);
        EXPECT_GT(highest[1], highest[0]);
        // Catmull-Rom may rise a little above its posts, never far.
        EXPECT_LE(highest[1], s.demHeight + 5);
    }
}

// Takes a peak list through metadata tiles into a container and back through the engine's reader,
// with no archive in between. Every peak gets the same region first, so that the region codes can
// be checked as well.
TEST_F(RealDataTest, PeaksThroughMetadataContainer) {
    auto points = tilekit::readPeakCsv(shared_ + "/peaks/himalaya_peaks.csv");
    ASSERT_EQ(points.size(), 8u);
    for (auto& p : points) {
        p.regions = {"NP-P1"};
    }
    const tilekit::TileBlobs tiles = tilekit::buildMetTiles(points);
    tilekit::writeContainer(TileInfo::Met, tiles, TileInfo::containerPath(TileInfo::Met));
    ZstandardD zstd;
    auto reader = createSqliteTilesMetadataReader(TileInfo::Met);
    const auto met = reader->read(MercatorTile::fromLatLng(27.98806, 86.92528, 8), zstd);
    ASSERT_TRUE(met);
    EXPECT_EQ(met->name(0), "Mount Everest");
    // This height comes from the peak list, so it differs from the 8840 m of the elevation file in
    // kSummits.
    EXPECT_EQ(met->entry(0)->elevation, 8849);
    // The region was given as NP-P1 and comes back without its hyphen; the joined codes hold just
    // the part before it.
    EXPECT_EQ(met->regions(0), "NPP1");
    EXPECT_EQ(met->joinedCodes(), "NP");
    // The entry keeps its position in projected metres. After the way there and back it must agree
    // within 0.0001 degrees, about 11 m of latitude.
    const LatLng p = metersToLatLng(met->entry(0)->position);
    EXPECT_NEAR(p.latitude, 27.98806, 1e-4);
    EXPECT_NEAR(p.longitude, 86.92528, 1e-4);
}

// Peaks read from the OSM extract match the published list made from it,
// with the nodes' ids.
TEST_F(RealDataTest, OsmPeaksMatchThePublishedList) {
    const auto osm = tilekit::readOsmPoints(shared_ + "/osm/liechtenstein-2013-08-03.osm.pbf");
    const auto csv =
        tilekit::readPeakCsv(shared_ + "/peaks/liechtenstein_peaks_osm_2013-08-03.csv");
    ASSERT_EQ(osm.peaks.size(), csv.size());
    for (const auto& want : csv) {
        // Searches the whole list for each peak, so the two sources may be in different order.
        // Name, height and id must be equal; the position may differ by a millionth of a degree,
        // about 0.1 m.
        const bool found = std::any_of(osm.peaks.begin(), osm.peaks.end(), [&](const auto& p) {
            return p.name == want.name && p.elevation == want.elevation && p.id == want.id &&
                   std::abs(p.latitude - want.latitude) < 1e-6 &&
                   std::abs(p.longitude - want.longitude) < 1e-6;
        });
        EXPECT_TRUE(found) << want.name;
    }
}

// A file that is no OSM extract is refused with its name, not read as empty.
TEST_F(RealDataTest, AnUnreadableExtractIsNamed) {
    const std::string path = app_ + "/not-an-extract.osm.pbf";
    const std::vector<uint8_t> junk(64, 0x5a);
    datatest::writeFile(path, junk.data(), junk.size());
    // The exception is caught by hand because its text matters: the message has to contain the
    // path.
    try {
        tilekit::readOsmPoints(path);
        FAIL() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// Vector tiles packed as Ovt tiles into archives (the root archive for zooms
// 0-5, zoom-6 archives below) come back byte for byte through a container.
TEST_F(RealDataTest, VectorTilesThroughArchivesAndContainer) {
    const std::string dir = shared_ + "/vector-tiles/liechtenstein-omt/tiles";
    const tilekit::TileBlobs tiles = tilekit::loadOvtTiles(dir);
    ASSERT_EQ(tiles.size(), 183u);
    const auto archives = tilekit::writeArchives(TileInfo::Ovt, tiles, app_ + "/server");
    EXPECT_EQ(archives.size(), 2u);
    ZstandardD zstd;
    createLocalTilesIfMissing(TileInfo::Ovt);
    auto writer = createSqliteTilesWriter(TileInfo::Ovt);
    // Keeps each archive in memory after its first use, since the 183 tiles come from only two
    // files.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& [tile, blob] : tiles) {
        const MercatorTile archive = archiveTileOf(tile);
        const std::string path = app_ + "/server" + MercatorTileInfo::serverPath(TileInfo::Ovt) +
                                 MercatorTileInfo::archiveName(archive);
        if (!files.contains(path)) {
            files[path] = datatest::readFile(path);
        }
        // Later insertions do not move the elements of a std::map, so the bytes are used by
        // reference and not copied for each tile.
        const std::vector<uint8_t>& bytes = files[path];
        OVTilesReaderString reader(bytes.data(), 256, &zstd);
        const uint64_t id =
            tileIdFromZxy(static_cast<uint8_t>(tile.z()), static_cast<uint32_t>(tile.x()),
                          static_cast<uint32_t>(tile.y()));
        const TileEntry root = reader.getRootEntry(archiveLocalTileId(id));
        reader.addLeafDirectory(root.tileId,
                                bytes.data() + reader.header().leafDirectoriesOffset + root.offset,
                                root.length);
        const TileEntry e = reader.getEntry(id);
        ASSERT_GT(e.length, 0u) << tile.toString("/");
        const auto at =
            bytes.begin() + static_cast<std::ptrdiff_t>(reader.header().tileDataOffset + e.offset);
        std::vector<uint8_t> blob2(at, at + e.length);
        ASSERT_TRUE(writeTileCoordinates(TileInfo::Ovt, tile, blob2.data(), blob2.size()));
        // The packed tile already carried its coordinates, so equality shows that the archive step
        // lost nothing once they are written back.
        EXPECT_EQ(blob2, blob);
        writer->add(tile, TileInfo::fileVersion(blob2.data(), blob2.size()), blob2.data(),
                    static_cast<int>(blob2.size()));
    }
    auto reader = createSqliteTilesOvtTileReader();
    const MercatorTile sample(14, 8626, 5750);
    const auto mvt = reader->read(sample, zstd);
    ASSERT_TRUE(mvt);
    // The reader returns the vector tile itself without its packing, so it is compared with the
    // source file and not with the stored blob. The path is zoom, column, row.
    const auto original = datatest::readFile(dir + "/14/8626/5750.pbf");
    EXPECT_EQ(*mvt, std::string(original.begin(), original.end()));
}

}  // namespace

