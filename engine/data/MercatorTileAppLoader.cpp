#include "data/MercatorTileAppLoader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/Exceptions.h"
#include "core/Geodesy.h"
#include "core/LocalPlaneTables.h"
#include "core/WorldMeters.h"
#include "core/ZstandardD.h"
#include "data/ElevationVoid.h"
#include "data/RectDemData.h"
#include "data/SqliteTilesReader.h"

namespace {

constexpr int kBufferSide = LocalTilesXDemTileReader::kGridSide;  // 514
constexpr std::size_t kBufferCount = static_cast<std::size_t>(kBufferSide) * kBufferSide;

struct Source {
    float row = 0.0f;
    float column = 0.0f;
};

struct GridPoint {
    int row = 0;
    int column = 0;
};

/// Grid columns between two points of a span whose tile position is
/// computed exactly; the points between are interpolated. Along a row of the
/// local plane the tile position is not linear (the curvature drop grows with
/// the square of the eastward distance): over 16 cells the interpolation
/// stays below 0.003 posts even on the zoom-8 grid (at 32 it reached 0.01
/// posts there, two metres on the steepest slopes).
constexpr int kKnotSpacing = 16;

/// The grid's stored sample at tile buffer position (r0 + fr, c0 + fc):
/// bilinear over the four tile samples around it, void when one of them is.
int16_t resampled(const int16_t* buffer, int r0, int c0, float fr, float fc) noexcept {
    const int16_t* p = buffer + static_cast<std::size_t>(r0) * kBufferSide + c0;
    const int16_t q00 = p[0], q01 = p[1], q10 = p[kBufferSide], q11 = p[kBufferSide + 1];
    if (q00 == kVoidTileElevation || q01 == kVoidTileElevation || q10 == kVoidTileElevation ||
        q11 == kVoidTileElevation)
        return kVoidGridSample;
    const float a = q00 + fc * static_cast<float>(q01 - q00);
    const float b = q10 + fc * static_cast<float>(q11 - q10);
    const float v = a + fr * (b - a);
    // Rounded to whole metres (truncating would lower every sample above
    // sea level by half a metre: a third of a degree on a ridge 100 m
    // away), kept clear of the void marker.
    return static_cast<int16_t>(std::clamp(static_cast<int>(std::lround(v)), -4095, 32767 - 4096) +
                                RectDemData::kOffset);
}

}  // namespace

/// Scan-conversion scratch: the covered columns of each grid row of a
/// tile's footprint.
struct GridSpans {
    // Nested, not among the helpers above: the header declares GridSpans,
    // so its members use no type of this file's anonymous namespace.
    struct Span {
        int32_t minColumn = std::numeric_limits<int32_t>::max();
        int32_t maxColumn = std::numeric_limits<int32_t>::min();
    };

    int32_t firstRow = 0;
    int32_t lastRow = -1;
    std::vector<Span> spans;

    void visit(int row, int column) {
        if (row < firstRow || row > lastRow) {
            return;
        }
        Span& span = spans[static_cast<std::size_t>(row - firstRow)];
        span.minColumn = std::min(span.minColumn, column);
        span.maxColumn = std::max(span.maxColumn, column);
    }

    /// Bresenham walk of one footprint edge. Edges running against their
    /// major direction record only their first point; the opposite edge
    /// covers them.
    void walk(GridPoint from, GridPoint to) {
        const int dRow = to.row - from.row;
        const int dColumn = to.column - from.column;
        const bool rowMajor = std::abs(dRow) > std::abs(dColumn);
        const int major = rowMajor ? std::abs(dRow) : std::abs(dColumn);
        const int minor = rowMajor ? std::abs(dColumn) : std::abs(dRow);
        visit(from.row, from.column);
        if ((rowMajor && dRow <= 0) || (!rowMajor && dColumn <= 0)) {
            return;
        }
        const int minorStep = rowMajor ? (dColumn < 0 ? -1 : 1) : (dRow < 0 ? -1 : 1);
        int error = 2 * minor - major;
        int row = from.row;
        int column = from.column;
        for (int k = 1; k <= major; ++k) {
            const bool move = rowMajor ? error > 0 : error >= 0;
            if (rowMajor) {
                ++row;
                if (move) {
                    column += minorStep;
                }
            } else {
                ++column;
                if (move) {
                    row += minorStep;
                }
            }
            error += move ? 2 * (minor - major) : 2 * minor;
            visit(row, column);
        }
    }
};

/// One pool thread's reusable state: its decompressor, container
/// connection, span scratch and tile buffer.
class TileLoadWorker {
public:
    explicit TileLoadWorker(int workerIndex) : index(workerIndex), buffer(kBufferCount, 0) {}

    int index;
    ZstandardD decompressor;
    std::shared_ptr<LocalTilesXDemTileReader> reader;
    bool readerTried = false;
    GridSpans spans;
    std::vector<int16_t> buffer;
};

MercatorTileAppLoader::MercatorTileAppLoader(int threadCount) {
    const int count = std::max(threadCount, 1);
    for (int i = 0; i < count; ++i) {
        workers_.push_back(std::make_unique<TileLoadWorker>(i));
    }
    try {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, i] { run(*workers_[static_cast<std::size_t>(i)]); });
        }
    } catch (const std::system_error&) {
        queue_.stop();
        for (auto& thread : threads_) {
            thread.join();
        }
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    }
    spdlog::debug("tileloader: init with {} threads", count);
}

MercatorTileAppLoader::~MercatorTileAppLoader() {
    queue_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
    spdlog::debug("tileloader stopped");
}

void MercatorTileAppLoader::addTask(std::shared_ptr<LoadTask> task) {
    queue_.push(std::move(task));
}

void MercatorTileAppLoader::waitUntilIdle() {
    queue_.waitUntilIdle();
}

void MercatorTileAppLoader::clearTasks() {
    queue_.clear();
}

void MercatorTileAppLoader::run(TileLoadWorker& worker) {
    while (std::shared_ptr<LoadTask> task = queue_.take()) {
        if (!worker.readerTried) {
            worker.readerTried = true;
            try {
                worker.reader = createSqliteTilesXDemTileReader(TileInfo::Dem);
            } catch (const std::exception& e) {
                spdlog::error("tileloader: cannot open the elevation container: {}", e.what());
            }
        }
        bool read = false;
        if (task->found && worker.reader) {
            try {
                read = worker.reader->read(task->tile, worker.decompressor, worker.buffer.data(),
                                           worker.buffer.size());
            } catch (const std::exception& e) {
                // IOException from a broken blob, or anything else the decoder
                // throws: the tile is dropped, never the worker.
                spdlog::error("reading dem file failed '{}'. {}", task->tile.toString(","),
                              e.what());
            }
        }
        if (!read) {
            // No tile here: the place lies outside the elevation data.
            std::fill(worker.buffer.begin(), worker.buffer.end(), kVoidTileElevation);
        }
        copyTileToGrid(*task, worker.buffer.data(), worker.spans);
        queue_.finished(task);
    }
}

void MercatorTileAppLoader::copyTileToGrid(const LoadTask& task, const int16_t* buffer) {
    GridSpans spans;
    copyTileToGrid(task, buffer, spans);
}

void MercatorTileAppLoader::copyTileToGrid(const LoadTask& task, const int16_t* buffer,
                                           GridSpans& spans) {
    const RectDemData& grid = *task.grid;
    const LatLng& observer = *task.observer;
    const LatLngBounds b = task.tile.bounds();
    const double dLng = (b.east - b.west) / 512.0;
    const double dLat = (b.north - b.south) / 512.0;
    const double west = b.west + 0.5 * dLng;
    const double east = b.east + 0.5 * dLng;
    const double south = b.south + 1.5 * dLat;
    const double north = b.north + 1.5 * dLat;
    const float latitude = static_cast<float>(observer.latitude);
    const double scale = kEarthCircumference / 360.0;

    // Corners NW, NE, SW, SE, snapped inward to whole cells: the quad of
    // grid points the tile covers.
    const double cornerLat[4] = {north, north, south, south};
    const double cornerLng[4] = {west, east, west, east};
    const bool ceilRow[4] = {true, true, false, false};
    const bool ceilColumn[4] = {true, false, true, false};
    GridPoint point[4];
    for (int i = 0; i < 4; ++i) {
        const WorldMeters offset((cornerLat[i] - observer.latitude) * -scale,
                                 (cornerLng[i] - observer.longitude) * scale);
        const PointF local = projectedToLocalExact(offset, latitude);
        const float row = local.first / grid.cellSize;
        const float column = local.second / grid.cellSize;
        point[i] = {
            static_cast<int>(ceilRow[i] ? std::ceil(row) : std::floor(row)) + RectDemData::kHalf,
            static_cast<int>(ceilColumn[i] ? std::ceil(column) : std::floor(column)) +
                RectDemData::kHalf};
    }

    spans.firstRow = std::min(point[0].row, point[1].row);
    spans.lastRow = std::max(point[2].row, point[3].row);
    spans.spans.assign(static_cast<std::size_t>(std::max(spans.lastRow - spans.firstRow + 1, 0)),
                       GridSpans::Span{});
    spans.walk(point[0], point[2]);  // west
    spans.walk(point[1], point[3]);  // east
    spans.walk(point[0], point[1]);  // north
    spans.walk(point[2], point[3]);  // south

    // Tile buffer position of a grid point: the projected offset of its
    // local position (the inverse of how the corners above were placed).
    auto sourceOf = [&](int row, int column) {
        const WorldMeters p = localToProjectedExact(
            PointF(static_cast<float>(row - RectDemData::kHalf) * grid.cellSize,
                   static_cast<float>(column - RectDemData::kHalf) * grid.cellSize),
            latitude);
        const double lat = observer.latitude - p.y / scale;
        const double lng = observer.longitude + p.x / scale;
        return Source{static_cast<float>(1.0 + (north - lat) / dLat),
                      static_cast<float>(1.0 + (lng - west) / dLng)};
    };

    constexpr float kLast = 512.9998779f;
    int16_t* samples = task.grid->samples.data();
    for (std::size_t i = 0; i < spans.spans.size(); ++i) {
        const GridSpans::Span& span = spans.spans[i];
        const int row = spans.firstRow + static_cast<int>(i);
        if (span.maxColumn < span.minColumn || row < 0 || row >= RectDemData::kSide) {
            continue;
        }
        // Only the part of the span inside the grid is written.
        const int first = std::max(span.minColumn, 0);
        const int last = std::min(span.maxColumn, RectDemData::kSide - 1);
        Source from = sourceOf(row, first);
        for (int knot = first; knot <= last; knot += kKnotSpacing) {
            const int next = std::min(knot + kKnotSpacing, last);
            const Source to = next > knot ? sourceOf(row, next) : from;
            const int steps = std::max(next - knot, 1);
            const int end = next == last ? last : next - 1;
            for (int column = knot; column <= end; ++column) {
                const float t = static_cast<float>(column - knot) / static_cast<float>(steps);
                Source s{from.row + (to.row - from.row) * t,
                         from.column + (to.column - from.column) * t};
                // The upper clamp keeps the right neighbour inside the
                // buffer; the lower one guards a covered point just outside
                // the footprint.
                s.row = s.row >= 513.0f ? kLast : std::max(s.row, 0.0f);
                s.column = s.column >= 513.0f ? kLast : std::max(s.column, 0.0f);
                const int r0 = static_cast<int>(std::floor(s.row));
                const int c0 = static_cast<int>(std::floor(s.column));
                const float fr = s.row - static_cast<float>(r0);
                const float fc = s.column - static_cast<float>(c0);
                const int16_t stored = resampled(buffer, r0, c0, fr, fc);
                // Neighbouring footprints share their edge points and may
                // write them from two workers at once: whole relaxed stores,
                // either value may remain.
                std::atomic_ref<int16_t>(
                    samples[static_cast<std::size_t>(row) * RectDemData::kSide + column])
                    .store(stored, std::memory_order_relaxed);
            }
            from = to;
        }
    }
}
