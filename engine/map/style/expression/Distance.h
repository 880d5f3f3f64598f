#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Shortest distance in metres from the feature to a geometry of the style ("distance").
class Distance final : public Expression {
public:
    Distance(GeoJSON geoJSON_, Geometry targetGeometry_)
        : Expression(Kind::Distance, type::Number),
          geoJSON(std::move(geoJSON_)),
          targetGeometry(std::move(targetGeometry_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor) const override {}
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "distance"; }

    /// Distance of a geometry in degrees to the target; NaN when either side is invalid.
    double distanceTo(const Geometry& geometry) const;

private:
    GeoJSON geoJSON;
    Geometry targetGeometry;
};

namespace distance {

/// Flat approximation of the WGS84 ellipsoid around a reference latitude.
struct LocalRuler {
    explicit LocalRuler(double latitude);
    double distance(const Point& a, const Point& b) const;
    Point nearestPointOnLine(const std::vector<Point>& line, const Point& p) const;
    /// Distance from p to the nearest point of the line.
    double pointToLineDistance(const std::vector<Point>& line, const Point& p) const;
    double scaleX;
    double scaleY;
};

}  // namespace distance

}  // namespace map::style::expression
