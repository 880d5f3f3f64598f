/*
 * Turns an OSM extract into two lists of points, peaks and amenities, in one pass over its nodes
 * and ways. The reader feeds each object first to a handler that remembers node locations and
 * fills them into ways, then to the collector, which judges it by its tags and appends to the
 * caller's result. A way is reduced to one point, so both kinds of object end as the same record.
 * A failure while reading surfaces as a single runtime error that names the path.
 */
#include "tilekit/OsmPoints.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tilekit {

namespace {

struct TagRule {
    const char* key;
    const char* value;
    uint8_t category;
};

// Scanned from the top, and the first match wins: an object tagged both leisure=firepit and
// building=barn becomes a grill place. Values are compared whole, so building=farmhouse on its own
// matches nothing.
constexpr std::array<TagRule, 10> kRules{{
    {"amenity", "bbq", kGrillPlaceType},
    {"leisure", "firepit", kGrillPlaceType},
    {"fireplace", "yes", kGrillPlaceType},
    {"building", "farm", kFarmType},
    {"building", "farm_auxiliary", kFarmType},
    {"building", "barn", kFarmType},
    {"building", "cowshed", kFarmType},
    {"building", "stable", kFarmType},
    {"landuse", "farmyard", kFarmType},
    {"place", "farm", kFarmType},
}};

/// Collects peaks and amenities; ways arrive with their node locations.
class PointCollector : public osmium::handler::Handler {
public:
    explicit PointCollector(OsmPoints& out) : out_(out) {}

    void node(const osmium::Node& node) {
        const osmium::TagList& tags = node.tags();
        if (tags.empty() || !node.location().valid()) {
            return;
        }
        const double latitude = node.location().lat();
        const double longitude = node.location().lon();
        const char* natural = tags["natural"];
        if (natural != nullptr && std::strcmp(natural, "peak") == 0) {
            addPeak(node, latitude, longitude);
        }
        // Not an else: a peak that also carries an amenity tag goes into both lists.
        if (const uint8_t category = categoryOf(tags)) {
            addAmenity(tags, category, latitude, longitude);
        }
    }

    void way(const osmium::Way& way) {
        const uint8_t category = categoryOf(way.tags());
        if (category == 0) {
            return;
        }
        // The mean of the way's nodes, a closed way's first node once; nodes
        // outside the extract have no location.
        const auto& nodes = way.nodes();
        std::size_t count = nodes.size();
        // A square drawn as a closed way lists five references, the last equal to the first;
        // counting four keeps that corner from weighing twice in the mean.
        if (count > 1 && nodes.front().ref() == nodes.back().ref()) {
            --count;
        }
        double latitude = 0.0;
        double longitude = 0.0;
        std::size_t located = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const osmium::Location at = nodes[i].location();
            if (at.valid()) {
                latitude += at.lat();
                longitude += at.lon();
                ++located;
            }
        }
        if (located == 0) {
            return;
        }
        addAmenity(way.tags(), category, latitude / static_cast<double>(located),
                   longitude / static_cast<double>(located));
    }

private:
    static uint8_t categoryOf(const osmium::TagList& tags) {
        return amenityCategory([&](const char* key) { return tags[key]; });
    }

    void addPeak(const osmium::Node& node, double latitude, double longitude) {
        const char* name = node.tags()["name"];
        const char* ele = node.tags()["ele"];
        if (name == nullptr || ele == nullptr) {
            return;
        }
        PeakPoint p;
        try {
            // stod reads the leading number and ignores what follows, so "1234.5 m" gives 1235
            // after rounding, while text that does not start with a number throws and the peak is
            // dropped.
            p.elevation = static_cast<int>(std::lround(std::stod(ele)));
        } catch (const std::exception&) {
            return;  // an elevation that is no number
        }
        p.name = name;
        p.latitude = latitude;
        p.longitude = longitude;
        // An id outside 1 to 4294967295 would not survive the cast; such a peak is kept, with the
        // id PeakPoint starts with.
        if (node.id() > 0 && node.id() <= std::numeric_limits<uint32_t>::max()) {
            p.id = static_cast<uint32_t>(node.id());
        }
        out_.peaks.push_back(std::move(p));
    }

    void addAmenity(const osmium::TagList& tags, uint8_t category, double latitude,
                    double longitude) {
        PeakPoint p;
        p.type = category;
        p.latitude = latitude;
        p.longitude = longitude;
        if (const char* name = tags["name"]) {
            p.name = name;
        }
        out_.amenities.push_back(std::move(p));
    }

    OsmPoints& out_;
};

}  // namespace

uint8_t amenityCategory(const std::function<const char*(const char* key)>& tag) {
    for (const TagRule& rule : kRules) {
        const char* value = tag(rule.key);
        if (value != nullptr && std::strcmp(value, rule.value) == 0) {
            return rule.category;
        }
    }
    return 0;
}

OsmPoints readOsmPoints(const std::string& path) {
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    OsmPoints points;
    try {
        osmium::io::Reader reader{path, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way};
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations{index};
        locations.ignore_errors();  // ways reaching beyond the extract
        PointCollector collector{points};
        // For each way `locations` must run before `collector`, or the way's nodes would still
        // lack coordinates. It also needs the file to list nodes ahead of the ways that use them.
        osmium::apply(reader, locations, collector);
        // Closed inside the try so that an error found while shutting down is reported too; a
        // destructor could not throw it.
        reader.close();
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot read the OSM extract " + path + ": " + e.what());
    }
    return points;
}

}  // namespace tilekit
