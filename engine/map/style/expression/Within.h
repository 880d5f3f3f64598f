#pragma once

#include "map/style/expression/ParsingContext.h"

#include <atomic>

namespace map::style::expression {

/// Whether a point or line feature lies inside a polygon area of the style ("within").
class Within final : public Expression {
public:
    Within(GeoJSON geoJSON_, Geometry polygonGeometry_)
        : Expression(Kind::Within, type::Boolean),
          geoJSON(std::move(geoJSON_)),
          polygonGeometry(std::move(polygonGeometry_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor) const override {}
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {{true}, {false}}; }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "within"; }

private:
    GeoJSON geoJSON;
    Geometry polygonGeometry;
    // A style evaluates its filters for every feature of every tile; the
    // unsupported-geometry warning is logged once per expression, not per feature.
    mutable std::atomic<bool> warnedUnsupported{false};
};

/// The JSON form of a GeoJSON value as a feature value map; logs and gives an empty map when it is
/// no object.
FeatureValue geoJSONToFeatureValue(const GeoJSON& geoJSON, const char* failureMessage,
                                   bool asError);

namespace within {

struct TilePoint64 {
    int64_t x;
    int64_t y;
};
struct TileBox {
    int64_t minX = std::numeric_limits<int64_t>::max();
    int64_t minY = std::numeric_limits<int64_t>::max();
    int64_t maxX = std::numeric_limits<int64_t>::min();
    int64_t maxY = std::numeric_limits<int64_t>::min();
};
using TileRing64 = std::vector<TilePoint64>;
using TilePolygon = std::vector<TileRing64>;

bool pointInsidePolygons(const TilePoint64& p, const std::vector<TilePolygon>& polygons,
                         bool boundaryInside);
bool segmentCrossesPolygon(const TilePoint64& a, const TilePoint64& b, const TilePolygon& polygon);
bool lineInsidePolygon(const TileRing64& line, const TilePolygon& polygon);
bool lineInsideAnyPolygon(const TileRing64& line, const std::vector<TilePolygon>& polygons);
bool boxInsideBox(const TileBox& inner, const TileBox& outer);

}  // namespace within

}  // namespace map::style::expression
