/*
 * Answers the photo screen's label questions from the widget tree's POI manager. Selection and the
 * hidden-label switch go both to that manager and to the base class, which keep the same state
 * between them. The panorama labels need an attached view before any of these calls; its POI
 * manager may be absent.
 */
#include "controllers/PhotoLabels.h"

#include <unordered_set>

#include "controllers/PanoramaLabels.h"
#include "core/ScreenViews.h"
#include "poi/POI.h"
#include "ui/labels/UiPOI.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/views/BaseView.h"

PanoramaPhotoLabels::PanoramaPhotoLabels(PanoramaLabels& labels) : labels_(labels) {}

std::vector<std::shared_ptr<POI>> PanoramaPhotoLabels::knownPois() const {
    std::vector<std::shared_ptr<POI>> known;
    const auto& manager = labels_.view()->poiManager();
    if (!manager)
        return known;
    // A POI can stand in the peak list and the other list at once; the set keeps its first
    // appearance only, so peaks lead the result.
    std::unordered_set<const POI*> seen;
    for (const auto* list : {&manager->peakLabels().currentList(), &manager->poiLabels().currentList()})
        for (const auto& entry : *list)
            if (entry && entry->poi && seen.insert(entry->poi.get()).second)
                known.push_back(entry->poi);
    return known;
}

void PanoramaPhotoLabels::setShowHidden(bool show) {
    PhotoLabelManager::setShowHidden(show);
    if (const auto& manager = labels_.view()->poiManager())
        manager->peakLabels().showHidden = show;
}

std::shared_ptr<POI> PanoramaPhotoLabels::labelAt(PointF point, float radius) {
    const Display& display = screenDisplay();
    return labels_.view()->labelAt(point, radius, static_cast<float>(display.width),
                                  static_cast<float>(display.height));
}

void PanoramaPhotoLabels::select(std::shared_ptr<POI> poi) {
    if (const auto& manager = labels_.view()->poiManager(); manager && poi)
        manager->select(poi, isPeakType(poi->type()));
    // The pointer is moved away last, because the manager above still needs it.
    PhotoLabelManager::select(std::move(poi));
}

void PanoramaPhotoLabels::clearSelection() {
    if (const auto& manager = labels_.view()->poiManager())
        manager->clearSelection();
    PhotoLabelManager::clearSelection();
}

void PanoramaPhotoLabels::resetBand() {
    if (const auto& manager = labels_.view()->poiManager())
        manager->peakLabels().resetBandToMinimum();
}
