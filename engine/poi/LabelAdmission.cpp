/*
 * Decides which POIs around the viewer may carry a label so that labels do not crowd each other.
 * arrangeSector() lets a strategy collect the qualifying POIs of an azimuth range, ranks them and
 * admits them one by one, best first. The result lives in a flag on each POI, and admission reads
 * the flags of the neighbours, so old flags must be cleared before the first candidate is tested.
 * Azimuths lie on a circle, so a range that passes zero is walked in two parts.
 */
#include "poi/LabelAdmission.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "poi/POIMark.h"

// The parameter is not called poi on purpose of name lookup: hasActiveMark must read the member,
// which is declared and set first, and not the pointer just moved from. The candidate must not be
// null.
POIImportance::POIImportance(std::shared_ptr<POI> candidate, float eyeHeight)
    : poi(std::move(candidate)), hasActiveMark(poi->hasActiveMark()) {
    // A POI that does not rise above the eye counts as height 0 and gets factor 1. With importance
    // 3 and 250 m above the eye the factor is 1.5 and the score (3 + 1) * 1.5 = 6.
    const float h = std::max(static_cast<float>(poi->visibleHeight()) - eyeHeight, 0.0f);
    const float factor = h < 500.0f ? h / 500.0f + 1.0f : 2.0f;
    score = (static_cast<float>(poi->importance()) + 1.0f) * factor;
}

// Each step decides only when the two values differ. Full equals give false both ways, as the sort
// requires of its comparison.
bool POIImportance::ranksBefore(const POIImportance& a, const POIImportance& b,
                                int32_t markFilter) {
    if (markFilter != 0 && a.hasActiveMark != b.hasActiveMark)
        return a.hasActiveMark;
    if (a.score != b.score)
        return a.score > b.score;
    if (a.poi->calcElevation() != b.poi->calcElevation())
        return a.poi->calcElevation() > b.poi->calcElevation();
    const PointF pa = a.poi->position();
    const PointF pb = b.poi->position();
    if (pa.second != pb.second)
        return pa.second < pb.second;
    return pa.first < pb.first;
}

void POIManagerToDisplay::rank(POICandidates& list, const LabelSettings& settings) const {
    // Stable, so candidates equal in every respect stay in the order in which they were collected.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        return POIImportance::ranksBefore(*a, *b, settings.markFilter);
    });
}

bool POIManagerToDisplay::qualifies(const POI& poi, const LabelSettings& settings,
                                    float eyeHeight) {
    return poi.isVisibleAtHeight(eyeHeight) &&
           poi.isWithinDistance(static_cast<float>(settings.range)) &&
           poi.meetsMinimalElevation(settings.minimalElevation) &&
           poi.matchesMarkFilter(settings.markFilter);
}

// Hands `f` the entries by azimuth until it returns false. With azimuth 100 and spacing 200 the
// window runs from 16284 through zero to 300, so high is below low and two walks are needed.
template <typename F>
void POIManagerToDisplay::forWindow(const POIIndex& index, int32_t azimuth, int32_t spacing,
                                    F&& f) {
    const int32_t low = normalizeAziUnits(azimuth - spacing);
    const int32_t high = normalizeAziUnits(azimuth + spacing);
    const auto visit = [&](POIIndex::const_iterator from, POIIndex::const_iterator to) {
        for (auto it = from; it != to; ++it) {
            if (!f(*it->second))
                return false;
        }
        return true;
    };
    // Such a window covers the whole circle, and its ends say nothing any more: with spacing 8192
    // both fall on the same azimuth, and a single unit would be searched.
    if (2 * spacing + 1 >= kAziUnitsPerTurn) {
        visit(index.begin(), index.end());
    } else if (high >= low) {
        visit(index.lower_bound(low), index.upper_bound(high));
    } else if (visit(index.lower_bound(low), index.end())) {
        // The part after zero, skipped when `f` has already stopped the first walk.
        visit(index.begin(), index.upper_bound(high));
    }
}

bool POIManagerToDisplayPeakLabel::admit(const POIIndex& index, const POIImportance& candidate,
                                         int32_t spacing, float, float) const {
    bool free = true;
    forWindow(index, candidate.poi->azimuth(), spacing, [&](const POI& other) {
        // Any labelled peak in the window blocks, also one outside the arranged range that kept
        // its flag from an earlier arrangement. Returning `free` ends the search at the first one.
        if (&other != candidate.poi.get() && isPeakType(other.type()) && other.isLabelAdmitted())
            free = false;
        return free;
    });
    return free;
}

bool POIManagerToDisplayPeakLabel::isCandidate(const POI& poi, const LabelSettings& settings,
                                               float eyeHeight) {
    return isPeakType(poi.type()) && qualifies(poi, settings, eyeHeight) && !poi.name().empty();
}

void POIManagerToDisplayPeakLabel::collect(POICandidates& list, const std::shared_ptr<POI>& poi,
                                           const LabelSettings& settings, float,
                                           float eyeHeight) const {
    if (!isPeakType(poi->type()))
        return;
    if (isCandidate(*poi, settings, eyeHeight))
        list.push_back(std::make_shared<POIImportance>(poi, eyeHeight));
    // Cleared even when the peak does not qualify; a flag left from before would go on blocking
    // its neighbours.
    poi->setLabelAdmitted(false);
}

bool POIManagerToDisplayPOI::admit(const POIIndex& index, const POIImportance& candidate,
                                   int32_t spacing, float groundElevation, float eyeHeight) const {
    const float eye = groundElevation + eyeHeight;
    // The azimuth spacing as an angle in radians, to be used vertically too: 256 units are 1/64 of
    // a turn, about 0.098. Amenities close in azimuth may both have labels if their elevation
    // angles differ by at least this much.
    const float minimal = static_cast<float>(spacing) * 2.0f * std::numbers::pi_v<float> / 16384.0f;
    const float own = candidate.poi->elevationAngle(eye);
    bool free = true;
    forWindow(index, candidate.poi->azimuth(), spacing, [&](const POI& other) {
        if (&other != candidate.poi.get() && isAmenityType(other.type()) &&
            other.isLabelAdmitted() && std::abs(other.elevationAngle(eye) - own) < minimal)
            free = false;
        return free;
    });
    return free;
}

void POIManagerToDisplayPOI::collect(POICandidates& list, const std::shared_ptr<POI>& poi,
                                     const LabelSettings& settings, float, float eyeHeight) const {
    if (!isAmenityType(poi->type()))
        return;
    // Unlike a peak, an amenity without a name can be a candidate.
    if (qualifies(*poi, settings, eyeHeight))
        list.push_back(std::make_shared<POIImportance>(poi, eyeHeight));
    poi->setLabelAdmitted(false);
}

AziSector arrangedRange(const AziSector& sector) noexcept {
    // 1.3 widths reaching round the whole circle: arrange all of it rather
    // than the part the left-extended range would wrap onto.
    if (static_cast<float>(sector.width) * 1.3f >= static_cast<float>(kAziUnitsPerTurn) ||
        sector.width >= kAziUnitsPerTurn)
        return AziSector(0, kAziUnitsPerTurn);
    // Start 100 and width 1000 give g = 100 - 300 = -200, that is 16184, and e = 1099. The
    // distance from g to e is 1299 round the circle, so the range is 1300 wide.
    const int32_t g = normalizeAziUnits(static_cast<int32_t>(
        static_cast<float>(sector.start) - 0.3f * static_cast<float>(sector.width)));
    const int32_t e = normalizeAziUnits(sector.start + sector.width - 1);
    return AziSector(g, normalizeAziUnits(e - g) + 1);
}

POICandidates rankedSummits(const POIIndex& index, const LabelSettings& settings, float eyeHeight) {
    POICandidates list;
    for (const auto& [azimuth, poi] : index)
        if (!poi->isHidden() &&
            POIManagerToDisplayPeakLabel::isCandidate(*poi, settings, eyeHeight))
            list.push_back(std::make_shared<POIImportance>(poi, eyeHeight));
    // The strategy object serves only for its rank(), so both lists of peaks share one order.
    POIManagerToDisplayPeakLabel().rank(list, settings);
    return list;
}

POICandidates arrangeSector(const POIManagerToDisplay& strategy, const POIIndex& index,
                            std::vector<uint32_t>& hiddenIds, int32_t spacing,
                            const AziSector& sector, const LabelSettings& settings,
                            float groundElevation, float eyeHeight) {
    POICandidates list;
    const AziSector range = arrangedRange(sector);
    const auto collect = [&](POIIndex::const_iterator from, POIIndex::const_iterator to) {
        for (auto it = from; it != to; ++it)
            strategy.collect(list, it->second, settings, groundElevation, eyeHeight);
    };
    if (range.width >= kAziUnitsPerTurn) {
        collect(index.begin(), index.end());
    } else {
        const int32_t g = range.start;
        const int32_t e = normalizeAziUnits(range.start + range.width - 1);
        // The end is inclusive. When it lies before the start, the range passes zero and the
        // entries up to the end of the index come first.
        if (e >= g) {
            collect(index.lower_bound(g), index.upper_bound(e));
        } else {
            collect(index.lower_bound(g), index.end());
            collect(index.begin(), index.upper_bound(e));
        }
    }
    strategy.rank(list, settings);
    for (const auto& candidate : list) {
        // A listed id is used up by its candidate; ids that match none stay in the caller's list.
        // The hidden candidate remains in the result and is tested for admission like the others.
        const auto hidden = std::find(hiddenIds.begin(), hiddenIds.end(), candidate->poi->id());
        if (hidden != hiddenIds.end()) {
            hiddenIds.erase(hidden);
            candidate->poi->setHidden(true);
        }
        candidate->poi->setLabelAdmitted(
            strategy.admit(index, *candidate, spacing, groundElevation, eyeHeight));
    }
    return list;
}
