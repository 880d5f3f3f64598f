// Silhouette lines from hand-made horizon and ridge tables: line breaks and
// continuations, the straight-run merge, stroke offsets, rebuilds per sector
// level, and the table guard that keeps the engine thread from waiting.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/SilhouetteModel.h"
#include "render/SilhouetteLinesModel.h"

namespace {

using Point = SilhouetteLinesModel::SilhouettePoint;
using Line = SilhouetteLinesModel::Line;

constexpr float kBase = 0.5f;                  // exact in binary, so steps compare exactly
constexpr float kSmall = 1.0f / 4096.0f;       // 0.000244 rad: below the line step
constexpr float kBig = 1.0f / 1024.0f;         // 0.000977 rad: above it
constexpr float kColumnAngle = 3.8349519e-4f;  // one column in radians (π/8192)

/// A model with a lines model, its tables filled by hand.
struct Tables {
    // The member initialiser of model has already run here, so the tables exist. One pass in every
    // slot puts each sector and its successor at level 1, which lets the first request build
    // lines; with zero passes a sector yields none.
    Tables() {
        model->reset(0);
        model->slotPasses.fill(1);
    }
    /// Sets column c's horizon to a sample at (distance, elevation) under the angle.
    void horizon(int c, float angle, float distance = 1000.0f, float elevation = 0.0f) {
        // The horizon table stores slopes while the ridge table stores angles in radians, so only
        // this angle goes through tan.
        model->maxSlope[c] = std::tan(angle);
        model->maxSlopeDistance[c] = distance;
        model->maxSlopeElevation[c] = elevation;
    }
    /// Appends a ridge point to column c; its elevation identifies it.
    void ridge(int c, float angle, float distance, float id) {
        // The old count is the free slot and the count grows in the same step. Each column owns 48
        // consecutive slots, so column 11 starts at 528, and a column must stay within 48 points
        // or the next one's slots are overwritten.
        const int j = model->ridgeCount[c]++;
        model->ridgeAngle[c * 48 + j] = angle;
        model->ridgeDistance[c * 48 + j] = distance;
        model->ridgeElevation[c * 48 + j] = id;
    }
    // The lines model is reached through the tables it reads, so keep this Tables alive while
    // using the reference.
    SilhouetteLinesModel& lines() { return *SilhouetteLinesModel::of(*model); }

    std::shared_ptr<SilhouetteModel> model = SilhouetteLinesModel::makeModel();
};

/// Ridge lines of sector 0 (the horizon line dropped) as (first column,
/// last column, elevation id of the last sample).
struct Span {
    int first, last;
    float lastId;
    friend bool operator==(const Span&, const Span&) = default;
    // gtest prints spans through this operator when a comparison fails.
    friend std::ostream& operator<<(std::ostream& out, const Span& s) {
        return out << "(" << s.first << ".." << s.last << " id " << s.lastId << ")";
    }
};

// Spans keep the order in which the lines are stored, and the expected lists are compared in that
// order. Entry 0 is skipped because it holds the horizon line, present even if no horizon was
// filled in.
std::vector<Span> ridgeSpans(SilhouetteLinesModel& lines, int sector = 0) {
    std::vector<Span> spans;
    const auto all = lines.linesForSector(sector);
    for (std::size_t k = 1; k < all->size(); ++k) {
        const Line& line = *(*all)[k];
        spans.push_back({static_cast<int>(line.front().column),
                         static_cast<int>(line.back().column), line.back().elevation});
    }
    return spans;
}

// The name doubles as part of the generated test name, so it must stay unique after its
// punctuation is replaced.
struct TraceCase {
    const char* name;
    std::function<void(Tables&)> fill;
    std::vector<Span> expected;
};

// Columns 0..512 belong to sector 0's lines.
void each(const std::function<void(int)>& f) {
    // The bound is inclusive, giving 513 columns: a sector's lines run on to the first column of
    // the next sector, and stopping at 511 would end the spans there.
    for (int c = 0; c <= 512; ++c) {
        f(c);
    }
}

const TraceCase kTraceCases[] = {
    {"a steady ridge is one line across the sector",
     [](Tables& t) { each([&](int c) { t.ridge(c, kBase, 5000, 1); }); },
     {{0, 512, 1}}},
    {"a distance jump beyond 400 m breaks the line",
     [](Tables& t) {
         // The step from 5000 to 5401 is 401 m, one metre over the limit; the next case uses
         // exactly 400 m to pin the comparison as inclusive. The angle stays level so that
         // distance alone decides.
         each([&](int c) { t.ridge(c, kBase, c < 200 ? 5000 : 5401, c < 200 ? 1 : 2); });
     },
     {{0, 199, 1}, {200, 512, 2}}},
    {"a distance step of exactly 400 m continues",
     [](Tables& t) {
         each([&](int c) { t.ridge(c, kBase, c < 200 ? 5000 : 5400, c < 200 ? 1 : 2); });
     },
     {{0, 512, 2}}},
    {"a first step above the angle limit breaks at once",
     [](Tables& t) {
         // The line holds a single sample at column 0, so there is no earlier step to compare with
         // and the step itself is held against the limit. The lone sample remains as a line of its
         // own.
         each([&](int c) { t.ridge(c, c == 0 ? kBase : kBase + kBig, 5000, c == 0 ? 1 : 2); });
     },
     {{0, 0, 1}, {1, 512, 2}}},
    {"a steady climb below the limit stays one line",
     [](Tables& t) { each([&](int c) { t.ridge(c, kBase + c * kSmall, 5000, 1); }); },
     {{0, 512, 1}}},
    {"a jump after a level run breaks when the change of step is too big",
     [](Tables& t) {
         // After 100 level columns the previous step is zero, so the change of step equals the
         // whole jump, 0.000977 rad.
         each([&](int c) { t.ridge(c, c < 100 ? kBase : kBase + kBig, 5000, c < 100 ? 1 : 2); });
     },
     {{0, 99, 1}, {100, 512, 2}}},
    {"a small jump after a level run continues",
     [](Tables& t) {
         each([&](int c) {
             t.ridge(c, c < 100 ? kBase : kBase + 2 * kSmall, 5000, c < 100 ? 1 : 2);
         });
     },
     {{0, 512, 2}}},
    {"two ridges at different distances make two lines",
     [](Tables& t) {
         each([&](int c) {
             t.ridge(c, kBase, 5000, 1);
             t.ridge(c, kBase + 0.01f, 9000, 2);
         });
     },
     {{0, 512, 1}, {0, 512, 2}}},
    {"the nearest angle continues the line, the other starts its own",
     [](Tables& t) {
         // All points lie at 5000 m, so angle alone decides. At column 1, id 3 is 0.000488 rad
         // away and id 2 only 0.000244, so id 2 continues the line although it was added later,
         // and id 3 opens a second line at column 1.
         t.ridge(0, kBase, 5000, 1);
         for (int c = 1; c <= 512; ++c) {
             t.ridge(c, kBase - 2 * kSmall, 5000, 3);
             t.ridge(c, kBase + kSmall, 5000, 2);
         }
     },
     {{0, 512, 2}, {1, 512, 3}}},
    {"equally near angles: the later point wins",
     [](Tables& t) {
         // Both points of column 1 lie exactly kSmall from the start, a tie that holds only
         // because these sums are exact in binary. Id 3 was appended last and takes the line; id 2
         // is left as a one-sample line.
         t.ridge(0, kBase, 5000, 1);
         t.ridge(1, kBase + kSmall, 5000, 2);
         t.ridge(1, kBase - kSmall, 5000, 3);
     },
     {{0, 1, 3}, {1, 1, 2}}},
    {"a point out of distance reach is not a candidate",
     [](Tables& t) {
         // Id 2 matches the angle perfectly but lies 4000 m farther away. Distance has to rule it
         // out before angles are compared, otherwise it would beat id 3, which is 100 m away and
         // slightly off in angle.
         t.ridge(0, kBase, 5000, 1);
         t.ridge(1, kBase, 9000, 2);
         t.ridge(1, kBase + kSmall, 5100, 3);
     },
     {{0, 1, 3}, {1, 1, 2}}},
};

class TraceTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceTest, LinesBreakAndContinueAsTheRidgePointsAllow) {
    Tables t;
    GetParam().fill(t);
    EXPECT_EQ(ridgeSpans(t.lines()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SilhouetteLinesTest, TraceTest, ::testing::ValuesIn(kTraceCases),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so spaces, commas and colons become underscores.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // isalnum is undefined for negative values other than EOF, which
                                 // a plain char may hold, hence the cast.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(SilhouetteLinesTest, LinesNeverLeaveTheirSectorsColumns) {
    Tables t;
    for (int c = 0; c < 16384; ++c) {
        t.horizon(c, 0.1f);
        // The id is the number of the sector owning the column, so a line's last sample tells
        // which sector it was read from. For sector 7 the lines run from column 3584 to 4096 and
        // end on id 8; for sector 31 they end on column 0 with id 0.
        t.ridge(c, kBase, 5000, static_cast<float>(c / 512));
    }
    for (int sector : {0, 7, 31}) {
        SCOPED_TRACE(sector);
        const auto lines = t.lines().linesForSector(sector);
        ASSERT_EQ(lines->size(), 2u);
        for (const auto& line : *lines) {
            EXPECT_EQ(line->front().column, sector * 512.0f);
            // The 513th column is the next sector's first; sector 31 wraps to 0.
            EXPECT_EQ(line->back().column, ((sector + 1) % 32) * 512.0f);
        }
        EXPECT_EQ(lines->back()->back().elevation, static_cast<float>((sector + 1) % 32));
    }
}

TEST(SilhouetteLinesTest, StraightRunsMergeFromTheThirdHorizonAndFourthTracedSample) {
    struct Case {
        // Index of the first sample that may anchor a merged run: 0 for horizon lines, 1 for
        // traced ridge lines, whose starting sample is kept apart.
        std::size_t firstAnchor;
        std::vector<float> angles;
        std::vector<float> kept;
    };
    // Tolerance on the change of angle step: the rows below show half of it still merging and one
    // and a half times it keeping the sample.
    const float e = SilhouetteLinesModel::kCollinear;
    const Case cases[] = {
        {0, {0, 0, 0}, {0, 0}},
        {1, {0, 0, 0}, {0, 0, 0}},
        {1, {0, 0, 0, 0}, {0, 0, 0}},
        // On a slope only the first run merges: then the last sample spans
        // two columns and the next step no longer matches it.
        {0, {0, 1, 2, 3}, {0, 2, 3}},
        {0, {0, 0, 0.5f * e}, {0, 0.5f * e}},
        {0, {0, 0, 1.5f * e}, {0, 0, 1.5f * e}},
        {0, {0, 1, 2, 2}, {0, 2, 2}},     // the anchor stays the first sample
        {1, {9, 0, 0, 0, 0}, {9, 0, 0}},  // a traced start never anchors a run
    };
    for (const Case& c : cases) {
        Line line;
        for (std::size_t k = 0; k < c.angles.size(); ++k) {
            // Distance and elevation are constant and columns advance by one, so only the angles
            // decide what merges.
            SilhouetteLinesModel::appendPair(line, static_cast<float>(k), 100, 200, c.angles[k],
                                             c.firstAnchor);
        }
        ASSERT_EQ(line.size(), 2 * c.kept.size());
        for (std::size_t k = 0; k < c.kept.size(); ++k) {
            // Until the offsets are computed, the second vertex of each pair carries the sample's
            // angle in offsetX.
            EXPECT_EQ(line[2 * k + 1].offsetX, c.kept[k]) << k;
            EXPECT_EQ(line[2 * k].column, line[2 * k + 1].column);
        }
        // A merge moves the last sample forward instead of dropping the new one, so three level
        // samples leave columns 0 and 2 and the line still reaches its end.
        EXPECT_EQ(line.back().column, static_cast<float>(c.angles.size() - 1));
    }
}

TEST(SilhouetteLinesTest, OffsetsFollowTheMitreAndNeverTwistTheStrip) {
    struct Case {
        const char* name;
        std::vector<float> angles;  // one sample per column
        std::vector<std::pair<float, float>> offsets;
    };
    // A rise of one column's angle per column is a 45 degree slope, which makes the expected
    // offsets simple to derive.
    const float x = kColumnAngle;
    // About 1.082, the mitre length for a 45 degree turn. The ends get this length but point
    // straight up, with no sideways part.
    const float ends45 = 1.0f / std::cos(std::numbers::pi_v<float> / 8);
    const Case cases[] = {
        {"level line", {0, 0, 0}, {{0, 1}, {0, 1}, {0, 1}}},
        {"rising then falling at 45 degrees",
         {0, x, 0},
         {{0, ends45}, {0, std::sqrt(2.0f)}, {0, ends45}}},
        {"rising at 45 degrees",
         {0, x, 2 * x},
         {{0, ends45}, {-std::sqrt(0.5f), std::sqrt(0.5f)}, {0, ends45}}},
        {"a sharp spike caps the mitre at 4", {0, 10 * x, 0}, {{0, 0}, {0, 4}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        for (std::size_t k = 0; k < c.angles.size(); ++k) {
            // The columns come out as 16383, 0, 1, so the samples straddle the wrap and the step
            // across it must count as one column, not as a jump back of 16383.
            const float column = static_cast<float>(16383 + k) - (k > 0 ? 16384 : 0);
            line.push_back({column, 1, 1, 0, 0});
            line.push_back({column, 1, 1, c.angles[k], 0});
        }
        SilhouetteLinesModel::computeNormals(line);
        for (std::size_t k = 0; k < c.offsets.size(); ++k) {
            const auto [nx, ny] = c.offsets[k];
            // A zero pair marks an offset whose exact value is not compared; the sign and symmetry
            // checks below still apply to it. In the spike case the uncapped length at the tip
            // would be about 10, hence the cap of 4.
            if (nx != 0 || ny != 0) {
                EXPECT_NEAR(line[2 * k].offsetX, nx, 1e-3) << k;
                EXPECT_NEAR(line[2 * k].offsetY, ny, 1e-3) << k;
            }
            EXPECT_GT(line[2 * k].offsetY, 0.0f) << k;  // same side along the whole strip
            EXPECT_EQ(line[2 * k + 1].offsetX, -line[2 * k].offsetX);
            EXPECT_EQ(line[2 * k + 1].offsetY, -line[2 * k].offsetY);
        }
    }
}

TEST(SilhouetteLinesTest, HorizonLineFillAndUnreachedColumns) {
    Tables t;
    // Sector 3: the first half level at 0.1 rad, then columns no sample reached.
    for (int c = 1536; c < 1536 + 256; ++c) {
        t.horizon(c, 0.1f, 2000, 1500);
    }
    const auto lines = t.lines().linesForSector(3);
    ASSERT_EQ(lines->size(), 1u);  // no ridge points: the horizon only
    const Line& horizon = *lines->front();
    std::vector<float> columns;
    for (std::size_t p = 0; p < horizon.size(); p += 2) {
        columns.push_back(horizon[p].column);
    }
    // The level run merges to its ends, the unreached run likewise.
    EXPECT_EQ(columns, (std::vector<float>{1536, 1791, 1792, 2048}));
    // Vertices come in pairs, so index 2 is the second kept sample, column 1791, the last one with
    // a horizon.
    EXPECT_EQ(horizon[2].distance, 2000.0f);
    EXPECT_EQ(horizon[2].elevation, 1500.0f);
    EXPECT_EQ(horizon.back().distance, 0.0f);
    EXPECT_EQ(horizon.back().elevation, 0.0f);

    const auto fill = t.lines().fillForSector(3);
    ASSERT_TRUE(fill);
    ASSERT_EQ(fill->size(), horizon.size());
    for (std::size_t p = 0; p < fill->size(); p += 2) {
        EXPECT_EQ((*fill)[p].elevation, horizon[p].elevation);
        EXPECT_EQ((*fill)[p].column, horizon[p].column);
        // The fill is a strip whose upper vertices follow the horizon and whose lower ones sit far
        // below any terrain. Its offsets stay zero, since the stroke's widening would shift the
        // upper edge off the horizon.
        EXPECT_EQ((*fill)[p + 1].elevation, -100000.0f);
        for (std::size_t q : {p, p + 1}) {
            EXPECT_EQ((*fill)[q].offsetX, 0.0f);
            EXPECT_EQ((*fill)[q].offsetY, 0.0f);
        }
    }
}

TEST(SilhouetteLinesTest, UnreachedColumnLooksStraightDown) {
    // The parked angle of an unreached column, before the offsets replace it.
    Line line;
    SilhouetteLinesModel::appendPair(line, 5, 0, 0, std::atan(std::numeric_limits<float>::lowest()),
                                     0);
    EXPECT_FLOAT_EQ(line[1].offsetX, -std::numbers::pi_v<float> / 2);
}

TEST(SilhouetteLinesTest, SectorsRebuildOnlyWhenTheirPassesAndTheNextSectorsGrew) {
    Tables t;
    SilhouetteLinesModel& lines = t.lines();
    // The fixture starts with one pass everywhere; clearing that before the first request shows
    // level 0, with an empty list and no fill.
    t.model->slotPasses.fill(0);
    EXPECT_TRUE(lines.linesForSector(5)->empty());
    EXPECT_FALSE(lines.fillForSector(5));

    // A sector's level is the smaller of its own passes and the next sector's, here min(2, 1) = 1,
    // because its lines end on the neighbour's first column.
    t.model->slotPasses[5] = 2;
    t.model->slotPasses[6] = 1;
    const auto first = lines.linesForSector(5);
    EXPECT_EQ(lines.builtLevel(5), 1);
    ASSERT_EQ(first->size(), 1u);
    // Comparing shared pointers checks identity, so equality proves that nothing was rebuilt.
    EXPECT_EQ(lines.linesForSector(5), first);  // unchanged level: the same lines

    // New ridge points alone do not rebuild; the next sector catching up does.
    t.ridge(2600, kBase, 5000, 1);
    EXPECT_EQ(lines.linesForSector(5), first);
    // The level rises to min(2, 3) = 2, and only now does the point added at column 2600, inside
    // sector 5, show up as a second line.
    t.model->slotPasses[6] = 3;
    const auto second = lines.linesForSector(5);
    EXPECT_EQ(lines.builtLevel(5), 2);
    EXPECT_EQ(second->size(), 2u);
    EXPECT_EQ(first->size(), 1u);  // a drawing pass keeps what it took

    // Sector 31 waits for sector 0, whose first column ends its lines.
    t.model->slotPasses[31] = 2;
    t.model->slotPasses[0] = 1;
    lines.linesForSector(31);
    EXPECT_EQ(lines.builtLevel(31), 1);
    t.model->slotPasses[0] = 2;
    lines.linesForSector(31);
    EXPECT_EQ(lines.builtLevel(31), 2);

    // Clearing drops the built level and the fill, but lists already handed out keep their
    // contents through shared ownership.
    lines.clear();
    EXPECT_EQ(lines.builtLevel(5), 0);
    EXPECT_FALSE(lines.fillForSector(5));
    EXPECT_EQ(second->size(), 2u);
    lines.buildAll();
    EXPECT_EQ(lines.builtLevel(5), 2);
    EXPECT_EQ(lines.linesForSector(5)->size(), 2u);

    EXPECT_THROW(lines.linesForSector(32), ArgumentOutOfRangeException);
    EXPECT_THROW(lines.linesForSector(-1), ArgumentOutOfRangeException);
}

TEST(SilhouetteLinesTest, LinesTakenOutliveTheModel) {
    SilhouetteLinesModel::SharedLines taken;
    {
        Tables t;
        t.ridge(10, kBase, 5000, 7);
        t.ridge(11, kBase, 5000, 8);
        // The list has to own its points rather than refer to the tables, which are destroyed at
        // the end of this block.
        taken = t.lines().linesForSector(0);
    }
    ASSERT_EQ(taken->size(), 2u);
    EXPECT_EQ(taken->back()->back().elevation, 8.0f);
}

TEST(SilhouetteLinesTest, EngineThreadDoesNotWaitForARunningStep) {
    Tables t;
    SilhouetteLinesModel& lines = t.lines();
    std::mutex guard;
    lines.setTableGuard(&guard);
    const auto before = lines.linesForSector(0);
    // Every sector is now due for a rebuild to level 2, so getting the old lines back can only
    // mean that the rebuild was put off.
    t.model->slotPasses.fill(2);

    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread step([&] {
        // The thread holds the guard until it returns: waiting on the condition variable releases
        // only m. The mutex m and its flags merely order the two threads.
        std::lock_guard tables(guard);
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(m);
        // Without this wait the request below could run before the guard is taken and rebuild at
        // once.
        cv.wait(lock, [&] { return held; });
    }
    // This request must try the guard rather than block on it: release is set further down by this
    // same thread, so blocking would hang the test.
    EXPECT_EQ(lines.linesForSector(0), before);  // as last built
    EXPECT_EQ(lines.builtLevel(0), 1);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    step.join();
    // With the guard free again, the next request carries out the postponed rebuild.
    EXPECT_NE(lines.linesForSector(0), before);
    EXPECT_EQ(lines.builtLevel(0), 2);
    // The guard is declared after the tables and so is destroyed before them; detaching it keeps
    // the lines model from holding a dangling pointer.
    lines.setTableGuard(nullptr);
}

}  // namespace
