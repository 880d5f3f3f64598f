#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "MapScreenModel.h"

class SearchDatabase_Bridge;

/// The map screen's place search without a network: the peak search
/// database and the names the installed metadata tiles carry. Of the places
/// whose name begins with the text, the one nearest the region's centre wins
/// (inside the region first). Answers at once.
class LocalPlaceGeocoder : public PlaceGeocoder {
public:
    /// Candidates of a text: name and position.
    struct Candidate {
        std::string name;
        MapPoint position;
    };
    using Source = std::function<std::vector<Candidate>(const std::string& text)>;

    explicit LocalPlaceGeocoder(std::vector<Source> sources);
    void geocode(const std::string& text, const Region& region, Answer answer) override;

    /// The peak search database (skipped while it is empty).
    static Source searchDatabase(std::shared_ptr<SearchDatabase_Bridge> database);
    /// The installed metadata tiles, listed at each search.
    static Source metadataTiles(std::function<std::vector<std::int64_t>()> installedTiles);
    /// The towns and villages of the installed vector map inside those
    /// tiles' areas.
    static Source mapPlaces(std::function<std::vector<std::int64_t>()> installedTiles);

    /// Great-circle distance in metres.
    static double distance(const MapPoint& a, const MapPoint& b);

private:
    std::vector<Source> sources_;
};
