/*
 * Checks the tables of SilhouetteModel, which hold a steepest slope and up to 48 ridges for each
 * of 16384 azimuth columns, grouped into 32 slots. The tests cover the index arithmetic and its
 * bounds, what reset empties and what it keeps, and the lifetime of the line store. That store is
 * made by a factory handed to the model's constructor; the model owns it and clears it on
 * construction and on reset, which CountingLines makes visible.
 */
#include "core/SilhouetteModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "core/AziSector.h"
#include "core/Exceptions.h"

namespace {

/// Stands in for the renderer's line store: counts the clears and holds a
/// shared "line" so the test can see what the model's destruction releases.
class CountingLines : public SilhouetteLines {
public:
    explicit CountingLines(SilhouetteModel& owner, int* clears) : owner(&owner), clears(clears) {}
    void clear() noexcept override {
        ++*clears;
        line.reset();
    }
    SilhouetteModel* owner;
    int* clears;
    std::shared_ptr<int> line;
};

// The factory hands out a raw pointer before ownership passes to the model, so *store is valid
// just as long as the model lives. The clears counter belongs to the caller and must outlive the
// model.
std::shared_ptr<SilhouetteModel> makeModel(int* clears, CountingLines** store = nullptr) {
    return std::make_shared<SilhouetteModel>([clears, store](SilhouetteModel& owner) {
        auto lines = std::make_unique<CountingLines>(owner, clears);
        if (store)
            *store = lines.get();
        return lines;
    });
}

// An empty column holds the lowest finite float as its slope, so a real slope compares greater.
// ASSERT leaves at the first bad column instead of reporting thousands. The ridge angles and
// elevations are not looked at, because reset keeps them.
void expectEmpty(const SilhouetteModel& model) {
    for (int c = 0; c < SilhouetteModel::kColumns; ++c) {
        ASSERT_EQ(model.maxSlope[c], -3.4028235e38f) << c;
        ASSERT_EQ(model.maxSlopeElevation[c], 0.0f) << c;
        ASSERT_EQ(model.maxSlopeDistance[c], 0.0f) << c;
        ASSERT_EQ(model.ridgeCount[c], 0) << c;
    }
    for (int s = 0; s < SilhouetteModel::kSlots; ++s)
        ASSERT_EQ(model.slotPasses[s], 0);
}

}  // namespace

/// One column per azimuth unit of a turn, as the POI azimuths count them;
/// the slots split the columns without gap or overlap; every checked index
/// lands inside its table and the last one on the table's last entry.
TEST(SilhouetteModelTest, TablesCoverEveryAzimuthAndEveryIndex) {
    EXPECT_EQ(SilhouetteModel::kColumns, kAziUnitsPerTurn);
    auto model = std::make_unique<SilhouetteModel>();
    int expectedSlot = 0;
    for (int column = 0; column < SilhouetteModel::kColumns; ++column) {
        const int slot = SilhouetteModel::slotOfColumn(column);
        // Walks the columns and lets the slot change by exactly one, at the column
        // firstColumnOfSlot names. With 16384 columns in 32 slots that happens at every 512th
        // column, and the walk ends on slot 31.
        if (column > 0 && slot != expectedSlot) {
            ASSERT_EQ(slot, expectedSlot + 1) << column;
            ASSERT_EQ(SilhouetteModel::firstColumnOfSlot(slot), column);
            expectedSlot = slot;
        }
        ASSERT_LT(static_cast<std::size_t>(column), model->maxSlope.size());
        ASSERT_LT(static_cast<std::size_t>(column), model->ridgePending.size());
    }
    EXPECT_EQ(expectedSlot + 1, SilhouetteModel::kSlots);
    EXPECT_EQ(static_cast<std::size_t>(expectedSlot) + 1, model->slotPasses.size());
    // The highest index is 16383 * 48 + 47 = 786431, so the ridge tables must have 786432 entries.
    const std::size_t last =
        SilhouetteModel::ridgeIndex(SilhouetteModel::kColumns - 1, SilhouetteModel::kRidges - 1);
    EXPECT_EQ(last + 1, model->ridgeAngle.size());
    EXPECT_EQ(last + 1, model->ridgeElevation.size());
    EXPECT_EQ(last + 1, model->ridgeDistance.size());
    EXPECT_EQ(model->ridgeCount.size(), model->maxSlope.size());
}

TEST(SilhouetteModelTest, NewModelIsEmptyAndClearsItsLineStore) {
    int clears = 0;
    auto model = makeModel(&clears);
    expectEmpty(*model);
    EXPECT_EQ(model->eyeElevation, 0);
    // The constructor itself clears the new store once, which is why the count after one reset is
    // 2 in the next test.
    EXPECT_EQ(clears, 1);
    ASSERT_NE(model->lineStore(), nullptr);
    EXPECT_EQ(static_cast<CountingLines*>(model->lineStore())->owner, model.get());
}

TEST(SilhouetteModelTest, ResetEmptiesColumnsButKeepsRidgeTables) {
    int clears = 0;
    CountingLines* store = nullptr;
    auto model = makeModel(&clears, &store);
    // A finished computation.
    for (int c = 0; c < SilhouetteModel::kColumns; ++c) {
        model->maxSlope[c] = 0.1f;
        model->maxSlopeElevation[c] = 1500.0f;
        model->maxSlopeDistance[c] = 9000.0f;
        model->ridgeCount[c] = 2;
    }
    // Ridge values are set for one column to show that they outlive the reset, although the
    // column's ridge count goes back to 0.
    model->ridgeAngle[SilhouetteModel::ridgeIndex(4096, 1)] = 0.25f;
    model->ridgeElevation[SilhouetteModel::ridgeIndex(4096, 1)] = 2100.0f;
    model->slotPasses.fill(4);
    store->line = std::make_shared<int>(7);
    const auto generation = model->generation();

    model->reset(1234);
    EXPECT_EQ(model->eyeElevation, 1234);
    expectEmpty(*model);
    EXPECT_EQ(model->ridgeAngleAt(4096, 1), 0.25f);
    EXPECT_EQ(model->ridgeElevationAt(4096, 1), 2100.0f);
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(store->line, nullptr);
    EXPECT_EQ(model->generation(), generation + 1);

    model->reset(1234);  // twice is the same as once
    EXPECT_EQ(model->eyeElevation, 1234);
    expectEmpty(*model);
}

TEST(SilhouetteModelTest, EyeElevationKeepsTheLowSixteenBitsSigned) {
    auto model = std::make_unique<SilhouetteModel>();
    // 70000 is 0x11170; its low sixteen bits are 0x1170, which is 4464. The other values fit and
    // are stored unchanged.
    for (auto [given, stored] : {std::tuple{-50, -50}, std::tuple{8848, 8848},
                                 std::tuple{70000, 4464}, std::tuple{-32768, -32768}}) {
        model->reset(given);
        EXPECT_EQ(model->eyeElevation, stored) << given;
    }
}

TEST(SilhouetteModelTest, IndexingIsColumnMajorWithBoundsChecks) {
    EXPECT_EQ(SilhouetteModel::ridgeIndex(0, 0), 0u);
    EXPECT_EQ(SilhouetteModel::ridgeIndex(0, 47), 47u);
    EXPECT_EQ(SilhouetteModel::ridgeIndex(1, 0), 48u);
    EXPECT_EQ(SilhouetteModel::ridgeIndex(16383, 47), 16384u * 48 - 1);
    EXPECT_EQ(SilhouetteModel::slotOfColumn(4096), 8);  // east
    EXPECT_EQ(SilhouetteModel::slotOfColumn(16383), 31);
    EXPECT_EQ(SilhouetteModel::firstColumnOfSlot(31), 15872);

    // Column and ridge need separate checks: column 0 with ridge 48 would give index 48, which is
    // inside the table but belongs to column 1.
    for (auto [column, ridge] :
         {std::pair{-1, 0}, std::pair{16384, 0}, std::pair{0, -1}, std::pair{0, 48}}) {
        EXPECT_THROW(SilhouetteModel::ridgeIndex(column, ridge), ArgumentOutOfRangeException)
            << column << "," << ridge;
    }
    auto model = std::make_unique<SilhouetteModel>();
    EXPECT_THROW(model->maxSlopeAt(16384), ArgumentOutOfRangeException);
    EXPECT_THROW(model->ridgeCountAt(-1), ArgumentOutOfRangeException);
    EXPECT_THROW(model->slotPassesAt(32), ArgumentOutOfRangeException);
    EXPECT_THROW(SilhouetteModel::firstColumnOfSlot(-1), ArgumentOutOfRangeException);
}

TEST(SilhouetteModelTest, DestructionFreesLinesNotSharedElsewhere) {
    int clears = 0;
    CountingLines* store = nullptr;
    auto model = makeModel(&clears, &store);
    auto shared = std::make_shared<int>(3);
    store->line = shared;
    // This resets the shared pointer and so destroys the model; it is not SilhouetteModel::reset.
    // The store pointer dangles from here until the next makeModel sets it again.
    model.reset();
    EXPECT_EQ(*shared, 3);  // still valid for its other holder
    EXPECT_EQ(shared.use_count(), 1);

    auto second = makeModel(&clears, &store);
    // A weak pointer watches the line without keeping it alive, so it expires if the store held
    // the last share.
    std::weak_ptr<int> onlyInStore;
    store->line = std::make_shared<int>(4);
    onlyInStore = store->line;
    second.reset();
    EXPECT_TRUE(onlyInStore.expired());
}

TEST(SilhouetteModelTest, ModelWithoutLineStoreStillResets) {
    // A model built without a factory has a null line store, which reset has to pass over while
    // still emptying the columns.
    auto model = std::make_unique<SilhouetteModel>();
    EXPECT_EQ(model->lineStore(), nullptr);
    model->maxSlope[5] = 1.0f;
    model->reset(10);
    EXPECT_EQ(model->maxSlope[5], SilhouetteModel::kNoSlope);
}
