/*
 * Turns the POI lists and the frame's projection into positioned labels and decides which POI is
 * selected. setProjection has to come first, since the layout, the binoculars and findVisiblePOI
 * all project through it. update activates a selected peak and then lays out both label sets,
 * while select and clearSelection swap the entry, tell the listeners and leave the new layout to
 * the next update. Aiming the binoculars takes three steps: setTargetDirection stores a request,
 * resolveBinocularTarget looks the point up once, and updateBinoculars selects a near POI, that
 * point or nothing.
 */
#include "ui/labels/UiPOIManager.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "poi/POI.h"
#include "poi/POIManager.h"
#include "poi/POIMark.h"
#include "render/PositionCalc.h"

namespace {

// Stands for "no position": both layouts receive it when no selected peak was projected, and the
// binocular search starts from it so that the first candidate wins.
constexpr float kLargest = std::numeric_limits<float>::max();
/// The terrain data radius, in whole metres.
constexpr int32_t kTerrainRadius = 312474;
constexpr int32_t kAzimuthMask = 0x3FFF;
constexpr float kMagnification = 1.5f;

}  // namespace

bool isPeakType(uint32_t type) noexcept { return type == 1 || type == 2 || type == 255; }

std::shared_ptr<POI> UiPOIManager::selectedPOI() const {
    return selected_ ? selected_->poi : nullptr;
}

void UiPOIManager::setProjection(std::shared_ptr<const PositionCalc> projection) {
    projection_ = projection;
    peakLabels_.setProjection(projection);
    poiLabels_.setProjection(std::move(projection));
}

void UiPOIManager::update(POIManager& pois, float width, float height, Vec3f cameraPosition,
                          float distanceLimit, float forcedBandHeight) {
    cameraPosition_ = cameraPosition;
    LabelMetrics metrics = LabelMetrics::current();
    metrics.width = width;
    metrics.height = height;
    peakLabels_.metrics = metrics;
    peakLabels_.computeBandLimits(metrics);
    // A replaced POI set: the cached entries belong to POIs that are gone.
    if (pois.takeReset()) {
        peakLabels_.resetBandToMinimum();
        peakLabels_.clearEntryCache();
        poiLabels_.clearEntryCache();
    }
    if (forcedBandHeight > 0.0f)
        peakLabels_.setBandNow(forcedBandHeight);
    else
        peakLabels_.updateBand(metrics);
    peakLabels_.clearActive();
    poiLabels_.clearActive();

    float selectedX = kLargest, selectedY = kLargest;
    // The selected peak is laid out first, whatever the lists hold, so it is
    // labelled even without room in its azimuth interval.
    if (selected_ && isPeakType(selected_->poi->type())) {
        if (peakLabels_.project(*selected_)) {
            selectedX = selected_->x;
            selectedY = selected_->y;
        }
        if (peakLabels_.admit(*selected_, width, height, distanceLimit))
            peakLabels_.activate(selected_);
    }

    // takeDisplayChanged is asked first and the request is cleared as well, so one rebuild of the
    // lists answers both.
    if (pois.takeDisplayChanged() || relayoutRequested_) {
        peakLabels_.markDirty();
        poiLabels_.markDirty();
        relayoutRequested_ = false;
        std::vector<std::shared_ptr<POI>> peaks, others;
        {
            // Just the copies are made under the lock; setList and layout work on them after its
            // release.
            std::lock_guard lock(pois.labelsMutex());
            peaks = pois.peakLabels();
            others = pois.poiLabels();
        }
        peakLabels_.setList(peaks);
        poiLabels_.setList(others);
    }
    peakLabels_.layout(width, height, selectedX, selectedY, distanceLimit);
    poiLabels_.layout(width, height, selectedX, selectedY, distanceLimit);
    for (auto& listener : layoutListeners)
        listener(true);
}

void UiPOIManager::reproject() {
    if (selected_)
        peakLabels_.project(*selected_);
    peakLabels_.reprojectList();
    poiLabels_.reprojectList();
}

void UiPOIManager::animate(double seconds) {
    peakLabels_.animate(seconds);
    poiLabels_.animate(seconds);
}

void UiPOIManager::notifySelection() {
    const auto poi = selectedPOI();
    for (auto& listener : selectionListeners)
        listener(poi);
}

void UiPOIManager::select(const std::shared_ptr<POI>& poi, bool fromPeakCache) {
    // Selecting the same POI again does nothing, so updateBinoculars can repeat its choice without
    // waking the listeners.
    if (!poi || (selected_ && selected_->poi == poi))
        return;
    selected_ = fromPeakCache ? peakLabels_.getOrCreateEntry(poi)
                              : std::make_shared<UiPeakLabel>(poi, true);
    notifySelection();
    relayoutRequested_ = true;
}

void UiPOIManager::clearSelection() {
    if (!selected_)
        return;
    selected_.reset();
    notifySelection();
    relayoutRequested_ = true;
}

void UiPOIManager::setTargetDirection(Vec2f direction) {
    targetDirection_ = direction;
    targetRequested_ = true;
}

void UiPOIManager::resolveBinocularTarget(POIManager& pois) {
    if (!targetRequested_)
        return;
    binocularTarget_ = pois.binocularsCenter(targetDirection_.x, targetDirection_.y);
    targetRequested_ = false;
}

void UiPOIManager::considerBinocularCandidate(const std::shared_ptr<POI>& poi, float width,
                                              float height, int32_t eyeOffset, Vec2f c,
                                              float distanceLimit, float lensRadius, float& best,
                                              std::shared_ptr<POI>& bestPOI) {
    if (poi->visibleLevel() > eyeOffset)
        return;
    if (poi->distance() > kTerrainRadius)
        return;
    // An id with its top bit set reads as negative; such a POI is passed over while it has an
    // inactive mark.
    if (const auto mark = poi->mark(); mark && !mark->isActive() && static_cast<int32_t>(poi->id()) < 0)
        return;
    if (!(static_cast<float>(poi->distance()) < distanceLimit))
        return;
    float x, y, depth;
    if (!peakLabels_.projectPOI(*poi, x, y, depth))
        return;
    const Vec2f d(x - c.x, y - c.y);
    const Vec2f magnified(c.x + kMagnification * d.x, c.y + kMagnification * d.y);
    // Device coordinates span 2 across the screen, so s is twice the distance in pixels: at width
    // 1000 an offset of 0.1 is 50 pixels and gives 100.
    const float s = std::sqrt((d.x * width) * (d.x * width) + (d.y * height) * (d.y * height));
    if (s < best) {
        best = s;
        bestPOI = poi;
        binocularBest_ = Vec3f(magnified.x, magnified.y, depth);
    }
    // The right side is doubled like s, so this keeps POIs whose magnified position still falls
    // inside the lens: with a radius of 90 they lie under 60 pixels from the centre, and 60
    // magnifies to 90.
    if (s < 2.0f * lensRadius / kMagnification)
        binocularCandidates_.push_back({poi, magnified.x, magnified.y, depth});
}

void UiPOIManager::updateBinoculars(POIManager& pois, int32_t sectorStart, int32_t sectorWidth,
                                    float width, float height, int32_t eyeOffset, float lensX,
                                    float lensY, float distanceLimit, float lensRadius) {
    const Vec2f c(2.0f * lensX / width - 1.0f, 1.0f - 2.0f * lensY / height);
    binocularCandidates_.clear();
    float best = kLargest;
    std::shared_ptr<POI> bestPOI;
    {
        std::lock_guard lock(pois.poiIndexMutex());
        const POIIndex& index = pois.poiIndex();
        const int32_t s = sectorStart & kAzimuthMask;
        // The sector may cross north, where azimuths wrap from 16383 to 0: start 16000 and width
        // 1000 give e = 615, less than s, so 16000 to 16383 and 0 to 615 are walked separately.
        const int32_t e = (s + sectorWidth - 1) & kAzimuthMask;
        auto visit = [&](int32_t from, int32_t to) {
            for (auto it = index.lower_bound(from); it != index.end() && it->first <= to; ++it)
                considerBinocularCandidate(it->second, width, height, eyeOffset, c, distanceLimit,
                                           lensRadius, best, bestPOI);
        };
        if (e >= s) {
            visit(s, e);
        } else {
            visit(s, kAzimuthMask);
            visit(0, e);
        }
    }
    // best is a doubled distance, so a POI is picked within a tenth of the lens radius: under 9
    // pixels for a radius of 90.
    if (best < 0.2f * lensRadius && bestPOI) {
        select(bestPOI, true);
    } else if (binocularTarget_) {
        const auto& target = *binocularTarget_;
        // The POI made for the terrain point is kept while the point stays put, because select
        // compares pointers and a new object would notify the listeners again.
        if (!binocularTargetPOI_ || !(binocularTargetPOI_->worldPosition() == target.worldPosition)) {
            const auto elevation = static_cast<int16_t>(std::lround(target.elevation));
            binocularTargetPOI_ = std::make_shared<POI>(
                static_cast<uint32_t>(-1), target.worldPosition, target.position, std::string(),
                std::string(), elevation, elevation, 0, 0);
            binocularTargetPOI_->setVisibilityResult(0, elevation, target.position, 2);
        }
        select(binocularTargetPOI_, false);
    } else {
        clearSelection();
    }
    for (auto& listener : binocularListeners)
        listener(true);
}

UiPOIManager::Candidate UiPOIManager::findVisiblePOI(POIManager& pois, uint32_t id) const {
    Candidate found;
    {
        // The index is ordered by azimuth, so finding an id takes a walk; the shared pointer keeps
        // the POI alive after the lock is released.
        std::lock_guard lock(pois.poiIndexMutex());
        for (const auto& [azimuth, poi] : pois.poiIndex())
            if (poi->id() == id) {
                found.poi = poi;
                break;
            }
    }
    // A POI behind the camera keeps the position 0, 0: callers use the
    // position only for POIs in view.
    if (found.poi && !peakLabels_.projectPOI(*found.poi, found.x, found.y, found.depth))
        found.x = found.y = found.depth = 0.0f;
    return found;
}
