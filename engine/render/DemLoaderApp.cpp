/*
 * Keeps the terrain grids and their shadows up to date on one worker thread. Public calls store a
 * request under the thread's mutex, raise an atomic flag and wake the worker, whose pass first
 * loads elevation and then computes shadows. A load that was not aborted leaves a shadow request
 * behind, so both can follow in a single pass. Long steps watch the flags to stop early, and
 * listeners learn of progress through events fired on the worker thread.
 */
#include "render/DemLoaderApp.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "core/ProcessInfo.h"
#include "core/Stopwatch.h"
#include "core/WorldMeters.h"
#include "data/LoadingStrategyAppLegacyTiles.h"
#include "data/LoadingStrategyAppMercatorTiles.h"
#include "data/RectDataSet.h"
#include "data/SqliteTilesReader.h"
#include "render/ShadowCalc.h"

namespace {
constexpr double kSunThreshold = 0.008726646192371845;  // half a degree
constexpr double kDegrees = 57.29577951308232;
}  // namespace

/// The loader's worker thread; its mutex guards the requested location, the
/// sun, the strategy pointer and the shadow calculator pointer.
class DemLoaderApp::Thread final : public Worker {
public:
    explicit Thread(DemLoaderApp& owner) : Worker("demloader stopped"), owner_(owner) {}
    ~Thread() override { stop(); }
    using Worker::mutex;

protected:
    // A new sun counts as a request only while no finished result is waiting. Once shadowsDone_ is
    // set, the thread sleeps on a pending shadowsRequested_ until invalidateShadows clears it.
    bool hasRequest() const override {
        return owner_.dataRequested_ || (owner_.shadowsRequested_ && !owner_.shadowsDone_);
    }
    // Clears the mark left by abortLocked. While it stands, interrupted() holds and tileLoaded
    // drops its tiles, so no pass could complete.
    void woken() override { owner_.abort_ = false; }
    void work() override { owner_.pass(); }
    void cancel() override { owner_.abortLocked(); }

private:
    DemLoaderApp& owner_;
};

DemLoaderApp::DemLoaderApp(Sources sources)
    : sources_(std::move(sources)), thread_(std::make_unique<Thread>(*this)) {
    // Started in the body, when the other members exist: the worker calls back into this object.
    thread_->start();
}

DemLoaderApp::~DemLoaderApp() {
    // The worker must have stopped before the strategy, the calculator and the reader go, since a
    // running pass uses them.
    thread_->stop();
    thread_.reset();
    strategy_.reset();
    shadowCalc_.reset();
    demReader_.reset();
}

bool DemLoaderApp::isRunning() const noexcept {
    return thread_->isRunning();
}

bool DemLoaderApp::waitUntilIdle(std::chrono::milliseconds limit) {
    return thread_->waitUntilIdle(limit);
}

// The caller holds the mutex, because both pointers are replaced under it on the worker thread.
// Raising abort_ makes a running pass leave at its next check.
void DemLoaderApp::abortLocked() {
    if (strategy_) {
        strategy_->cancel();
    }
    if (shadowCalc_) {
        shadowCalc_->cancelTasks();
    }
    dataRequested_ = false;
    shadowsRequested_ = false;
    shadowsDone_ = false;
    shadowsRunning_ = false;
    abort_ = true;
}

void DemLoaderApp::cancel() {
    {
        std::lock_guard lock(thread_->mutex());
        abortLocked();
    }
    thread_->wake();
}

void DemLoaderApp::loadData(const LatLng& location) {
    spdlog::debug("demloader: trigger data {}", location.toString(1));
    {
        // One location is kept: a second call before the worker reads it replaces the first. The
        // raised flag also ends a running shadow pass before its next grid.
        std::lock_guard lock(thread_->mutex());
        requestedLocation_ = location;
        dataRequested_ = true;
    }
    thread_->wake();
}

void DemLoaderApp::updateShadows(const AziAltJd& sun) {
    {
        std::lock_guard lock(thread_->mutex());
        sun_ = sun;
        shadowsRequested_ = true;
    }
    thread_->wake();
}

void DemLoaderApp::invalidateShadows() {
    shadowsDone_ = false;
    thread_->wake();
}

bool DemLoaderApp::interrupted() const noexcept {
    return abort_ || dataRequested_ || thread_->isStopping();
}

void DemLoaderApp::tileLoaded(int zoom, float seconds) {
    // A tile that arrives after an abort is neither marked nor announced.
    if (abort_ || thread_->isStopping()) {
        return;
    }
    totalSeconds_ += seconds;
    spdlog::debug("demloader: tile: d{} loaded in {:.2f}s/{:.2f}s", zoom, seconds, totalSeconds_);
    sources_.data->markLoaded(zoom);
    demChanged_.fire(zoom);
}

void DemLoaderApp::pass() {
    if (dataRequested_) {
        dataPass();
    }
    if (shadowsRequested_ && !shadowsDone_ && !thread_->isStopping()) {
        shadowPass();
    }
}

void DemLoaderApp::dataPass() {
    // Cleared before the location is read. A request arriving in between raises the flag again and
    // costs one more load, but is never lost.
    dataRequested_ = false;
    LatLng location;
    {
        std::lock_guard lock(thread_->mutex());
        location = requestedLocation_;
    }
    RectDataSet& data = *sources_.data;
    data.setLocation(location);
    data.reset();
    // -1 is no zoom level: it reports the emptied grids, while tileLoaded reports the zoom that
    // was filled.
    demChanged_.fire(-1);
    spdlog::debug("demloader: load data {}", location.toString(1));
    totalSeconds_ = 0.0f;

    // An unknown data format fails this load only: the thread goes on serving
    // later requests instead of ending without a word.
    const int format = sources_.dataFormat ? sources_.dataFormat() : 1;
    std::shared_ptr<LoadingStrategy> strategy;
    {
        std::lock_guard lock(thread_->mutex());
        strategy = strategy_;
    }
    // A strategy of the wanted type is kept from load to load; a change of format replaces it.
    // When the container cannot be opened, the strategy is still made, with an empty reader.
    if (format == 1 && (!strategy || strategy->type() != 1)) {
        std::shared_ptr<LocalTilesXDemTileReader> reader;
        try {
            reader = createSqliteTilesXDemTileReader(TileInfo::Dem);
        } catch (const std::exception& e) {
            spdlog::error("demloader: cannot open the elevation container: {}", e.what());
        }
        demReader_ = reader;
        strategy = std::make_shared<LoadingStrategyAppMercatorTiles>(
            this, sources_.mercatorTileManager, demReader_);
    } else if (format == 0 && (!strategy || strategy->type() != 0)) {
        strategy = sources_.legacyStrategy ? sources_.legacyStrategy(this)
                                           : std::make_shared<LoadingStrategyAppLegacyTiles>(
                                                 this, sources_.legacyTileManager);
        if (!strategy) {
            spdlog::error("loading strategy not supported");
            return;
        }
    } else if (format != 0 && format != 1) {
        spdlog::error("loading strategy not supported");
        return;
    }
    {
        // Published before loading starts, so that abortLocked can reach the strategy and cancel
        // it.
        std::lock_guard lock(thread_->mutex());
        strategy_ = strategy;
    }

    const WorldMeters position = latLngToMeters(location);
    bool loaded = false;
    try {
        loaded = strategy->load(data, position, false);
    } catch (...) {
        // The exception goes to the listeners and loaded stays false, so the load ends as a failed
        // one and the thread lives on.
        errors_.fire(std::current_exception());
    }
    if (abort_ || thread_->isStopping()) {
        return;
    }
    if (loaded) {
        spdlog::info("demloader: {}: dem loading finished in {:.2f}s", location.toString(1),
                     totalSeconds_);
    } else {
        spdlog::warn("demloader: {}: dem loading failed after {:.2f}s", location.toString(1),
                     totalSeconds_);
    }
    // Whatever was filled gets shadows, also after a failure.
    shadowsRequested_ = true;
}

void DemLoaderApp::shadowPass() {
    // Cleared before the sun is read, so a sun set during this pass remains a request of its own.
    shadowsRequested_ = false;
    {
        std::lock_guard lock(thread_->mutex());
        if (!shadowCalc_) {
            shadowCalc_ = std::make_shared<ShadowCalc>(std::clamp(processorCount(), 1, 4));
        }
    }
    Stopwatch watch(true);
    double azimuth = 0.0;
    double altitude = 0.0;
    {
        std::lock_guard lock(thread_->mutex());
        azimuth = sun_.azimuth;
        altitude = sun_.altitude;
    }
    RectDataSet& data = *sources_.data;
    int computed = 0;
    // The last grid is the coarsest. With three grids the order is 2, 1, 0, and grid 1 receives
    // shadow grid 2 as its coarser result.
    for (int index = static_cast<int>(data.shadows.size()) - 1; index >= 0; --index) {
        if (interrupted()) {
            break;
        }
        const auto& dem = data.dems[static_cast<std::size_t>(index)];
        const auto& shadow = data.shadows[static_cast<std::size_t>(index)];
        std::shared_ptr<RectShadowData> coarser;
        if (index == static_cast<int>(data.shadows.size()) - 1) {
            shadowsRunning_ = true;
            shadowCalc_->cancelTasks();
        } else {
            coarser = data.shadows[static_cast<std::size_t>(index) + 1];
        }
        // The comparison is with the sun this grid was last computed for, so small moves add up:
        // two steps of 0.3 degrees pass the threshold on the second one.
        if (std::abs(azimuth - shadow->sunAzimuth) > kSunThreshold ||
            std::abs(altitude - shadow->sunAltitude) > kSunThreshold || shadow->changed) {
            shadow->sunAzimuth = azimuth;
            shadow->sunAltitude = altitude;
            shadow->changed = false;
            // Readers of the shadow cells wait (or skip) until the pass is done.
            const GridWriteGuard writing = shadow->writeGuard();
            shadowCalc_->calculate(*dem, shadow, coarser, azimuth, altitude);
            ++computed;
            // Waiting here keeps the write guard until the tasks are done, and the next finer grid
            // reads a finished result.
            shadowCalc_->waitUntilIdle();
        } else {
            shadowCalc_->waitUntilIdle();
        }
    }
    shadowsRunning_ = false;
    // Nothing is announced when the pass was cut short or no grid needed work.
    if (interrupted() || computed == 0) {
        return;
    }
    const auto& first = data.shadows.front();
    spdlog::debug("shadowcalc: done in {}, azi:{:.1f} alt:{:.1f}, {}", data.location.toString(1),
                  first->sunAzimuth * kDegrees, first->sunAltitude * kDegrees, watch.elapsedText());
    // Set before the event, so a listener that calls invalidateShadows at once is not overruled
    // afterwards.
    shadowsDone_ = true;
    shadowsChanged_.fire(AziAlt(azimuth, altitude));
}
