/*
 * Turns the horizon and ridge tables into line strips, sector by sector, and caches them.
 * linesForSector and the buildAll methods lead to refresh, which compares the finished passes with
 * the built level and calls build only on a difference. build makes the horizon line, derives the
 * fill from it and then traces ridge lines until each ridge point is taken. While a line grows,
 * each sample's angle is parked in an offset field, and computeNormals finally replaces it with
 * the stroke offset. Lock order is the table guard first, then mutex_.
 */
#include "render/SilhouetteLinesModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr int kColumns = SilhouetteModel::kColumns;
constexpr int kRidges = SilhouetteModel::kRidges;

/// The one empty list every unbuilt sector shares, so clearing allocates
/// nothing.
const SilhouetteLinesModel::SharedLines& emptyLines() {
    static const SilhouetteLinesModel::SharedLines empty =
        std::make_shared<const SilhouetteLinesModel::Lines>();
    return empty;
}

// i may be 512, the first column of the next sector; for sector 31 that is 16384, which wraps to
// column 0.
int columnOf(int sector, int i) noexcept {
    return (sector * SilhouetteModel::kColumnsPerSlot + i) % kColumns;
}

/// Azimuth step between two columns in radians, wrapped into [0, 2π).
float columnStep(float from, float to) noexcept {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    // From column 16383 to 0 the raw step is almost a full negative turn; adding 2π leaves one
    // column, about 0.00038.
    float x = std::fmod((to - from) * (std::numbers::pi_v<float> / 8192.0f), kTwoPi);
    if (x < 0.0f) {
        x += kTwoPi;
    }
    return x;
}

/// Offset length that keeps the stroke's width through a turn of the line
/// (a mitre), capped for sharp turns.
float mitreLength(float turn) noexcept {
    const float k = std::abs(std::cos(turn * 0.5f));
    // A right-angle turn gives 1 / 0.707, about 1.41; the cap of 4 applies from a turn of about
    // 151 degrees.
    return k < 0.25f ? 4.0f : 1.0f / k;
}

}  // namespace

// Keeps only a reference, so the model must outlive this object. The shared empty list in every
// slot is what keeps linesForSector from returning null before a build.
SilhouetteLinesModel::SilhouetteLinesModel(const SilhouetteModel& data)
    : data_(data), used_(static_cast<std::size_t>(kSpan) * kRidges) {
    lines_.fill(emptyLines());
}

SilhouetteLinesModel::~SilhouetteLinesModel() = default;

std::shared_ptr<SilhouetteModel> SilhouetteLinesModel::makeModel() {
    return std::make_shared<SilhouetteModel>(
        [](SilhouetteModel& model) { return std::make_unique<SilhouetteLinesModel>(model); });
}

SilhouetteLinesModel* SilhouetteLinesModel::of(SilhouetteModel& model) noexcept {
    // The model's line store is whatever its maker installed.
    return dynamic_cast<SilhouetteLinesModel*>(model.lineStore());
}

// Must not be called by the thread that holds the guard, because try_lock on a mutex the caller
// already owns is undefined; that thread uses buildAllGuarded.
SilhouetteLinesModel::SharedLines SilhouetteLinesModel::linesForSector(int sector) {
    SilhouetteModel::checkedSlot(sector);
    std::mutex* guard = guard_.load();
    std::unique_lock<std::mutex> tables;
    if (guard) {
        tables = std::unique_lock(*guard, std::try_to_lock);
    }
    if (!guard || tables.owns_lock()) {
        refresh(sector);
    }
    // refresh has released mutex_ by now, so it is taken again to copy the pointer while no other
    // thread can replace it.
    std::lock_guard lock(mutex_);
    return lines_[static_cast<std::size_t>(sector)];
}

SilhouetteLinesModel::SharedLine SilhouetteLinesModel::fillForSector(int sector) const {
    SilhouetteModel::checkedSlot(sector);
    std::lock_guard lock(mutex_);
    return fills_[static_cast<std::size_t>(sector)];
}

void SilhouetteLinesModel::buildAll() {
    for (int sector = 0; sector < SilhouetteModel::kSlots; ++sector) {
        linesForSector(sector);
    }
}

// Takes no guard itself: the caller must already hold it, or otherwise keep the tables from
// changing.
void SilhouetteLinesModel::buildAllGuarded() {
    for (int sector = 0; sector < SilhouetteModel::kSlots; ++sector) {
        refresh(sector);
    }
}

// Lists handed out earlier stay valid, since only this object's references are dropped. A sector
// with finished passes is built again at its next refresh.
void SilhouetteLinesModel::clear() noexcept {
    std::lock_guard lock(mutex_);
    builtLevel_.fill(0);
    lines_.fill(emptyLines());
    for (SharedLine& fill : fills_) {
        fill.reset();
    }
}

int SilhouetteLinesModel::builtLevel(int sector) const {
    SilhouetteModel::checkedSlot(sector);
    std::lock_guard lock(mutex_);
    return builtLevel_[static_cast<std::size_t>(sector)];
}

int SilhouetteLinesModel::wantedLevel(int sector) const noexcept {
    // The last column of a sector's lines is the first of the next sector.
    return std::min(
        data_.slotPasses[static_cast<std::size_t>(sector)],
        data_.slotPasses[static_cast<std::size_t>((sector + 1) % SilhouetteModel::kSlots)]);
}

void SilhouetteLinesModel::refresh(int sector) {
    // Held through the whole build, because count_ and used_ are scratch space shared by all
    // sectors.
    std::lock_guard lock(mutex_);
    const int wanted = wantedLevel(sector);
    const auto s = static_cast<std::size_t>(sector);
    // Only the number of passes is compared. If the tables are filled anew and reach the same
    // count, the old lines stay unless clear ran in between.
    if (wanted == builtLevel_[s]) {
        return;
    }
    builtLevel_[s] = wanted;
    auto lines = std::make_shared<Lines>();
    auto fill = std::make_shared<Line>();
    build(sector, *lines, *fill);
    // Publishes new objects instead of editing the old ones, which a drawing pass may still hold.
    lines_[s] = std::move(lines);
    fills_[s] = std::move(fill);
}

void SilhouetteLinesModel::build(int sector, Lines& lines, Line& fill) {
    // The tables hold still while this runs (the caller sees to it), so the
    // ridge points are read in place; only the counts are copied, clamped.
    for (int i = 0; i < kSpan; ++i) {
        const int c = columnOf(sector, i);
        // Clamped because the count bounds the indexes into used_ and the ridge tables, which have
        // kRidges entries per column.
        count_[static_cast<std::size_t>(i)] =
            std::clamp(data_.ridgeCount[static_cast<std::size_t>(c)], 0, kRidges);
    }
    std::fill(used_.begin(), used_.end(), uint8_t{0});
    // Lines are kept at their exact size: they live until the sector is
    // rebuilt, and growth slack would be a fifth of the tables' size.
    auto keep = [](Line&& line) {
        line.shrink_to_fit();
        return std::make_shared<const Line>(std::move(line));
    };
    Line horizon = buildHorizonLine(sector);
    // Must come before the horizon is moved into the list, which leaves the local line without its
    // points.
    fill = buildFill(horizon);
    lines.push_back(keep(std::move(horizon)));
    for (int i = 0; i < kSpan; ++i) {
        for (int j = 0; j < count_[static_cast<std::size_t>(i)]; ++j) {
            // Skips points that a line from an earlier column has already passed through, so each
            // ridge point belongs to exactly one line of this sector.
            if (!used_[static_cast<std::size_t>(i) * kRidges + static_cast<std::size_t>(j)]) {
                lines.push_back(keep(traceLine(sector, i, j)));
            }
        }
    }
    lines.shrink_to_fit();
}

SilhouetteLinesModel::Line SilhouetteLinesModel::buildHorizonLine(int sector) const {
    Line line;
    // Upper bound of two points per column; appendPair may leave fewer by dropping samples on a
    // straight run.
    line.reserve(2 * kSpan);
    for (int i = 0; i < kSpan; ++i) {
        const auto c = static_cast<std::size_t>(columnOf(sector, i));
        appendPair(line, static_cast<float>(c), data_.maxSlopeDistance[c],
                   data_.maxSlopeElevation[c], std::atan(data_.maxSlope[c]), 0);
    }
    computeNormals(line);
    return line;
}

// Takes the finished horizon line, so both share the same columns after straight runs were merged.
// The first point of each pair stays on the skyline and the second drops to kFillBottom; offsets
// are zeroed because the band is an area, not a stroke to widen.
SilhouetteLinesModel::Line SilhouetteLinesModel::buildFill(const Line& horizon) {
    Line fill = horizon;
    for (std::size_t p = 0; p + 1 < fill.size(); p += 2) {
        fill[p].offsetX = fill[p].offsetY = 0.0f;
        fill[p + 1].elevation = kFillBottom;
        fill[p + 1].offsetX = fill[p + 1].offsetY = 0.0f;
    }
    return fill;
}

// Follows a ridge greedily to the right. In each next column it takes the unused point with the
// closest angle among those within kMaxDistanceStep of the last point, and it ends at the first
// column without an acceptable one, so a line never skips a column.
SilhouetteLinesModel::Line SilhouetteLinesModel::traceLine(int sector, int column, int edge) {
    auto at = [](int i, int j) {
        return static_cast<std::size_t>(i) * kRidges + static_cast<std::size_t>(j);
    };
    auto ridge = [&](int i, int j) {
        return static_cast<std::size_t>(columnOf(sector, i)) * kRidges +
               static_cast<std::size_t>(j);
    };
    Line line;
    used_[at(column, edge)] = 1;
    float x = data_.ridgeAngle[ridge(column, edge)];
    float distance = data_.ridgeDistance[ridge(column, edge)];
    appendPair(line, static_cast<float>(columnOf(sector, column)), distance,
               data_.ridgeElevation[ridge(column, edge)], x, 1);
    bool stepped = false;
    float previous = 0.0f;
    for (int i = column + 1; i < kSpan; ++i) {
        int best = -1;
        float delta = std::numeric_limits<float>::max();
        for (int j = 0; j < count_[static_cast<std::size_t>(i)]; ++j) {
            if (used_[at(i, j)] ||
                std::abs(data_.ridgeDistance[ridge(i, j)] - distance) > kMaxDistanceStep) {
                continue;
            }
            const float d = std::abs(data_.ridgeAngle[ridge(i, j)] - x);
            if (d <= delta) {  // on a tie the later point
                delta = d;
                best = j;
            }
        }
        // The first step limits the angle change itself, later ones how much that change differs
        // from the previous one. After a step of 0.0005, one of 0.0011 is accepted, as they differ
        // by 0.0006, though it could not start a line.
        const bool accept = best >= 0 && (stepped ? std::abs(delta - previous) < kMaxAngleStep
                                                  : delta < kMaxAngleStep);
        if (!accept) {
            break;
        }
        used_[at(i, best)] = 1;
        x = data_.ridgeAngle[ridge(i, best)];
        distance = data_.ridgeDistance[ridge(i, best)];
        appendPair(line, static_cast<float>(columnOf(sector, i)), distance,
                   data_.ridgeElevation[ridge(i, best)], x, 1);
        previous = delta;
        stepped = true;
    }
    computeNormals(line);
    return line;
}

void SilhouetteLinesModel::appendPair(Line& line, float column, float distance, float elevation,
                                      float angle, std::size_t firstAnchor) {
    // The second point of a pair parks the sample's angle until the normals.
    const std::size_t samples = line.size() / 2;
    // The last two samples are compared with the new one: angles 0.0100, 0.0101 and 0.0102 rise
    // evenly, so the middle sample is dropped. With firstAnchor 1 a third sample must exist first,
    // which keeps the second sample of a traced line in place.
    if (samples >= firstAnchor + 2) {
        const float a0 = line[line.size() - 3].offsetX;
        const float a1 = line[line.size() - 1].offsetX;
        if (std::abs((a1 - a0) - (angle - a1)) <= kCollinear) {
            line.resize(line.size() - 2);
        }
    }
    line.push_back(SilhouettePoint{column, distance, elevation, 0.0f, 0.0f});
    line.push_back(SilhouettePoint{column, distance, elevation, angle, 0.0f});
}

// Call once, after the last appendPair: it overwrites the parked angles, and a second call would
// read offsets as angles.
void SilhouetteLinesModel::computeNormals(Line& line) {
    const std::size_t n = line.size() / 2;
    // One sample has no segment to give a direction, and n - 2 below would wrap around for an
    // unsigned n of 1.
    if (n < 2) {
        return;
    }
    // Copied up front because the loop overwrites the parked angles, while segment(k - 1) still
    // needs the one before.
    std::vector<float> angles(n);
    for (std::size_t k = 0; k < n; ++k) {
        angles[k] = line[2 * k + 1].offsetX;
    }
    // Segment k runs from sample k to sample k + 1.
    auto segment = [&](std::size_t k) {
        return std::pair(columnStep(line[2 * k].column, line[2 * k + 2].column),
                         angles[k + 1] - angles[k]);
    };
    for (std::size_t k = 0; k < n; ++k) {
        float theta = 0.0f;
        float turn = 0.0f;
        if (k == 0 || k == n - 1) {
            // Line ends are cut along the column, so the strips of
            // neighbouring sectors meet edge to edge.
            const auto [x, y] = segment(k == 0 ? 0 : n - 2);
            turn = std::atan2(y, x);
        } else {
            const auto [ux0, uy0] = segment(k - 1);
            const auto [vx0, vy0] = segment(k);
            // Unit vectors give both segments equal weight in the bisector, however many columns
            // each spans. A zero length yields a zero vector instead of a division by zero.
            const float lu = std::hypot(ux0, uy0);
            const float lv = std::hypot(vx0, vy0);
            const float ux = lu > 0.0f ? ux0 / lu : 0.0f, uy = lu > 0.0f ? uy0 / lu : 0.0f;
            const float vx = lv > 0.0f ? vx0 / lv : 0.0f, vy = lv > 0.0f ? vy0 / lv : 0.0f;
            // The bisector's normal on the same side as the ends' offset
            // (upward for a level line), so the strip never twists.
            theta = std::atan2(-(uy + vy), ux + vx);
            turn = std::atan2(vy, vx) - std::atan2(uy, ux);
        }
        const float m = mitreLength(turn);
        const float nx = m * std::sin(theta);
        const float ny = m * std::cos(theta);
        line[2 * k] = {line[2 * k].column, line[2 * k].distance, line[2 * k].elevation, nx, ny};
        line[2 * k + 1] = {line[2 * k + 1].column, line[2 * k + 1].distance,
                           line[2 * k + 1].elevation, -nx, -ny};
    }
}
