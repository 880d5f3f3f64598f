/*
 * Turns a list of candidate POIs into the entries on screen. `setList` fetches one cached entry
 * per POI, `layout` projects and filters them into the active map, and `animate` advances the
 * fades there. The `active` flag links the steps: `layout` sets it but does not reset it, so
 * `clearActive` has to run before each pass, or entries that no longer qualify stay marked and do
 * not fade out. An entry leaves the map once it is inactive, at alpha 0 and without a running
 * fade.
 */
#include "ui/labels/UiVisiblePOIs.h"

#include <algorithm>
#include <cmath>

#include "core/DeviceInfo.h"
#include "core/SmallMath.h"
#include "poi/POI.h"
#include "render/PositionCalc.h"

void UiVisiblePOIs::animate(double seconds) {
    for (auto& [poi, entry] : activeMap_)
        entry->animate(seconds);
}

bool UiVisiblePOIs::admit(const UiPOI& entry, float, float, float distanceLimit) const {
    return static_cast<float>(entry.poi->distance()) <= distanceLimit;
}

std::shared_ptr<UiPOI> UiVisiblePOIs::createEntry(const std::shared_ptr<POI>& poi) {
    return std::make_shared<UiPOIAmenity>(poi, true);
}

void UiVisiblePOIs::setList(const std::vector<std::shared_ptr<POI>>& pois) {
    currentList_.clear();
    currentList_.reserve(pois.size());
    for (const auto& poi : pois)
        if (poi)
            currentList_.push_back(getOrCreateEntry(poi));
}

std::shared_ptr<UiPOI> UiVisiblePOIs::getOrCreateEntry(const std::shared_ptr<POI>& poi) {
    if (entryCache_.contains(poi))
        return entryCache_.get(poi);
    auto entry = createEntry(poi);
    entryCache_.put(poi, entry);
    return entry;
}

void UiVisiblePOIs::clearActive() {
    for (auto& [poi, entry] : activeMap_)
        entry->active = false;
}

bool UiVisiblePOIs::projectPOI(const POI& poi, float& x, float& y, float& depth) const {
    if (!projection_)
        return false;
    const float e = static_cast<float>(poi.visibleElevation());
    const int32_t d = poi.distance();
    const auto& drops = curvatureDropTable();
    // One drop per 256 units of distance: 10000 picks index 39. The clamp keeps distances past the
    // table on its last value.
    const std::size_t i = static_cast<std::size_t>(
        std::clamp<int32_t>(d / 256, 0, static_cast<int32_t>(drops.size()) - 1));
    const float drop = static_cast<float>(drops[i]);
    const PointF p = poi.visiblePosition();
    Vec3f out;
    if (!projection_->project(Vec4f(p.second, e - drop, p.first, 1.0f), out))
        return false;
    x = out.x;
    y = out.y;
    depth = DeviceInfo::instance().supportsVertexTexture ? std::min(out.z, 1.0f) : 0.5f;
    return true;
}

bool UiVisiblePOIs::project(UiPOI& entry) const {
    float x, y, depth;
    if (!entry.poi || !projectPOI(*entry.poi, x, y, depth))
        return false;
    // Written only on success, so a failed projection leaves the entry's last position in place.
    entry.x = x;
    entry.y = y;
    entry.depth = depth;
    return true;
}

void UiVisiblePOIs::activate(const std::shared_ptr<UiPOI>& entry) {
    auto found = activeMap_.find(entry->poi);
    if (found != activeMap_.end()) {
        // An entry still visible or in mid-fade is only marked; a new fade starts once it has
        // reached alpha 0 and stands still.
        if (entry->alpha > 0.0f || entry->fading()) {
            entry->active = true;
            return;
        }
    } else {
        activeMap_.emplace(entry->poi, entry);
    }
    if (entry->x < -1.0f || entry->x > 1.0f)
        entry->animateAlpha(false, 1.0f, 0.0f, 0.0f);
    else
        entry->fadeIn();
    entry->active = true;
}

void UiVisiblePOIs::layout(float width, float height, float selectedX, float,
                           float distanceLimit) {
    // Device x spans 2 over the width, so 96 / width is 48 px: 0.1 at 960 px wide.
    const float suppression = 96.0f / width;
    for (const auto& entry : currentList_) {
        if (!project(*entry) || !admit(*entry, width, height, distanceLimit))
            continue;
        if (std::abs(entry->x - selectedX) > suppression)
            activate(entry);
    }
    for (auto it = activeMap_.begin(); it != activeMap_.end();) {
        UiPOI& entry = *it->second;
        if (!entry.active) {
            if (entry.alpha > 0.0f || entry.fading()) {
                entry.fadeOut();
            } else {
                // The post-increment moves the iterator on before its element is erased.
                activeMap_.erase(it++);
                dirty_ = true;
                continue;
            }
        }
        ++it;
    }
    // Entries on their way out may have left the current list, so they are projected here to keep
    // following the view.
    for (auto& [poi, entry] : activeMap_)
        if (!entry->active)
            project(*entry);
}

void UiVisiblePOIs::reprojectList() {
    for (const auto& entry : currentList_)
        project(*entry);
}
