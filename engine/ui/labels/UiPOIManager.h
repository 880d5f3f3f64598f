#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/VectorTypes.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/labels/UiVisiblePOIs.h"

class POI;
class POIManager;
class PositionCalc;

/// The engine-side owner of everything that labels points of interest on a
/// panorama screen: the peak and amenity label sets, the selection (the POI
/// whose label is highlighted and whose sheet is open) and the binoculars'
/// automatic selection. It does not draw: the label views read its sets.
/// UI thread only; it reads the POI manager's lists under its mutexes just
/// long enough to copy them.
class UiPOIManager {
public:
    /// A POI under the binoculars' lens with its magnified position.
    struct Candidate {
        std::shared_ptr<POI> poi;
        float x = 0.0f;
        float y = 0.0f;
        float depth = 0.0f;
    };

    UiPOIManager() = default;
    virtual ~UiPOIManager() = default;
    UiPOIManager(const UiPOIManager&) = delete;
    UiPOIManager& operator=(const UiPOIManager&) = delete;

    /// The frame's projection, handed on to both sets.
    void setProjection(std::shared_ptr<const PositionCalc> projection);
    /// The per-frame layout: band, selection first, then the lists.
    void update(POIManager& pois, float width, float height, Vec3f cameraPosition,
                float distanceLimit, float forcedBandHeight = 0.0f);
    /// Capture pass: projects the selection and the current lists again
    /// without changing the layout.
    void reproject();
    /// Advances the fades and the band animation.
    void animate(double seconds);
    /// Selects the POI; from the peak cache when it was tapped on a label.
    void select(const std::shared_ptr<POI>& poi, bool fromPeakCache);
    void clearSelection();
    void setTargetDirection(Vec2f direction);
    /// Looks up the terrain point the binoculars aim at when asked to.
    void resolveBinocularTarget(POIManager& pois);
    /// The binoculars' candidates in the sector and their automatic selection.
    void updateBinoculars(POIManager& pois, int32_t sectorStart, int32_t sectorWidth, float width,
                          float height, int32_t eyeOffset, float lensX, float lensY,
                          float distanceLimit, float lensRadius);
    /// The first POI with the id in azimuth order, projected; empty when none.
    Candidate findVisiblePOI(POIManager& pois, uint32_t id) const;

    const std::shared_ptr<UiPOI>& selected() const noexcept { return selected_; }
    std::shared_ptr<POI> selectedPOI() const;
    UiVisiblePeakLabels& peakLabels() noexcept { return peakLabels_; }
    UiVisiblePOIs& poiLabels() noexcept { return poiLabels_; }
    const std::vector<Candidate>& binocularCandidates() const noexcept {
        return binocularCandidates_;
    }
    const Vec3f& binocularBest() const noexcept { return binocularBest_; }
    const std::shared_ptr<POI>& binocularTargetPOI() const noexcept { return binocularTargetPOI_; }
    const Vec3f& cameraPosition() const noexcept { return cameraPosition_; }
    const std::shared_ptr<const PositionCalc>& projection() const noexcept { return projection_; }

    std::vector<std::function<void(bool)>> layoutListeners;
    std::vector<std::function<void(bool)>> binocularListeners;
    std::vector<std::function<void(const std::shared_ptr<POI>&)>> selectionListeners;

private:
    /// One POI of the binoculars' sector walk.
    void considerBinocularCandidate(const std::shared_ptr<POI>& poi, float width, float height,
                                    int32_t eyeOffset, Vec2f centre, float distanceLimit,
                                    float lensRadius, float& best,
                                    std::shared_ptr<POI>& bestPOI);
    void notifySelection();

    Vec3f cameraPosition_{0.0f, 0.0f, 0.0f};
    std::shared_ptr<UiPOI> selected_;
    Vec3f binocularBest_{0.0f, 0.0f, 0.0f};
    Vec2f targetDirection_{0.0f, 0.0f};
    std::shared_ptr<struct BinocularsCenterData> binocularTarget_;
    std::shared_ptr<POI> binocularTargetPOI_;
    bool targetRequested_ = false;
    UiVisiblePeakLabels peakLabels_;
    UiVisiblePOIs poiLabels_;
    std::vector<Candidate> binocularCandidates_;
    std::shared_ptr<const PositionCalc> projection_;
    bool relayoutRequested_ = false;
};

/// True for the peak types (1, 2 and 255), whose labels go into the band.
bool isPeakType(uint32_t type) noexcept;
