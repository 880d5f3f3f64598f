/*
 * Searches places offline by asking each source in turn for candidates and keeping the one closest
 * to the region's centre. A source is a function from text to candidates; the static factories
 * wrap the peak database or the bridge's place-name finders in that form. Sources hold no result
 * between searches, so each call sees the data as it is then.
 */
#include "LocalPlaceGeocoder.h"

#include <cmath>
#include <numbers>

#include "app/Common/bridge/PlaceNames_Bridge.h"
#include "app/Common/bridge/SearchDatabase_Bridge.h"

namespace {
// Upper limit for each source on its own, not for a whole search.
constexpr std::size_t kMaxCandidates = 200;
}

LocalPlaceGeocoder::LocalPlaceGeocoder(std::vector<Source> sources)
    : sources_(std::move(sources)) {}

// Haversine formula on a sphere: one degree of latitude gives about 111195 m.
double LocalPlaceGeocoder::distance(const MapPoint& a, const MapPoint& b) {
    constexpr double kRadius = 6371008.8, rad = std::numbers::pi / 180.0;
    const double dlat = (b.latitude - a.latitude) * rad, dlng = (b.longitude - a.longitude) * rad;
    const double h = std::pow(std::sin(dlat / 2), 2) +
                     std::cos(a.latitude * rad) * std::cos(b.latitude * rad) *
                         std::pow(std::sin(dlng / 2), 2);
    // Rounding can lift the root slightly above 1 for opposite points, where asin would return
    // NaN.
    return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Calls `answer` exactly once, before returning. Empty text skips the sources and ends in the
// error answer. Only the region's centre counts: its radius is not read, so a far place can still
// win.
void LocalPlaceGeocoder::geocode(const std::string& text, const Region& region, Answer answer) {
    std::optional<Place> best;
    double bestDistance = 0;
    if (!text.empty())
        for (const Source& source : sources_)
            for (const Candidate& candidate : source(text)) {
                const double d = distance({region.latitude, region.longitude}, candidate.position);
                // The strict comparison keeps the earlier candidate on a tie, so the order of the
                // sources decides between equals.
                if (!best || d < bestDistance) {
                    best = Place{candidate.position, candidate.name};
                    bestDistance = d;
                }
            }
    if (best)
        answer(best, "");
    else
        answer(std::nullopt, "no place found for \"" + text + "\"");
}

LocalPlaceGeocoder::Source LocalPlaceGeocoder::searchDatabase(
    std::shared_ptr<SearchDatabase_Bridge> database) {
    // The captured pointer keeps the database alive as long as the source. Its state is tested at
    // each search, so a database filled later is used without building a new source.
    return [database](const std::string& text) {
        std::vector<Candidate> result;
        if (!database || database->mustcreateDatabase())
            return result;
        for (std::int64_t id : database->searchPOIIds(text, true)) {
            if (result.size() >= kMaxCandidates)
                break;
            // An id without a record is skipped and does not count towards the limit.
            if (const auto poi = database->searchPOI(static_cast<std::int32_t>(id)))
                result.push_back({poi->name().value_or(""), {poi->latitude(), poi->longitude()}});
        }
        return result;
    };
}

namespace {

/// A source of the bridge's place names (`find` or `findInMap`) in the
/// installed tiles, listed at each search.
using BridgeFinder = std::vector<BridgePlace> (*)(const std::vector<std::int64_t>&,
                                                  const std::string&, std::size_t);
LocalPlaceGeocoder::Source bridgePlaces(std::function<std::vector<std::int64_t>()> installedTiles,
                                        BridgeFinder find) {
    return [installedTiles, find](const std::string& text) {
        std::vector<LocalPlaceGeocoder::Candidate> result;
        // Calling an empty std::function would throw, so a missing tile list means no candidates.
        if (!installedTiles)
            return result;
        for (const BridgePlace& place : find(installedTiles(), text, kMaxCandidates))
            result.push_back({place.name, {place.latitude, place.longitude}});
        return result;
    };
}

}  // namespace

LocalPlaceGeocoder::Source LocalPlaceGeocoder::metadataTiles(
    std::function<std::vector<std::int64_t>()> installedTiles) {
    return bridgePlaces(std::move(installedTiles), &PlaceNames_Bridge::find);
}

LocalPlaceGeocoder::Source LocalPlaceGeocoder::mapPlaces(
    std::function<std::vector<std::int64_t>()> installedTiles) {
    return bridgePlaces(std::move(installedTiles), &PlaceNames_Bridge::findInMap);
}
