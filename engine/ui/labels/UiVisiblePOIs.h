#pragma once

#include <absl/container/flat_hash_map.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/TimedAnimation.h"
#include "core/LruCache.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/labels/UiPOI.h"

class POI;
class PositionCalc;

/// Label entries kept across list changes, keyed by the identity of the
/// shared POI object (the pointer), never by its id: two POIs with one id
/// (a peak and the point of a mark) have entries of their own.
using UiPOIEntryCache = LruCache<std::shared_ptr<POI>, std::shared_ptr<UiPOI>>;
/// Every entry shown or still fading, by POI identity.
using UiPOIActiveMap = absl::flat_hash_map<std::shared_ptr<POI>, std::shared_ptr<UiPOI>>;

/// Decides frame by frame which candidates of a label list are shown, where
/// their anchors lie and how they fade. This base serves the amenity icons;
/// `UiVisiblePeakLabels` the peaks. UI thread only.
class UiVisiblePOIs {
public:
    static constexpr std::size_t kCacheCapacity = 256;

    UiVisiblePOIs() = default;
    virtual ~UiVisiblePOIs() = default;
    UiVisiblePOIs(const UiVisiblePOIs&) = delete;
    UiVisiblePOIs& operator=(const UiVisiblePOIs&) = delete;

    /// Advances the fades of every entry of the active map.
    virtual void animate(double seconds);
    /// Whether the layout may show the entry this frame (base: within the
    /// distance limit).
    virtual bool admit(const UiPOI& entry, float width, float height, float distanceLimit) const;
    virtual bool isDirty() const { return dirty_; }
    virtual void clearDirty() { dirty_ = false; }
    virtual std::shared_ptr<UiPOI> createEntry(const std::shared_ptr<POI>& poi);

    void setProjection(std::shared_ptr<const PositionCalc> projection) {
        projection_ = std::move(projection);
    }
    const std::shared_ptr<const PositionCalc>& projection() const noexcept { return projection_; }
    /// The candidates of a new label list, in the POI manager's order.
    void setList(const std::vector<std::shared_ptr<POI>>& pois);
    std::shared_ptr<UiPOI> getOrCreateEntry(const std::shared_ptr<POI>& poi);
    void clearEntryCache() { entryCache_.clear(); }
    void clearActive();
    /// Projects the entry's POI; on success stores position and depth.
    bool project(UiPOI& entry) const;
    /// The same projection without an entry.
    bool projectPOI(const POI& poi, float& x, float& y, float& depth) const;
    /// Shows the entry: into the active map, with its fade-in (or at once
    /// when it comes in from beyond the screen's side).
    void activate(const std::shared_ptr<UiPOI>& entry);
    /// The frame's pass: activate the admitted candidates (not those within
    /// 48 px of the selected label), fade out and drop the others.
    void layout(float width, float height, float selectedX, float selectedY, float distanceLimit);
    /// Projects the current list again without changing the layout.
    void reprojectList();
    void markDirty() { dirty_ = true; }

    const UiPOIActiveMap& activeMap() const noexcept { return activeMap_; }
    const std::vector<std::shared_ptr<UiPOI>>& currentList() const noexcept {
        return currentList_;
    }
    const UiPOIEntryCache& entryCache() const noexcept { return entryCache_; }

protected:
    bool dirty_ = false;
    std::shared_ptr<const PositionCalc> projection_;
    UiPOIEntryCache entryCache_{kCacheCapacity};
    std::vector<std::shared_ptr<UiPOI>> currentList_;
    UiPOIActiveMap activeMap_;
};

/// The peak labels and their band: the strip along the top of the screen,
/// in pixels from the top edge, into which the names are written. Peaks
/// whose anchor lies inside the band get no label; the band grows when the
/// sky above the peaks has room and shrinks, quickly or at once, when peaks
/// rise into it near the middle of the view.
class UiVisiblePeakLabels : public UiVisiblePOIs {
public:
    void animate(double seconds) override;
    bool admit(const UiPOI& entry, float width, float height, float distanceLimit) const override;
    std::shared_ptr<UiPOI> createEntry(const std::shared_ptr<POI>& poi) override;

    /// bandMin and bandMax from the metrics (the current display by default).
    void computeBandLimits();
    void computeBandLimits(const LabelMetrics& metrics);
    /// The band rule, once per frame before the layout.
    void updateBand();
    void updateBand(const LabelMetrics& metrics);
    /// Whether the band stays where it is: no movement runs and the band
    /// rule, with the candidates where they were last projected, asks for
    /// none. Labels waiting on a band that is still to move are not settled.
    bool bandAtRest() const;
    void setBandNow(float height);
    void resetBandToMinimum() { band_ = bandMin_; }
    /// On a layout change: back to the minimum, except around a capture
    /// (display mode 2), whose change in and out keeps the band.
    void resetBand(int32_t displayMode);

    float band() const noexcept { return band_; }
    float bandMin() const noexcept { return bandMin_; }
    float bandMax() const noexcept { return bandMax_; }
    /// The band's bottom edge in device coordinates, against the live
    /// display's height so that a capture keeps the screen's band.
    float bandEdge() const;
    /// The live display height the band edge is measured against.
    void setLiveHeight(float height) { liveHeight_ = height; }
    const TimedAnimation<float>& bandAnimation() const noexcept { return bandAnimation_; }

    bool holdBand = false;
    bool showHidden = false;
    bool fitToScreen = false;
    /// Metrics of the frame in layout; set by the manager's update.
    LabelMetrics metrics;

private:
    /// A step of the band rule: where to and how fast (0: at once).
    struct BandMove {
        float target;
        float duration;
    };
    std::optional<BandMove> nextBandMove(const LabelMetrics& m) const;
    float extent(float a, float b, const LabelMetrics& m) const;
    float gap(float a, float b, const LabelMetrics& m) const;
    float clampBand(float v) const;
    /// A gap as the band may follow it: up to bandMax, down to bandMin or,
    /// below that, to what the labels in view need.
    float clampGap(float v, const LabelMetrics& m) const;
    void animateBandTo(float target, float duration);

    TimedAnimation<float> bandAnimation_;
    float band_ = 0.0f;
    float bandMin_ = 0.0f;
    float bandMax_ = 0.0f;
    float liveHeight_ = 0.0f;
};
