#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/SilhouetteModel.h"

/// Turns the per-column horizon and ridge tables of a `SilhouetteModel` into
/// the polylines the silhouette drawing strokes: per sector of 512 columns a
/// horizon line (the skyline), a fill band below it, and the ridge lines
/// traced from column to column through the ridge points.
///
/// Lines are rebuilt per sector, only when the passes the march has finished
/// over the sector (and over the first column of the next one) changed.
/// Every line and every sector's list are shared and never changed once
/// published, so a drawing pass keeps what it took even if the sector is
/// rebuilt meanwhile.
///
/// Threads: the model's tables are written by the silhouette worker one step
/// at a time under the loader's step mutex, which the loader hands in as the
/// table guard. A rebuild reads the tables only while it holds that guard:
/// the engine thread takes it without waiting (while a step runs it gets the
/// lines as last built), the worker rebuilds under the guard it already holds
/// right after each step. The lines' own state has its own mutex, taken after
/// the guard.
class SilhouetteLinesModel final : public SilhouetteLines {
public:
    /// One vertex of a line strip: every sample of a line is a pair of
    /// points with equal column, distance and elevation and opposite offsets
    /// (the offset is the direction in which the drawing widens the stroke).
    struct SilhouettePoint {
        float column = 0.0f;     ///< 0..16383, the azimuth column
        float distance = 0.0f;   ///< metres from the observer
        float elevation = 0.0f;  ///< metres
        float offsetX = 0.0f;
        float offsetY = 0.0f;
    };
    static_assert(sizeof(SilhouettePoint) == 20, "the drawing reads five packed floats");

    using Line = std::vector<SilhouettePoint>;
    using SharedLine = std::shared_ptr<const Line>;
    using Lines = std::vector<SharedLine>;
    using SharedLines = std::shared_ptr<const Lines>;

    /// Columns a sector's lines span: its own 512 and the first of the next.
    static constexpr int kSpan = SilhouetteModel::kColumnsPerSlot + 1;
    /// Two consecutive ridge points belong to one line only when their
    /// distances differ by at most this (m).
    static constexpr float kMaxDistanceStep = 400.0f;
    /// Largest change of angle between columns that starts a ridge line, and
    /// largest change of that change that continues it (rad).
    static constexpr float kMaxAngleStep = 0.00075f;
    /// Angle tolerance under which three samples count as collinear (0.004°).
    static constexpr float kCollinear = 6.981317e-5f;
    /// Elevation the fill band reaches down to (m).
    static constexpr float kFillBottom = -100000.0f;

    explicit SilhouetteLinesModel(const SilhouetteModel& data);
    ~SilhouetteLinesModel() override;

    /// A model whose line store is a lines model.
    static std::shared_ptr<SilhouetteModel> makeModel();
    /// The lines model of a model, or null when its store is something else.
    static SilhouetteLinesModel* of(SilhouetteModel& model) noexcept;

    /// The sector's lines (sector 0..31; others throw ArgumentOutOfRangeException),
    /// the first being the horizon line; rebuilt first when the sector's
    /// finished passes changed and the tables are free. Never null.
    SharedLines linesForSector(int sector);
    /// The sector's fill band as last built (null before the first build).
    SharedLine fillForSector(int sector) const;
    /// `linesForSector` for every sector.
    void buildAll();
    /// For the thread that holds the table guard (the silhouette worker
    /// inside its step): brings every sector whose passes changed up to date.
    void buildAllGuarded();
    /// Drops every line and fill; every sector counts as built at level 0.
    void clear() noexcept override;
    /// The passes the sector's current lines were built from.
    int builtLevel(int sector) const;

    /// The mutex under which the tables are written (null: the caller keeps
    /// writes and reads apart itself). Set before other threads use the lines.
    void setTableGuard(std::mutex* guard) noexcept { guard_.store(guard); }

    /// Appends a sample as a point pair, or replaces the last sample when the
    /// new one continues it in a straight line. `firstAnchor` is the first
    /// sample that may serve as the start of that straight run (0 for the
    /// horizon line, 1 for a traced line, whose start does not).
    static void appendPair(Line& line, float column, float distance, float elevation, float angle,
                           std::size_t firstAnchor);
    /// Replaces the angles parked in the second points by the stroke offsets
    /// (lines of at least two samples).
    static void computeNormals(Line& line);

private:
    /// Rebuilds the sector when its passes changed. The caller makes the
    /// tables safe to read; takes the lines' own mutex.
    void refresh(int sector);
    int wantedLevel(int sector) const noexcept;
    void build(int sector, Lines& lines, Line& fill);
    Line buildHorizonLine(int sector) const;
    static Line buildFill(const Line& horizon);
    Line traceLine(int sector, int column, int edge);

    const SilhouetteModel& data_;
    std::atomic<std::mutex*> guard_{nullptr};
    mutable std::mutex mutex_;
    std::array<int32_t, SilhouetteModel::kSlots> builtLevel_{};
    std::array<SharedLines, SilhouetteModel::kSlots> lines_;
    std::array<SharedLine, SilhouetteModel::kSlots> fills_;
    // Scratch of one build (under mutex_): ridge counts of the sector's
    // columns, and which ridge points a line has taken.
    std::array<int32_t, kSpan> count_{};
    std::vector<uint8_t> used_;
};
