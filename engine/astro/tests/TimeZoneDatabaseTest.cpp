/*
 * Builds small time-zone databases in memory, damages some of them, and checks what the reader
 * answers. Rings from square(), in fixed-point units, go through TimeZoneDbWriter into a byte
 * string, which is either saved by writeFile() and opened by path or held in a HeapDatabase and
 * parsed in place. Points go through latOf() and lonOf() to the lookups, whose result lists end
 * with a kZoneEnd entry. Tests of refused files create an ErrorLog before opening, since the error
 * codes arrive through the handler it installs. The last test reads the real database from the
 * build tree and is skipped when that or its reference table is absent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TimeZoneDbWriter.h"
#include "astro/TimeZoneBoxIndex.h"
#include "astro/TimeZoneDatabase.h"
#include "astro/VarintCodec.h"
#include "base/BuildTree.h"
#include "testsupport/Skip.h"

namespace {

namespace fs = std::filesystem;
using Vertex = TimeZoneDbWriter::Vertex;

// Signed 16-bit coordinates: 32768 units make 90 degrees of latitude or 180 of longitude, the
// factors used in latOf() and lonOf().
constexpr int kPrecision = 16;
constexpr float kUnit = 90.0f / 32768;  // one fixed-point step of latitude

/// Degrees of latitude / longitude for fixed-point units.
float latOf(double units) {
    return static_cast<float>(units * 90.0 / 32768);
}
float lonOf(double units) {
    // A unit of longitude is twice as many degrees as one of latitude, so a square in units is
    // twice as wide as high in degrees.
    return static_cast<float>(units * 180.0 / 32768);
}

// Walks east, north, west and south from the south-west corner. Each loop stops short of its far
// corner, which the next loop adds as its first vertex, so no corner is doubled and the ring is
// left open. Sides of 1000 with step 100 give 10 vertices each, 40 in all. The step must be
// positive, or the loops would not end.
std::vector<Vertex> square(int south, int west, int north, int east, int step) {
    std::vector<Vertex> ring;
    for (int lon = west; lon < east; lon += step)
        ring.push_back({south, lon});
    for (int lat = south; lat < north; lat += step)
        ring.push_back({lat, east});
    for (int lon = east; lon > west; lon -= step)
        ring.push_back({north, lon});
    for (int lat = north; lat > south; lat -= step)
        ring.push_back({lat, west});
    return ring;
}

/// Two neighbouring zones sharing a border, the first with a hole, and a
/// third whose ring repeats the first's outer ring in the same direction.
std::string fixture(int version, TimeZoneDbWriter::Statistics* stats = nullptr) {
    TimeZoneDbWriter::Options options;
    options.version = static_cast<std::uint8_t>(version);
    options.precision = kPrecision;
    // The values given to addZone() follow this order. Lookups by name join the first two, so
    // "Test/" and "Alpha" are expected as "Test/Alpha".
    options.fieldNames = {"TimezoneIdPrefix", "TimezoneId", "Country"};
    options.notice = "test fixture";
    TimeZoneDbWriter writer(options);
    const auto alpha = writer.addZone({"Test/", "Alpha", "AA"});
    const auto beta = writer.addZone({"Test/", "Beta", "BB"});
    const auto gamma = writer.addZone({"Test/", "Gamma", "CC"});
    writer.addRing({alpha, false, square(1000, 1000, 2000, 2000, 100)});
    // The hole runs in the same direction as the outer ring; the flag, not the winding, marks it
    // as a hole.
    writer.addRing({alpha, true, square(1400, 1400, 1600, 1600, 100)});
    // Beta's west side runs south over the vertices that Alpha's east side, at longitude 2000,
    // passes going north. This gives the writer a border to share backwards.
    writer.addRing({beta, false, square(1000, 2000, 2000, 3000, 100)});
    writer.addRing({gamma, false, square(5000, 1000, 6000, 2000, 100)});
    writer.addRing({gamma, false, square(5000, 1000, 6000, 2000, 100)});
    std::string file = writer.write();
    if (stats)
        *stats = writer.statistics();
    return file;
}

// The process id keeps test processes running side by side from overwriting each other's files.
// Within one process a name must not be reused while its file is still needed, and the caller
// removes the file.
std::string writeFile(const std::string& name, const std::string& bytes) {
    const fs::path path =
        fs::temp_directory_path() / ("orvanta_tz_" + std::to_string(getpid()) + "_" + name);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the caller opens the path.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Collects the error reports made during its lifetime as pairs of database code and system error.
// The handler captures this, so the object must stay where it was built, and the destructor
// removes the handler before the vector goes away.
struct ErrorLog {
    std::vector<std::pair<int, int>> errors;
    ErrorLog() {
        setDatabaseErrorHandler([this](int code, int system) { errors.push_back({code, system}); });
    }
    ~ErrorLog() { setDatabaseErrorHandler(nullptr); }
};

class TimeZoneDatabaseVersionTest : public testing::TestWithParam<int> {};

TEST_P(TimeZoneDatabaseVersionTest, FindsZonesHolesVerticesAndBorders) {
    const std::string path = writeFile("v" + std::to_string(GetParam()), fixture(GetParam()));
    auto db = openTimeZoneDatabase(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->tableType, 'T');
    EXPECT_EQ(db->version, GetParam());
    EXPECT_EQ(db->notice, "test fixture");
    EXPECT_EQ(*db->fieldNames,
              (std::vector<std::string>{"TimezoneIdPrefix", "TimezoneId", "Country"}));

    struct Case {
        double lat, lon;
        std::string name;
        int kind;
    };
    // Ring coordinates are whole units, so a half keeps a point off the edges. Latitude 1000,
    // longitude 1250 lies on Alpha's south side between the vertices at 1200 and 1300, hence a
    // border and not a vertex.
    const Case cases[] = {
        {1200.5, 1200.5, "Test/Alpha", kZoneInside},
        {1500.5, 1500.5, "", 0},  // in the hole
        {1500.5, 2500.5, "Test/Beta", kZoneInside},
        {1000, 1000, "Test/Alpha", kZoneVertex},
        {1000, 1250, "Test/Alpha", kZoneBorder},
        {1450, 1400, "Test/Alpha", kZoneBorder},      // on the hole's edge
        {1550.5, 2000, "Test/Alpha", kZoneBorder},    // shared border: both, Alpha first
        {5500.5, 1500.5, "Test/Gamma", kZoneInside},  // two equal rings of one zone
        {3000.5, 1500.5, "", 0},
        {-3000.5, -1500.5, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
        const auto results = lookupTimeZoneDatabase(*db, latOf(c.lat), lonOf(c.lon));
        ASSERT_TRUE(results);
        ASSERT_FALSE(results->empty());
        // The end marker is there even when nothing matches, so a miss has size 1, and front() is
        // a real match only after a hit.
        EXPECT_EQ(results->back().kind, kZoneEnd);
        const auto name = lookupZoneName(*db, latOf(c.lat), lonOf(c.lon));
        // An empty expected name stands for a miss, which lookupZoneName() reports as an empty
        // optional, not as an empty string.
        if (c.name.empty()) {
            EXPECT_EQ(results->size(), 1u);
            EXPECT_FALSE(name);
            continue;
        }
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.name);
        EXPECT_EQ(results->front().kind, c.kind);
        EXPECT_EQ(results->front().fieldValues.size(), 3u);
    }
    // The shared border belongs to both zones.
    const auto both = lookupTimeZoneDatabase(*db, latOf(1550.5), lonOf(2000));
    // Alpha, Beta and the end marker; that Alpha comes first was checked by the case above.
    ASSERT_EQ(both->size(), 3u);
    EXPECT_EQ((*both)[1].fieldValues[1], "Beta");
    EXPECT_EQ((*both)[1].fieldValues[2], "BB");
    closeTimeZoneDatabase(std::move(db));
    fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(BothPolygonEncodings, TimeZoneDatabaseVersionTest, testing::Values(0, 1));

// A zone whose box spans many grid cells is kept apart from the cells and
// merged back into file order; the cells' own copies of the boxes are only
// used when every box fits in 32 bits.
TEST(TimeZoneDatabaseTest, WideBoxesKeepTheWalkOrder) {
    TimeZoneDbWriter::Options options;
    options.precision = kPrecision;
    options.fieldNames = {"TimezoneIdPrefix", "TimezoneId"};
    TimeZoneDbWriter writer(options);
    const auto small = writer.addZone({"Test/", "Small"});
    const auto wide = writer.addZone({"Test/", "Wide"});
    writer.addRing({small, false, square(1000, 1000, 2000, 2000, 100)});
    // This box covers 40000 by 30000 units, against 1000 by 1000 for the small one that lies
    // inside it.
    writer.addRing({wide, false, square(-20000, -15000, 20000, 15000, 1000)});
    const std::string path = writeFile("wide", writer.write());
    auto db = openTimeZoneDatabase(path);
    ASSERT_TRUE(db);
    // Guards the premise of the test: with no box in the separate list, the cases below would not
    // exercise the merge.
    ASSERT_EQ(db->boxIndex->wide.size(), 1u);
    struct Case {
        double lat, lon;
        std::vector<std::string> zones;  // in walk order
    };
    // The third point is half a unit inside the wide box's south-east corner; the fourth lies
    // north of its edge at 20000.
    const Case cases[] = {
        {1500.5, 1500.5, {"Wide", "Small"}},  // the wide box comes first (lower latitude)
        {5000.5, -9000.5, {"Wide"}},
        {-19999.5, 14999.5, {"Wide"}},
        {25000.5, 0.5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << "," << c.lon);
        const auto results = lookupTimeZoneDatabase(*db, latOf(c.lat), lonOf(c.lon));
        ASSERT_TRUE(results);
        std::vector<std::string> zones;
        for (const TimeZoneResult& r : *results) {
            // The end marker is no zone. Field 1 is the TimezoneId without its prefix, hence
            // "Wide" and not "Test/Wide".
            if (r.kind != kZoneEnd)
                zones.push_back(r.fieldValues[1]);
        }
        EXPECT_EQ(zones, c.zones);
    }
    fs::remove(path);
}

TEST(TimeZoneDatabaseTest, VersionOneSharesBordersForwardAndBackward) {
    TimeZoneDbWriter::Statistics stats;
    const std::string v1 = fixture(1, &stats);
    EXPECT_GT(stats.sharedBackwardRuns, 0u);                // Beta along Alpha's east side
    EXPECT_GT(stats.sharedRuns, stats.sharedBackwardRuns);  // Gamma's second ring
    // The same rings written as version 0 serve as the yardstick: sharing borders must pay for its
    // own overhead.
    EXPECT_LT(v1.size(), fixture(0).size());
}

TEST(TimeZoneDatabaseTest, SignedVarints) {
    // The lowest bit is the sign and the bits above it the magnitude: 3 is 1 with the sign set, 2
    // is 1 without. That leaves two codes for zero, 0 and 1, and both must decode to it.
    EXPECT_EQ(ByteReader::decodeSigned(3), -1);
    EXPECT_EQ(ByteReader::decodeSigned(2), 1);
    EXPECT_EQ(ByteReader::decodeSigned(1), 0);
    EXPECT_EQ(ByteReader::decodeSigned(0), 0);
    for (std::int64_t v : {0ll, 1ll, -1ll, 300ll, -70000ll, 1ll << 40}) {
        std::string bytes;
        appendVarint(bytes, encodeSigned(v));
        ByteReader reader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
        std::int64_t back;
        ASSERT_TRUE(reader.signedVarint(back));
        EXPECT_EQ(back, v);
        // The backward reader starts behind the value and moves end to its first byte. With a
        // single value in the buffer, that must be 0.
        std::size_t end = bytes.size();
        std::uint64_t raw;
        ASSERT_TRUE(
            readVarintBackward(reinterpret_cast<const std::uint8_t*>(bytes.data()), 0, end, raw));
        EXPECT_EQ(end, 0u);
        EXPECT_EQ(ByteReader::decodeSigned(raw), v);
    }
    // Interleaving round-trips.
    for (std::uint64_t even : {0ull, 1ull, 0x12345ull, 0xFFFFFFFFull}) {
        for (std::uint64_t odd : {0ull, 7ull, 0xABCDEFull, 0xFFFFFFFFull}) {
            std::uint64_t e, o;
            deinterleave(interleave(even, odd), e, o);
            EXPECT_EQ(e, even);
            EXPECT_EQ(o, odd);
        }
    }
    // The first argument takes the even bit positions and the second the odd ones, so bit 0 of
    // each lands in bit 0 and bit 1. Two full 32-bit values fill all 64 bits.
    EXPECT_EQ(interleave(1, 0), 1u);
    EXPECT_EQ(interleave(0, 1), 2u);
    // A varint running past the end is an error.
    const std::uint8_t open[] = {0x80, 0x80};
    // 0x80 has the continuation bit set, so after both bytes a third is still called for, which
    // the length of 2 rules out.
    ByteReader reader(open, 2, 0);
    std::uint64_t value;
    EXPECT_FALSE(reader.varint(value));
}

struct BadFile {
    const char* name;
    std::string bytes;
    int code;
};

TEST(TimeZoneDatabaseTest, RejectsBadFilesWithTheirErrorCodes) {
    std::string good = fixture(1);
    std::string version2 = good;
    // The version byte is at offset 4; 2 is the first value above the two formats tested here.
    version2[4] = 2;
    std::string magic = good;
    magic[1] = 'X';
    // An empty file is refused for its size, while six bytes get as far as the header check. The
    // last two show that the length must match exactly: one byte more or less is a header error.
    const BadFile files[] = {
        {"empty", "", kTimeZoneErrorSize},
        {"six", good.substr(0, 6), kTimeZoneErrorHeader},
        {"magic", magic, kTimeZoneErrorHeader},
        {"version", version2, kTimeZoneErrorHeader},
        {"longer", good + "x", kTimeZoneErrorHeader},
        {"shorter", good.substr(0, good.size() - 1), kTimeZoneErrorHeader},
    };
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.name);
        // A fresh log for each file, so that a size of 1 below means this one open made exactly
        // one report.
        ErrorLog log;
        const std::string path = writeFile(f.name, f.bytes);
        EXPECT_FALSE(openTimeZoneDatabase(path));
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0].first, f.code);
        fs::remove(path);
    }
    {
        ErrorLog log;
        EXPECT_FALSE(openTimeZoneDatabase("/nonexistent/timezone16.bin"));
        ASSERT_EQ(log.errors.size(), 1u);
        // The system error travels with the code. The braces turn the constant into an int, so
        // that the pair has the type stored in the log.
        EXPECT_EQ(log.errors[0], std::make_pair(int{kTimeZoneErrorOpen}, ENOENT));
    }
    {
        ErrorLog log;
        const std::string path = writeFile("huge", good);
        // Stretches a valid file with zero bytes to one past the limit. A wrong length alone would
        // give the header code, so the size code shows that the limit is checked first.
        fs::resize_file(path, kTimeZoneDatabaseMaxSize + 1);
        EXPECT_FALSE(openTimeZoneDatabase(path));
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0].first, kTimeZoneErrorSize);
        fs::remove(path);
    }
    EXPECT_EQ(databaseErrorText(1), "could not open database file");
    EXPECT_EQ(databaseErrorText(2), "could not retrieve database file size");
    EXPECT_EQ(databaseErrorText(3), "could not map database file to system memory");
    EXPECT_EQ(databaseErrorText(4), "could not unmap database");
    EXPECT_EQ(databaseErrorText(5), "could not close database file");
    // Code 6 is the last with a text; 7 must give an empty string.
    EXPECT_EQ(databaseErrorText(6), "could not parse database header");
    EXPECT_EQ(databaseErrorText(7), "");
}

TEST(TimeZoneDatabaseTest, EveryTruncationIsRejected) {
    const std::string good = fixture(1);
    ErrorLog log;
    // Runs from the empty file to one byte short of the whole. The log outlives the loop, so its
    // final size must equal the number of cuts.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string path = writeFile("cut", good.substr(0, n));
        EXPECT_FALSE(openTimeZoneDatabase(path)) << n;
        fs::remove(path);
    }
    EXPECT_EQ(log.errors.size(), good.size());
}

/// A database over a heap copy of exactly the file's bytes, so that the
/// address sanitizer sees any read past its end.
struct HeapDatabase {
    std::vector<std::uint8_t> bytes;
    // Points into bytes, so a copy of this struct would still refer to the original's buffer. The
    // constructor sets just the address and length; parseTimeZoneDatabaseHeader() must succeed
    // before any lookup.
    TimeZoneDatabase db;
    explicit HeapDatabase(const std::string& file) : bytes(file.begin(), file.end()) {
        db.data = bytes.data();
        db.length = bytes.size();
    }
};

TEST(TimeZoneDatabaseTest, GarbledSectionsNeverReadOutsideTheFile) {
    int outOfRange = 0;  // boxes beyond 32 bits: checked against the full entries
    for (int version : {0, 1}) {
        const std::string good = fixture(version);
        HeapDatabase clean(good);
        ASSERT_TRUE(parseTimeZoneDatabaseHeader(clean.db));
        // Damage starts at the bounding boxes. The part in front stays intact, so the header still
        // parses and the rounds reach the lookup code.
        const std::size_t sections = clean.db.boundingBoxStart;
        // A fixed seed repeats the same damage in each run, so a failing round can be reproduced.
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a generator, taken modulo a power of two, repeat after short
            // periods; dropping eight leaves 24 better ones.
            return seed >> 8;
        };
        for (int round = 0; round < 300; ++round) {
            HeapDatabase garbled(good);
            // Overwrites one to eight bytes: round 0 one, round 7 eight, round 8 one again. Draws
            // may hit the same place twice.
            for (int k = 0; k < 1 + round % 8; ++k) {
                const std::size_t at = sections + next() % (good.size() - sections);
                garbled.bytes[at] = static_cast<std::uint8_t>(next());
            }
            ASSERT_TRUE(parseTimeZoneDatabaseHeader(garbled.db));
            if (!garbled.db.boxIndex->compact)
                ++outOfRange;
            for (double lat : {1200.5, 1500.5, 2000.0, 5500.5}) {
                for (double lon : {1200.5, 2000.0, 2500.5}) {
                    const auto results = lookupTimeZoneDatabase(garbled.db, latOf(lat), lonOf(lon));
                    ASSERT_TRUE(results);
                    // Damaged data may name wrong zones or none; what must hold is that the lookup
                    // ends and closes its list.
                    EXPECT_EQ(results->back().kind, kZoneEnd);
                    (void)lookupZoneName(garbled.db, latOf(lat), lonOf(lon));
                }
            }
        }
    }
    // Without this, the rounds might all have used the compact boxes and left the other path
    // untested.
    EXPECT_GT(outOfRange, 0);
}

TEST(TimeZoneDatabaseTest, RingsThroughTheOriginDecodeWhereverTheyStart) {
    // A ring whose first vertex is the origin was written with a zero first
    // step, the reader's escape code: the ring decoded elsewhere and the
    // point found no zone (the sea cell 0..2.8 N, 5.6 W..0 of geo-tz).
    const std::vector<Vertex> cell = square(0, -1000, 1000, 0, 250);
    for (int version : {0, 1}) {
        for (std::size_t start = 0; start < cell.size(); ++start) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", start " << start);
            // Rotates the ring to the left by start: the same polygon with another first vertex.
            // The sides have 4 vertices each, so start 4 puts the corner 0, 0 first.
            std::vector<Vertex> ring(cell.begin() + static_cast<std::ptrdiff_t>(start), cell.end());
            ring.insert(ring.end(), cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(start));
            TimeZoneDbWriter::Options options;
            options.version = static_cast<std::uint8_t>(version);
            options.precision = kPrecision;
            options.fieldNames = {"TimezoneIdPrefix", "TimezoneId"};
            TimeZoneDbWriter writer(options);
            writer.addRing({writer.addZone({"Etc/", "GMT"}), false, ring});
            // This neighbour starts at the origin in all rounds and shares the side at longitude
            // 0, so both zones depend on how that vertex is stored.
            writer.addRing({writer.addZone({"Test/", "Other"}), false, square(0, 0, 1000, 1000, 250)});
            HeapDatabase heap(writer.write());
            ASSERT_TRUE(parseTimeZoneDatabaseHeader(heap.db));
            // value_or() makes a miss show up as "(none)" in the failure message.
            EXPECT_EQ(lookupZoneName(heap.db, latOf(400.5), lonOf(-300.5)).value_or("(none)"),
                      "Etc/GMT");
            EXPECT_EQ(lookupZoneName(heap.db, latOf(400.5), lonOf(300.5)).value_or("(none)"),
                      "Test/Other");
        }
    }
}

TEST(TimeZoneDatabaseTest, HostileFilesEndLookupsWithoutUndefinedBehaviour) {
    // Overflows in the box index (cell computation, metadata delta) and in
    // ring decoding, found by fuzzing; the sanitizer build holds them.
    const fs::path folder =
        fs::path(buildtree::sourceDir()) / "engine/astro/fuzz/regressions/timezone_database";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        HeapDatabase heap(bytes);
        ++files;
        // A refusal by the header check is a valid outcome too; there is then nothing to look up.
        if (!parseTimeZoneDatabaseHeader(heap.db))
            continue;
        for (float lat : {-89.0f, -1.0f, 0.0f, 0.5f, 1.0f, 45.0f, 89.0f}) {
            for (float lon : {-179.0f, -1.0f, 0.0f, 0.5f, 1.0f, 90.0f, 179.0f}) {
                const auto results = lookupTimeZoneDatabase(heap.db, lat, lon);
                ASSERT_TRUE(results);
                EXPECT_EQ(results->back().kind, kZoneEnd);
            }
        }
        // Converting 1e30 to an integer type would be undefined in C++, so this tries a latitude
        // far outside the grid.
        EXPECT_FALSE(lookupTimeZoneDatabase(heap.db, 1e30f, 0.0f)->empty());
    }
    // An emptied folder would otherwise pass without testing anything. The number has to change
    // whenever an input is added or removed.
    EXPECT_EQ(files, 3);
}

TEST(TimeZoneDatabaseTest, GeoTzReferencePoints) {
    const std::string dbPath = buildtree::binaryDir() + "/resources/timezone16/timezone16.bin";
    const std::string csv = buildtree::sharedDir() + "/data/timezones/tz_reference_points.csv";
    if (!fs::exists(dbPath))
        ORVANTA_SKIP() << "time-zone database not built";
    if (!fs::exists(csv))
        ORVANTA_SKIP() << "shared data absent";
    auto db = openTimeZoneDatabase(dbPath);
    ASSERT_TRUE(db);
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    int rows = 0, agree = 0, onBorder = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ','))
            fields.push_back(field);
        // Columns 1 and 2 hold latitude and longitude and column 4 the expected names, so at least
        // five fields are needed.
        ASSERT_GE(fields.size(), 5u) << line;
        const float lat = std::stof(fields[1]);
        const float lon = std::stof(fields[2]);
        // Bars on both ends make the search below match whole names: "|A/B|" is found in
        // "|A/B|C/D|" but not in "|A/Bc|". The column may thus list several accepted zones.
        const std::string expected = "|" + fields[4] + "|";  // geo-tz "all" data set
        const auto name = lookupZoneName(*db, lat, lon);
        ++rows;
        if (name && expected.find("|" + *name + "|") != std::string::npos) {
            ++agree;
            continue;
        }
        // A point on a border (a summit on a frontier, a cell edge of
        // geo-tz's quadtree) belongs to both sides and geo-tz picks one by
        // its own rule: the expected zone must then lie within two steps of
        // the database's resolution (about 2 m).
        bool nearExpected = false;
        // With 2^23 units to 90 degrees, this is two units of latitude, about 0.0000215 degrees.
        const float step = 2 * 90.0f / (1 << 23);
        for (float dLat : {-step, 0.0f, step}) {
            // A unit of longitude spans twice the degrees, hence the doubled offset. The nine
            // combinations include the point itself.
            for (float dLon : {-2 * step, 0.0f, 2 * step}) {
                const auto near = lookupZoneName(*db, lat + dLat, lon + dLon);
                if (near && expected.find("|" + *near + "|") != std::string::npos)
                    nearExpected = true;
            }
        }
        EXPECT_TRUE(nearExpected) << line << " -> " << (name ? *name : "(none)");
        ++onBorder;
    }
    // The sea cell whose ring starts at the origin (it once had no zone).
    EXPECT_EQ(lookupZoneName(*db, 1.1571769f, -0.7614654f).value_or("(none)"), "Etc/GMT");
    // A shortened table would otherwise pass unnoticed.
    EXPECT_EQ(rows, 816);
    // Caps the use of the tolerance, so that a general shift of the borders cannot hide behind it.
    EXPECT_LE(onBorder, 3);
    std::printf("geo-tz reference points: %d of %d agree, %d on a border\n", agree, rows, onBorder);
}

}  // namespace
