#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class SilhouetteModel;

/// The store of silhouette lines built from a model's tables. The renderer
/// provides it; the model owns it and empties it whenever the model starts
/// over.
class SilhouetteLines {
public:
    virtual ~SilhouetteLines() = default;
    /// Empties every slot's line list, releases its current line and sets its
    /// built-pass counter to 0. Must not allocate or throw.
    virtual void clear() noexcept = 0;
};

/// Per-ray horizon state of the silhouette computation: one ray per azimuth
/// unit (16384 to the turn), the steepest line of sight found so far along
/// each ray, and up to 48 ridge points per ray at which that horizon passed
/// over an edge of the terrain.
///
/// The silhouette loader fills the tables on its worker thread and the line
/// store reads them; the tables are plain arrays inside the one heap object,
/// so filling and resetting never allocate. The raw tables are public for the
/// loader's inner loop; the checked accessors below are for everything else.
class SilhouetteModel {
public:
    static constexpr int kColumns = 16384;
    static constexpr int kSlots = 32;
    static constexpr int kColumnsPerSlot = kColumns / kSlots;  // 512
    static constexpr int kRidges = 48;
    /// Marks a column that has had no sample since construction or reset.
    static constexpr float kNoSlope = std::numeric_limits<float>::lowest();

    using LinesFactory = std::function<std::unique_ptr<SilhouetteLines>(SilhouetteModel&)>;

    /// Builds the model with an empty line store made by the factory (none
    /// without one).
    explicit SilhouetteModel(const LinesFactory& makeLines = {});
    ~SilhouetteModel();

    SilhouetteModel(const SilhouetteModel&) = delete;
    SilhouetteModel& operator=(const SilhouetteModel&) = delete;

    /// Starts over for a new observer: every column empty, every slot at pass
    /// 0, the line store cleared. The ridge tables and `ridgePending` keep
    /// their old contents; `ridgeCount` hides them. Allocates nothing.
    void reset(int eyeElevation) noexcept;

    /// Index of ridge point j of column c in the three ridge tables; throws
    /// ArgumentOutOfRangeException outside 0..16383 and 0..47.
    static std::size_t ridgeIndex(int column, int ridge);
    /// Checks a column index; throws ArgumentOutOfRangeException outside 0..16383.
    static int checkedColumn(int column);
    /// Checks a slot index; throws ArgumentOutOfRangeException outside 0..31.
    static int checkedSlot(int slot);
    /// Slot of a column (0..31).
    static int slotOfColumn(int column) { return checkedColumn(column) / kColumnsPerSlot; }
    /// First column of a slot.
    static int firstColumnOfSlot(int slot) { return checkedSlot(slot) * kColumnsPerSlot; }

    float ridgeAngleAt(int column, int ridge) const {
        return ridgeAngle[ridgeIndex(column, ridge)];
    }
    float ridgeElevationAt(int column, int ridge) const {
        return ridgeElevation[ridgeIndex(column, ridge)];
    }
    float ridgeDistanceAt(int column, int ridge) const {
        return ridgeDistance[ridgeIndex(column, ridge)];
    }
    int ridgeCountAt(int column) const { return ridgeCount[checkedColumn(column)]; }
    float maxSlopeAt(int column) const { return maxSlope[checkedColumn(column)]; }
    int slotPassesAt(int slot) const { return slotPasses[checkedSlot(slot)]; }

    /// Counts the resets. A pass that read one value before its work and finds
    /// another after it knows the model started over meanwhile and must not
    /// record its pass count.
    std::uint32_t generation() const noexcept {
        return generation_.load(std::memory_order_acquire);
    }

    SilhouetteLines* lineStore() noexcept { return lineStore_.get(); }

    std::int16_t eyeElevation = 0;
    std::array<float, kColumns> maxSlope;
    std::array<float, kColumns> maxSlopeElevation;
    std::array<float, kColumns> maxSlopeDistance;
    std::array<float, kColumns * kRidges> ridgeAngle;
    std::array<float, kColumns * kRidges> ridgeElevation;
    std::array<float, kColumns * kRidges> ridgeDistance;
    std::array<std::int32_t, kColumns> ridgeCount;
    std::array<std::int32_t, kSlots> slotPasses;
    std::array<bool, kColumns> ridgePending;

private:
    void clearColumns() noexcept;

    std::unique_ptr<SilhouetteLines> lineStore_;
    std::atomic<std::uint32_t> generation_{0};
};
