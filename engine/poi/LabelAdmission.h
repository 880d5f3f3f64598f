#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/AziSector.h"
#include "poi/POI.h"

/// All loaded POIs by azimuth (0x4000 units per turn); equal keys keep their
/// insertion order.
using POIIndex = std::multimap<int32_t, std::shared_ptr<POI>>;

/// The display settings an arrangement reads, taken once per arrangement.
struct LabelSettings {
    /// Visibility range, metres (truncated).
    int32_t range = 312474;
    int32_t minimalElevation = 0;
    /// `POIMarkGroup` bits; 0 for no filter.
    int32_t markFilter = 0;
};

/// One label candidate with its rank.
struct POIImportance {
    POIImportance(std::shared_ptr<POI> poi, float eyeHeight);

    std::shared_ptr<POI> poi;
    bool hasActiveMark;
    /// (importance + 1) x a factor from 1 to 2 for the visible height above
    /// the eye (2 from 500 m on).
    float score;

    /// Active marks first (only with a mark filter), then higher score,
    /// higher calculation elevation, smaller x, smaller y.
    static bool ranksBefore(const POIImportance& a, const POIImportance& b, int32_t markFilter);
};

using POICandidates = std::vector<std::shared_ptr<POIImportance>>;

/// A label admission strategy.
class POIManagerToDisplay {
public:
    virtual ~POIManagerToDisplay() = default;
    /// Whether the candidate may have a label next to the labels admitted so
    /// far (spacing in azimuth units).
    virtual bool admit(const POIIndex& index, const POIImportance& candidate, int32_t spacing,
                       float groundElevation, float eyeHeight) const = 0;
    /// Adds the entry's POI as a candidate when it qualifies; clears the
    /// label flag of every POI of the strategy's types.
    virtual void collect(POICandidates& list, const std::shared_ptr<POI>& poi,
                         const LabelSettings& settings, float groundElevation,
                         float eyeHeight) const = 0;
    virtual void rank(POICandidates& list, const LabelSettings& settings) const;

protected:
    /// The visibility, range, elevation and mark conditions both share.
    static bool qualifies(const POI& poi, const LabelSettings& settings, float eyeHeight);
    /// Calls `f` for every index entry in [azimuth - spacing, azimuth + spacing].
    template <typename F>
    static void forWindow(const POIIndex& index, int32_t azimuth, int32_t spacing, F&& f);
};

/// Peaks, volcanoes and the points of user marks: at least `spacing` apart.
class POIManagerToDisplayPeakLabel final : public POIManagerToDisplay {
public:
    static bool isPeakType(uint32_t type) noexcept { return type == 1 || type == 2 || type == 255; }
    /// Whether the POI is a peak that may have a label: visible from the
    /// eye, in range, high enough, in the mark filter and named.
    static bool isCandidate(const POI& poi, const LabelSettings& settings, float eyeHeight);
    bool admit(const POIIndex& index, const POIImportance& candidate, int32_t spacing,
               float groundElevation, float eyeHeight) const override;
    void collect(POICandidates& list, const std::shared_ptr<POI>& poi,
                 const LabelSettings& settings, float groundElevation,
                 float eyeHeight) const override;
};

/// The amenities of types 99 and 100: apart in azimuth or in elevation angle.
class POIManagerToDisplayPOI final : public POIManagerToDisplay {
public:
    static bool isAmenityType(uint32_t type) noexcept { return type == 99 || type == 100; }
    bool admit(const POIIndex& index, const POIImportance& candidate, int32_t spacing,
               float groundElevation, float eyeHeight) const override;
    void collect(POICandidates& list, const std::shared_ptr<POI>& poi,
                 const LabelSettings& settings, float groundElevation,
                 float eyeHeight) const override;
};

/// The azimuth range an arrangement covers for a (widened) view sector: from
/// 30 % of the width left of the sector to its right end, or the whole
/// circle when that reaches all the way round.
AziSector arrangedRange(const AziSector& sector) noexcept;

/// The peaks all round that may have a label and are not hidden, best
/// first; touches no label flag.
POICandidates rankedSummits(const POIIndex& index, const LabelSettings& settings, float eyeHeight);

/// Ranks the candidates of the arranged range, hides those whose ids are
/// listed (each listed id once) and sets every candidate's label flag, best
/// first. Returns the ranked candidates.
POICandidates arrangeSector(const POIManagerToDisplay& strategy, const POIIndex& index,
                            std::vector<uint32_t>& hiddenIds, int32_t spacing,
                            const AziSector& sector, const LabelSettings& settings,
                            float groundElevation, float eyeHeight);
