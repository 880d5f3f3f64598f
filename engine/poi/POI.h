#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/PointF.h"
#include "core/WorldMeters.h"

class POIMark;
struct MetadataEntry;

/// A point of interest around the viewpoint (peak, volcano, amenity or the
/// point of a user mark), always held by shared pointer.
///
/// The fixed description comes from the data; the computed state (relative
/// position, azimuth, distance, visibility result, flags) is written by the
/// POI manager's worker only. The fields the engine thread reads while the
/// worker writes them are atomics, so a reader sees each field's old or new
/// value; the name and the mark link, which the engine thread changes, are
/// guarded by a small lock of their own.
class POI {
public:
    enum class CalcStage : int32_t { None = 0, Terrain = 1, All = 2 };

    static constexpr int16_t kHidden = 0x7fff;

    /// `typeAndImportance` packs the type (upper 32 bits) and the importance
    /// (lower 32 bits, kept as 16 bits).
    POI(uint32_t id, const WorldMeters& worldPosition, PointF position, std::string name,
        std::string regions, int16_t elevation, int16_t calcElevation, uint64_t typeAndImportance,
        uint8_t linkFlags);
    /// From a metadata record with the name, regions text and local position
    /// the provider computed.
    POI(const MetadataEntry& record, std::string name, std::string regions, PointF position);

    // Fixed description.
    uint32_t id() const noexcept { return id_; }
    const WorldMeters& worldPosition() const noexcept { return worldPosition_; }
    PointF position() const noexcept { return position_; }
    uint32_t type() const noexcept { return type_; }
    uint8_t linkFlags() const noexcept { return linkFlags_; }
    int16_t importance() const noexcept { return importance_; }
    const std::string& regions() const noexcept { return regions_; }
    std::string name() const;
    void setName(const std::string& name);

    // Computed state.
    int16_t azimuth() const noexcept { return azimuth_.load(std::memory_order_relaxed); }
    int32_t distance() const noexcept { return distance_.load(std::memory_order_relaxed); }
    int16_t elevation() const noexcept { return elevation_.load(std::memory_order_relaxed); }
    int16_t calcElevation() const noexcept {
        return calcElevation_.load(std::memory_order_relaxed);
    }
    int16_t visibleElevation() const noexcept {
        return visibleElevation_.load(std::memory_order_relaxed);
    }
    PointF visiblePosition() const noexcept;
    int16_t visibleLevel() const noexcept { return visibleLevel_.load(std::memory_order_acquire); }
    int16_t visibleHeight() const noexcept {
        return visibleHeight_.load(std::memory_order_relaxed);
    }
    CalcStage stage() const noexcept { return stage_.load(std::memory_order_relaxed); }
    bool isHidden() const noexcept { return hidden_.load(std::memory_order_relaxed); }
    bool isLabelAdmitted() const noexcept { return labelAdmitted_.load(std::memory_order_relaxed); }

    void setHidden(bool hidden) noexcept { hidden_.store(hidden, std::memory_order_relaxed); }
    void setLabelAdmitted(bool admitted) noexcept {
        labelAdmitted_.store(admitted, std::memory_order_relaxed);
    }
    void setElevation(int16_t elevation) noexcept { elevation_.store(elevation); }
    void setCalcElevation(int16_t elevation) noexcept { calcElevation_.store(elevation); }

    std::shared_ptr<POIMark> mark() const;
    void setMark(std::shared_ptr<POIMark> mark);
    bool hasActiveMark() const;

    /// New observer position (same frame as `position`): stage None, visible
    /// position back to the position, visible height 0, azimuth and distance
    /// recomputed; the last visibility result stays until the next test.
    void updateObserver(PointF observer);
    /// A visible result; sets the stage All.
    void setVisibilityResult(int16_t level, int16_t visibleElevation, PointF visiblePosition,
                             int16_t referenceElevation);
    /// Hidden (level 0x7fff) at the given stage.
    void resetVisibility(CalcStage stage);

    bool needsStage(CalcStage stage) const noexcept { return this->stage() < stage; }
    bool isWithinDistance(float metres) const noexcept { return metres >= distance(); }
    bool meetsMinimalElevation(int metres) const noexcept {
        return metres < 2 || calcElevation() >= metres;
    }
    bool matchesMarkFilter(int32_t mask) const;
    bool hasNameAndElevation() const { return !name().empty() && elevation() > 0; }
    bool hasPositiveElevation() const noexcept { return elevation() > 0; }
    bool isVisibleAtHeight(float eyeHeight) const noexcept { return eyeHeight >= visibleLevel(); }
    /// Elevation angle in radians seen from the observer height (metres),
    /// after the curvature drop at the distance.
    float elevationAngle(float observerHeight) const noexcept;

    /// The label text (edited name of an active mark, else the name, else the
    /// elevation when asked).
    std::string displayName(bool elevationWhenUnnamed) const;
    std::string toString() const;

    /// Compass azimuth (0x4000 per turn, y growing southwards) of an offset.
    static int16_t azimuthOf(PointF offset) noexcept;

private:
    void setRelative(PointF relative) noexcept;

    const uint32_t id_;
    const WorldMeters worldPosition_;
    const PointF position_;
    const uint32_t type_;
    const uint8_t linkFlags_;
    int16_t importance_;
    const std::string regions_;

    std::atomic<int16_t> azimuth_{0};
    std::atomic<int32_t> distance_{0};
    std::atomic<int16_t> elevation_;
    std::atomic<int16_t> calcElevation_;
    std::atomic<int16_t> visibleElevation_;
    std::atomic<uint64_t> visiblePosition_;
    std::atomic<int16_t> visibleLevel_{kHidden};
    std::atomic<int16_t> visibleHeight_{0};
    std::atomic<CalcStage> stage_{CalcStage::None};
    std::atomic<bool> labelAdmitted_{false};
    std::atomic<bool> hidden_{false};

    mutable std::mutex textMutex_;
    std::string name_;
    std::shared_ptr<POIMark> mark_;
};

/// "All", "Terrain", "None".
const char* calcStageName(POI::CalcStage stage) noexcept;

/// Display text of a regions text: country names, regions in parentheses.
std::string formatRegions(const std::string& regions);
