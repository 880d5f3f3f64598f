// GeoJSON reading and writing, and the JSON view that conversions read.
#include "map/style/conversion/Convertible.h"
#include "map/style/conversion/GeoJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace map::style::conversion {
namespace {

// Gives the message of a failed read, or an empty string when the read succeeds, so that a test
// can also expect success. Only std::runtime_error is caught; another kind of exception fails the
// test.
std::string readError(const char* json) {
    JSDocument document;
    document.Parse(json);
    try {
        parseGeoJSON(document);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string writeText(const GeoJSON& geoJSON) {
    JSAllocator allocator;
    // The allocator holds the memory of the JSON tree, so it is declared before the value and
    // outlives it.
    const JSValue value = geoJSONToJSON(geoJSON, allocator);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// For input that is expected to be valid; an exception from the reader goes on to the test. The
// document is gone on return, so the result has to hold its own data.
GeoJSON read(const char* json) {
    JSDocument document;
    document.Parse(json);
    return parseGeoJSON(document);
}

TEST(GeoJSONTest, ReaderMessages) {
    // Some entries also fix the order of the checks. A "Circle" without coordinates is told that
    // they are missing, and only with coordinates present is the type reported as not implemented.
    const std::pair<const char*, const char*> cases[] = {
        {"null", "GeoJSON must be an object"},
        {"{}", "GeoJSON must have a type property"},
        {R"({"type": "FeatureCollection"})", "FeatureCollection must have features property"},
        {R"({"type": "FeatureCollection", "features": 1})",
         "FeatureCollection features property must be an array"},
        {R"({"type": "FeatureCollection", "features": [{"type": "Point", "coordinates": [0, 0]}]})",
         "Feature type must be Feature"},
        {R"({"type": "Feature"})", "Feature must have a geometry property"},
        {R"({"type": "Feature", "geometry": null, "id": null})",
         "Feature id must be a string or number"},
        {R"({"type": "Feature", "geometry": null, "properties": []})",
         "properties must be an object"},
        {R"({"type": "Polygon"})", "Polygon geometry must have a coordinates property"},
        {R"({"type": "Circle"})", "Circle geometry must have a coordinates property"},
        {R"({"type": "Circle", "coordinates": []})", "Circle not yet implemented"},
        {R"({"type": "Point", "coordinates": 5})", "coordinates property must be an array"},
        {R"({"type": "Point", "coordinates": [1]})",
         "coordinates array must have at least 2 numbers"},
        {R"({"type": "LineString", "coordinates": [[1, 2]]})",
         "A line string must have two or more coordinate points."},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [0, 0]]]})",
         "Polygon must be described by 4 or more coordinate points. Improper nesting can also lead "
         "to this error. Double "
         "check that the coordinates are properly nested and there are 4 or more coordinates."},
        {R"({"type": "MultiPolygon", "coordinates": [1, 2]})",
         "Coordinates must be nested more deeply."},
        {R"({"type": "MultiPolygon", "coordinates": [[1, 2], [3, 4]]})",
         "Coordinates must be an array of arrays, each describing a polygon."},
        {R"({"type": "GeometryCollection"})", "GeometryCollection must have a geometries property"},
        {R"({"type": "GeometryCollection", "geometries": {}})",
         "GeometryCollection geometries property must be an array"},
    };
    for (const auto& [json, message] : cases)
        EXPECT_EQ(readError(json), message) << json;
}

TEST(GeoJSONTest, ReadsAndWrites) {
    // The third coordinate, the height 3000, is dropped on reading, so it is missing from the
    // written text too. The whole number 46 becomes a double and is written as 46.0.
    const GeoJSON point = read(R"({"type": "Point", "coordinates": [7.5, 46, 3000]})");
    EXPECT_EQ(std::get<Point>(std::get<Geometry>(point)), (Point{7.5, 46}));
    EXPECT_EQ(writeText(point), R"({"type":"Point","coordinates":[7.5,46.0]})");
    // The ring is not closed, yet it is accepted because it has four points. The closed ring of
    // three points in the table above is refused: the count decides, not the closing point.
    EXPECT_EQ(
        readError(R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 1]]]})"), "")
        << "open ring";

    // The list mixes a positive, a negative and a fractional number, and each has to be written
    // back in the form it was read. The null geometry is valid and is written as null.
    const GeoJSON feature = read(
        R"({"type": "Feature", "id": 7, "geometry": null, "properties": {"a": [1, -2, 2.5]}})");
    EXPECT_EQ(std::get<Feature>(feature).id, FeatureId(uint64_t(7)));
    EXPECT_EQ(writeText(feature),
              R"({"type":"Feature","id":7,"geometry":null,"properties":{"a":[1,-2,2.5]}})");
    // The explicit types matter: an id is kept as unsigned when it is a positive integer, as
    // signed when negative and as a double when it has a fraction.
    EXPECT_EQ(std::get<Feature>(read(R"({"type": "Feature", "id": -7, "geometry": null})")).id,
              FeatureId(int64_t(-7)));
    EXPECT_EQ(std::get<Feature>(read(R"({"type": "Feature", "id": 7.5, "geometry": null})")).id,
              FeatureId(7.5));
    // Null properties count as none, whereas an empty array in their place is an error.
    EXPECT_TRUE(
        std::get<Feature>(read(R"({"type": "Feature", "geometry": null, "properties": null})"))
            .properties.empty());
    EXPECT_EQ(writeText(read(R"({"type": "GeometryCollection", "geometries": []})")),
              R"({"type":"GeometryCollection","geometries":[]})");
}

TEST(GeoJSONTest, JsonToFeatureValueKeepsTheSignOfIntegers) {
    // The limits of both integer types are included: 18446744073709551615 is the largest unsigned
    // 64-bit value and -9223372036854775808 the smallest signed one. The way a number is written
    // decides its kind: 7 is an integer, 7.0 a double. Of a repeated member the first is kept, so
    // "a" is 2.
    const std::pair<const char*, FeatureValue> cases[] = {
        {"0", uint64_t(0)},
        {"7", uint64_t(7)},
        {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
        {"-7", int64_t(-7)},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"7.5", 7.5},
        {"7.0", 7.0},
        {"1e300", 1e300},
        {"null", NullValue{}},
        {"true", true},
        {R"("s")", "s"},
        {R"([1, -1, [2.5]])",
         std::vector<FeatureValue>{uint64_t(1), int64_t(-1), std::vector<FeatureValue>{2.5}}},
        {R"({"a": 2, "a": 3})", PropertyMap{{"a", uint64_t(2)}}},
    };
    for (const auto& [json, expected] : cases) {
        JSDocument document;
        document.Parse<rapidjson::kParseFullPrecisionFlag>(json);
        EXPECT_EQ(jsonToFeatureValue(document), expected) << json;
    }
}

TEST(GeoJSONTest, WrittenFeatureReadsBackWithTheSameValueKinds) {
    const GeoJSON feature = read(R"({"type": "Feature", "id": 7, "geometry": null,
        "properties": {"n": 5, "m": -5, "x": 0.5, "l": [1, -1]}})");
    JSAllocator allocator;
    // The values are converted while the allocator is alive. Comparing them as feature values, not
    // as text, also catches a number that changed its kind on the way.
    const FeatureValue written = jsonToFeatureValue(geoJSONToJSON(feature, allocator));
    const auto& members = std::get<PropertyMap>(written);
    EXPECT_EQ(members.at("id"), FeatureValue(uint64_t(7)));
    // The properties are copied into a FeatureValue so that both sides of the comparison have the
    // same type.
    FeatureValue properties = PropertyMap(std::get<Feature>(feature).properties);
    EXPECT_EQ(members.at("properties"), properties);
}

TEST(ConvertibleTest, Operations) {
    JSDocument document;
    // The member "a" appears twice on purpose, first as an array and then as a number, to show
    // which of the two a lookup finds.
    document.Parse(R"({"n": null, "a": [1, -3, 3.5, "s", true], "a": 2, "big": 1e300})");
    const Convertible root(document);
    EXPECT_TRUE(isObject(root));
    // A missing member gives an empty optional, while a null member is found and counts as
    // undefined. As a value, null becomes false.
    EXPECT_FALSE(objectMember(root, "missing"));
    EXPECT_TRUE(isUndefined(*objectMember(root, "n")));
    EXPECT_EQ(toValue(*objectMember(root, "n")), FeatureValue(false));
    const Convertible array = *objectMember(root, "a");
    ASSERT_TRUE(isArray(array)) << "the first of a repeated member";
    EXPECT_EQ(toValue(arrayMember(array, 0)), FeatureValue(uint64_t(1)));
    EXPECT_EQ(toValue(arrayMember(array, 1)), FeatureValue(int64_t(-3)));
    EXPECT_EQ(toValue(arrayMember(array, 2)), FeatureValue(3.5));
    // Only single values convert: an array gives no value, and the boolean at index 4 is not taken
    // for a number.
    EXPECT_FALSE(toValue(array));
    EXPECT_FALSE(toNumber(arrayMember(array, 4)));
    // The number is returned as a float. 1e300 fits a double but exceeds the float range of about
    // 3.4e38, so it becomes infinity.
    EXPECT_TRUE(std::isinf(*toNumber(*objectMember(root, "big"))));
    // The callback returns an error on its second call. The root has four members, so a count of 2
    // shows that the iteration stops at the first error and passes it on.
    int calls = 0;
    const auto error =
        eachMember(root, [&](const std::string&, const Convertible&) -> std::optional<Error> {
            return ++calls == 2 ? std::optional<Error>(Error{"second"}) : std::nullopt;
        });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(error->message, "second");
    // Where parseGeoJSON throws, toGeoJSON returns an empty result and puts the same message into
    // the error it is given.
    Error geoError;
    EXPECT_FALSE(toGeoJSON(root, geoError));
    EXPECT_EQ(geoError.message, "GeoJSON must have a type property");
}

}  // namespace
}  // namespace map::style::conversion
