/*
 * Converts between RapidJSON values and the GeoJSON variant of geometry, feature and feature
 * collection. Reading starts in parseGeoJSON, which picks a reader from the "type" member; the
 * readers call each other downwards and report a violation by throwing through fail, so a caller
 * gets either a whole result or an exception. Feature properties pass through jsonToFeatureValue,
 * which also serves callers outside this reader. Writing starts in geoJSONToJSON and mirrors the
 * same structure with one visitor per variant, building its nodes with the caller's allocator. Two
 * limits guard recursion while reading: the depth counted up through geometry collections and the
 * depth counted down through property values.
 */
#include "map/style/conversion/GeoJSON.h"

#include <cstring>
#include <stdexcept>

namespace map::style::conversion {
namespace {

// Being noreturn matters to the readers: they use a pointer straight after a null check that ends
// in fail, and readGeometryObject ends with a call to it instead of a return.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Gives a pointer into the object, or null when the name is absent. The value must already be
// known to be an object, because RapidJSON's FindMember requires one; the readers test that or are
// called after such a test.
const JSValue* member(const JSValue& object, const char* name) {
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A type that is not a string matches no name. The lengths are compared first, so memcmp stays
// inside both texts and a longer string that merely starts with the name does not match.
bool isType(const JSValue& type, const char* name) {
    return type.IsString() && type.GetStringLength() == std::strlen(name) &&
           std::memcmp(type.GetString(), name, type.GetStringLength()) == 0;
}

// Lets error messages quote a type member that may not be a string, since GetString may be called
// only on strings.
std::string typeText(const JSValue& type) {
    if (type.IsString())
        return std::string(type.GetString(), type.GetStringLength());
    return "(non-string type)";
}

// Shared by the two depth limits, in readGeometryObject and jsonToFeatureValue, so both report the
// same text.
constexpr const char* nestingMessage = "GeoJSON is nested too deeply.";

constexpr const char* containerMessage =
    "coordinates must be an array of points describing linestring or an array of "
    "arrays describing polygons and line strings.";
constexpr const char* ringMessage =
    "Polygon must be described by 4 or more coordinate points. Improper nesting can also lead to "
    "this error. Double "
    "check that the coordinates are properly nested and there are 4 or more coordinates.";

// Needs an array of at least two elements and reads the first two as x and y; further elements,
// such as an altitude, are ignored.
Point readPosition(const JSValue& value) {
    if (!value.IsArray())
        fail("coordinates must be an array.");
    if (value.Size() < 2)
        fail("coordinates array must have at least 2 numbers");
    // An element that is not a number reads as 0 instead of failing: [10, null] becomes the point
    // (10, 0).
    auto number = [](const JSValue& v) { return v.IsNumber() ? v.GetDouble() : 0.0; };
    return {number(value[0]), number(value[1])};
}

// Accepts an empty array, so a MultiPoint may have no points. Minimum counts depend on the kind of
// geometry and are checked by readLineString and readPolygon.
template <class Points>
Points readPoints(const JSValue& value) {
    if (!value.IsArray())
        fail(containerMessage);
    Points points;
    points.reserve(value.Size());
    for (const auto& item : value.GetArray())
        points.push_back(readPosition(item));
    return points;
}

// Used both for a LineString and for each member of a MultiLineString, so the minimum of two
// points holds for both.
LineString readLineString(const JSValue& value) {
    auto line = readPoints<LineString>(value);
    if (line.size() < 2)
        fail("A line string must have two or more coordinate points.");
    return line;
}

// An empty array gives a polygon without rings, but each ring that is present needs at least 4
// positions, as a closed triangle repeats its first point: A, B, C, A. Only the count is tested
// here.
Polygon readPolygon(const JSValue& value) {
    if (!value.IsArray())
        fail(containerMessage);
    Polygon polygon;
    polygon.reserve(value.Size());
    for (const auto& ring : value.GetArray()) {
        // Tested before readPoints so that coordinates nested one level too shallow get the
        // message about polygons instead of the general one.
        if (!ring.IsArray())
            fail("Coordinates must be an array of arrays, each describing a polygon.");
        auto points = readPoints<LinearRing>(ring);
        if (points.size() < 4)
            fail(ringMessage);
        polygon.push_back(std::move(points));
    }
    return polygon;
}

// Declared ahead because the two functions recurse into each other: a collection in
// readGeometryObject reads its items through readGeometry.
Geometry readGeometry(const JSValue& value, std::size_t depth);

/// Reads a geometry at `depth` collections below the top; deeper nesting than
/// the limit is refused before it can exhaust the stack.
Geometry readGeometryObject(const JSValue& value, std::size_t depth) {
    // The top geometry has depth 0, so depths 0 to 255 are read and an object at depth 256 is
    // refused. The test comes before anything else so that no further stack is used.
    if (depth >= maxGeoJSONDepth)
        fail(nestingMessage);
    const JSValue* type = member(value, "type");
    if (!type)
        fail("Geometry must have a type property");
    // Handled before the coordinates check below, since a collection carries "geometries" and no
    // "coordinates".
    if (isType(*type, "GeometryCollection")) {
        const JSValue* geometries = member(value, "geometries");
        if (!geometries)
            fail("GeometryCollection must have a geometries property");
        if (!geometries->IsArray())
            fail("GeometryCollection geometries property must be an array");
        GeometryCollection collection;
        // Items go through readGeometry, so a null item becomes an EmptyGeometry, while an item
        // that is neither null nor an object fails. Only this step raises the depth.
        for (const auto& item : geometries->GetArray())
            collection.push_back(readGeometry(item, depth + 1));
        return collection;
    }
    // Checked before the type is matched, so an unknown type without coordinates is reported as
    // lacking coordinates, and the "not yet implemented" message appears only when they are an
    // array.
    const JSValue* coordinates = member(value, "coordinates");
    if (!coordinates)
        fail(typeText(*type) + " geometry must have a coordinates property");
    if (!coordinates->IsArray())
        fail("coordinates property must be an array");
    if (isType(*type, "Point"))
        return readPosition(*coordinates);
    if (isType(*type, "MultiPoint"))
        return readPoints<MultiPoint>(*coordinates);
    if (isType(*type, "LineString"))
        return readLineString(*coordinates);
    // One line with fewer than two points fails the whole geometry; an empty array gives a
    // geometry with no lines.
    if (isType(*type, "MultiLineString")) {
        MultiLineString lines;
        for (const auto& item : coordinates->GetArray())
            lines.push_back(readLineString(item));
        return lines;
    }
    if (isType(*type, "Polygon"))
        return readPolygon(*coordinates);
    if (isType(*type, "MultiPolygon")) {
        MultiPolygon polygons;
        for (const auto& item : coordinates->GetArray()) {
            // Catches coordinates that are one level too shallow, with a message of its own,
            // before readPolygon would report them in general terms.
            if (!item.IsArray())
                fail("Coordinates must be nested more deeply.");
            polygons.push_back(readPolygon(item));
        }
        return polygons;
    }
    fail(typeText(*type) + " not yet implemented");
}

// The place where null is accepted as a geometry: for a feature's "geometry" and for items of a
// collection. parseGeoJSON calls readGeometryObject directly, so a top-level null is refused
// there.
Geometry readGeometry(const JSValue& value, std::size_t depth) {
    if (value.IsNull())
        return EmptyGeometry{};
    if (!value.IsObject())
        fail("Geometry must be an object");
    return readGeometryObject(value, depth);
}

// The type is checked again although parseGeoJSON may have matched it, because items of a
// FeatureCollection arrive here unchecked.
Feature readFeature(const JSValue& value) {
    if (!value.IsObject())
        fail("Feature must be an object");
    const JSValue* type = member(value, "type");
    if (!type)
        fail("Feature must have a type property");
    if (!isType(*type, "Feature"))
        fail("Feature type must be Feature");
    // The member must be present, but its value may be null, which readGeometry turns into an
    // EmptyGeometry.
    const JSValue* geometry = member(value, "geometry");
    if (!geometry)
        fail("Feature must have a geometry property");
    Feature feature;
    // Depth starts at 0 for each feature, so the nesting limit applies to each geometry
    // separately, not to the collection of features.
    feature.geometry = readGeometry(*geometry, 0);
    // The order of the tests picks the stored type: 7 is kept as unsigned, -7 as signed and 7.5 as
    // a double. A non-negative integer can satisfy the signed test too, so the unsigned one must
    // come first. A missing id leaves the field at its default, while a null id fails.
    if (const JSValue* id = member(value, "id")) {
        if (id->IsString())
            feature.id = std::string(id->GetString(), id->GetStringLength());
        else if (id->IsUint64())
            feature.id = id->GetUint64();
        else if (id->IsInt64())
            feature.id = id->GetInt64();
        else if (id->IsNumber())
            feature.id = id->GetDouble();
        else
            fail("Feature id must be a string or number");
    }
    // Missing and null properties both leave the map empty; another value that is not an object is
    // an error.
    if (const JSValue* properties = member(value, "properties");
        properties && !properties->IsNull()) {
        if (!properties->IsObject())
            fail("properties must be an object");
        // emplace leaves an existing key alone, so a repeated property name keeps its first value.
        // Each property value gets the full depth allowance of its own.
        for (const auto& m : properties->GetObject()) {
            feature.properties.emplace(std::string(m.name.GetString(), m.name.GetStringLength()),
                                       jsonToFeatureValue(m.value, maxGeoJSONDepth));
        }
    }
    return feature;
}

// --- writing ---

JSValue writePoint(const Point& p, JSAllocator& a) {
    // Order matters: x then y, as readPosition reads them back.
    JSValue array(rapidjson::kArrayType);
    array.PushBack(JSValue(p.x), a);
    array.PushBack(JSValue(p.y), a);
    return array;
}

// Works for MultiPoint, LineString and the rings of a polygon alike. Reserving up front avoids
// regrowth, which matters with a pool allocator because outgrown blocks are not generally reused.
template <class Points>
JSValue writePoints(const Points& points, JSAllocator& a) {
    JSValue array(rapidjson::kArrayType);
    array.Reserve(static_cast<rapidjson::SizeType>(points.size()), a);
    for (const auto& p : points)
        array.PushBack(writePoint(p, a), a);
    return array;
}

// Also used for each member of a MultiPolygon, which is why it returns bare coordinates and leaves
// the surrounding object to writeGeometry.
JSValue writePolygon(const Polygon& polygon, JSAllocator& a) {
    JSValue array(rapidjson::kArrayType);
    for (const auto& ring : polygon)
        array.PushBack(writePoints(ring, a), a);
    return array;
}

JSValue writeGeometry(const Geometry& geometry, JSAllocator& a);

// Both names are stored by reference through StringRef, so they must outlive the result; the
// callers pass string literals. AddMember moves the coordinates out of the parameter instead of
// copying them.
JSValue geometryObject(const char* type, JSValue coordinates, const char* member, JSAllocator& a) {
    JSValue object(rapidjson::kObjectType);
    object.AddMember("type", rapidjson::StringRef(type), a);
    object.AddMember(rapidjson::StringRef(member), coordinates, a);
    return object;
}

// The branch is chosen at compile time from the variant's alternative. The last branch takes
// whatever the earlier ones do not name, so an alternative added to Geometry would be treated as a
// collection unless it gets a branch of its own.
JSValue writeGeometry(const Geometry& geometry, JSAllocator& a) {
    return std::visit(
        [&](const auto& g) -> JSValue {
            using T = std::decay_t<decltype(g)>;
            // An empty geometry is written as null, the form readGeometry turns back into an
            // EmptyGeometry.
            if constexpr (std::is_same_v<T, EmptyGeometry>)
                return JSValue(rapidjson::kNullType);
            else if constexpr (std::is_same_v<T, Point>)
                return geometryObject("Point", writePoint(g, a), "coordinates", a);
            else if constexpr (std::is_same_v<T, MultiPoint>)
                return geometryObject("MultiPoint", writePoints(g, a), "coordinates", a);
            else if constexpr (std::is_same_v<T, LineString>)
                return geometryObject("LineString", writePoints(g, a), "coordinates", a);
            else if constexpr (std::is_same_v<T, Polygon>)
                return geometryObject("Polygon", writePolygon(g, a), "coordinates", a);
            else if constexpr (std::is_same_v<T, MultiLineString>) {
                JSValue array(rapidjson::kArrayType);
                for (const auto& line : g)
                    array.PushBack(writePoints(line, a), a);
                return geometryObject("MultiLineString", std::move(array), "coordinates", a);
            } else if constexpr (std::is_same_v<T, MultiPolygon>) {
                JSValue array(rapidjson::kArrayType);
                for (const auto& polygon : g)
                    array.PushBack(writePolygon(polygon, a), a);
                return geometryObject("MultiPolygon", std::move(array), "coordinates", a);
            } else {
                // Items are written recursively under "geometries" instead of "coordinates",
                // matching what readGeometryObject looks for.
                JSValue array(rapidjson::kArrayType);
                for (const auto& item : g)
                    array.PushBack(writeGeometry(item, a), a);
                return geometryObject("GeometryCollection", std::move(array), "geometries", a);
            }
        },
        geometry.base());
}

// String values are copied into the allocator, while object keys are only referenced. The final
// branch passes booleans and numbers to the JSValue constructor of their own type, so signed,
// unsigned and double values stay distinct.
JSValue writeFeatureValue(const FeatureValue& value, JSAllocator& a) {
    return std::visit(
        [&](const auto& v) -> JSValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NullValue>)
                return JSValue(rapidjson::kNullType);
            else if constexpr (std::is_same_v<T, std::string>)
                return JSValue(v.data(), static_cast<rapidjson::SizeType>(v.size()), a);
            else if constexpr (std::is_same_v<T, std::vector<FeatureValue>>) {
                JSValue array(rapidjson::kArrayType);
                for (const auto& item : v)
                    array.PushBack(writeFeatureValue(item, a), a);
                return array;
            } else if constexpr (std::is_same_v<T, PropertyMap>) {
                JSValue object(rapidjson::kObjectType);
                for (const auto& [key, item] : v) {
                    // The reference carries an explicit length, so a key with an embedded zero
                    // character is written whole. It points into the map being visited, so that
                    // map must stay alive and unchanged.
                    object.AddMember(rapidjson::StringRef(key.data(), key.size()),
                                     writeFeatureValue(item, a), a);
                }
                return object;
            } else {
                return JSValue(v);
            }
        },
        value.base());
}

// Writes an id only when there is one, since readFeature refuses a null id. Geometry and
// properties are written even when empty, as null and {}; readFeature requires the geometry
// member.
JSValue writeFeature(const Feature& feature, JSAllocator& a) {
    JSValue object(rapidjson::kObjectType);
    object.AddMember("type", "Feature", a);
    if (!std::holds_alternative<NullValue>(feature.id)) {
        // The NullValue branch cannot be taken after the test above, but std::visit needs a
        // visitor that accepts each alternative.
        JSValue id = std::visit(
            [&](const auto& v) -> JSValue {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>)
                    return JSValue(v.data(), static_cast<rapidjson::SizeType>(v.size()), a);
                else if constexpr (std::is_same_v<T, NullValue>)
                    return JSValue(rapidjson::kNullType);
                else
                    return JSValue(v);
            },
            feature.id);
        object.AddMember("id", id, a);
    }
    object.AddMember("geometry", writeGeometry(feature.geometry, a), a);
    JSValue properties(rapidjson::kObjectType);
    for (const auto& [key, item] : feature.properties) {
        properties.AddMember(rapidjson::StringRef(key.data(), key.size()),
                             writeFeatureValue(item, a), a);
    }
    object.AddMember("properties", properties, a);
    return object;
}

}  // namespace

// maxDepth is the number of container levels still allowed. With 1, [1, 2] is read, because its
// items are scalars and pass at 0, while [[1]] throws at the inner array.
FeatureValue jsonToFeatureValue(const JSValue& value, std::size_t maxDepth) {
    if (maxDepth == 0 && (value.IsArray() || value.IsObject()))
        fail(nestingMessage);
    switch (value.GetType()) {
        case rapidjson::kNullType:
            return NullValue{};
        case rapidjson::kFalseType:
            return false;
        case rapidjson::kTrueType:
            return true;
        case rapidjson::kStringType:
            return std::string(value.GetString(), value.GetStringLength());
        case rapidjson::kNumberType:
            // Unsigned is tried first because a small non-negative integer passes both integer
            // tests. Integers outside both 64-bit ranges and numbers with a fraction fall through
            // to double.
            if (value.IsUint64())
                return value.GetUint64();
            if (value.IsInt64())
                return value.GetInt64();
            return value.GetDouble();
        case rapidjson::kArrayType: {
            std::vector<FeatureValue> result;
            result.reserve(value.Size());
            // The subtraction cannot wrap around: a container at maxDepth 0 has already thrown
            // above.
            for (const auto& item : value.GetArray())
                result.push_back(jsonToFeatureValue(item, maxDepth - 1));
            return result;
        }
        case rapidjson::kObjectType: {
            PropertyMap result;
            for (const auto& m : value.GetObject()) {
                result.emplace(std::string(m.name.GetString(), m.name.GetStringLength()),
                               jsonToFeatureValue(m.value, maxDepth - 1));
            }
            return result;
        }
    }
    return NullValue{};
}

// The first bad feature throws out of the loop, so a collection is never returned in part.
GeoJSON parseGeoJSON(const JSValue& value) {
    if (!value.IsObject())
        fail("GeoJSON must be an object");
    const JSValue* type = member(value, "type");
    if (!type)
        fail("GeoJSON must have a type property");
    if (isType(*type, "FeatureCollection")) {
        const JSValue* features = member(value, "features");
        if (!features)
            fail("FeatureCollection must have features property");
        if (!features->IsArray())
            fail("FeatureCollection features property must be an array");
        FeatureCollection collection;
        collection.reserve(features->Size());
        for (const auto& item : features->GetArray())
            collection.push_back(readFeature(item));
        return collection;
    }
    if (isType(*type, "Feature"))
        return readFeature(value);
    // Any type other than the two above is taken for a geometry, and readGeometryObject reports an
    // unknown one. Calling it directly is valid because value is known to be an object here.
    return readGeometryObject(value, 0);
}

// The alternative held decides the form: a bare geometry is not wrapped in a feature, so an
// EmptyGeometry at the top is written as a plain null, which parseGeoJSON does not accept as
// input.
JSValue geoJSONToJSON(const GeoJSON& geoJSON, JSAllocator& allocator) {
    return std::visit(
        [&](const auto& v) -> JSValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Geometry>)
                return writeGeometry(v, allocator);
            else if constexpr (std::is_same_v<T, Feature>)
                return writeFeature(v, allocator);
            else {
                JSValue object(rapidjson::kObjectType);
                object.AddMember("type", "FeatureCollection", allocator);
                JSValue features(rapidjson::kArrayType);
                for (const auto& feature : v)
                    features.PushBack(writeFeature(feature, allocator), allocator);
                object.AddMember("features", features, allocator);
                return object;
            }
        },
        geoJSON);
}

}  // namespace map::style::conversion
