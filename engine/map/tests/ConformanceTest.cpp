// Runs the public conformance cases of the style expression language.
#include "TestFeature.h"
#include "base/BuildTree.h"
#include "map/style/conversion/Function.h"
#include "map/style/conversion/GeoJSON.h"
#include "map/style/expression/AllExpressions.h"
#include "map/util/FeatureValueWriter.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace map::style::expression {
namespace {

namespace fs = std::filesystem;

// Cases this engine handles differently, each with its reason.
const std::map<std::string, std::string> deviations = {
    {"array/invalid-length/expression", "the length message ends with a period here"},
    {"array/invalid-length/non-integer", "the length message ends with a period here"},
    {"array/invalid-length/string", "the length message ends with a period here"},
    {"collator/accent-not-equals-en",
     "collators compare bytes with ASCII case folding only, not by locale"},
    {"collator/base-equals-en",
     "collators compare bytes with ASCII case folding only, not by locale"},
    {"collator/base-gt-en", "collators compare bytes with ASCII case folding only, not by locale"},
    {"collator/diacritic-omitted-en",
     "collators compare bytes with ASCII case folding only, not by locale"},
    {"collator/variable-lteq",
     "collators compare bytes with ASCII case folding only, not by locale"},
    {"collator/variable-not-equals",
     "collators compare bytes with ASCII case folding only, not by locale"},
    {"distance/expression-geometry", "the GeoJSON argument messages differ"},
    {"distance/from-line/to-line-perpendicular",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/from-point/to-line-nearby",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/from-point/to-line-through-point-horizontal",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/from-point/to-line-through-point-vertical",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/from-point/to-polygon-hole",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/from-point/to-polygon-nearby",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/from-simple-polygon/to-polygon-hole",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/from-simple-polygon/to-polygon-inside",
     "the feature spans farther than 16-bit tile coordinates reach at zoom 20"},
    {"distance/invalid-geometry", "the GeoJSON argument messages differ"},
    {"elevation/basic", "operator \"elevation\" is not part of this engine"},
    {"format/data-driven-vertical-align",
     "the \"vertical-align\" option of \"format\" does not exist here"},
    {"format/unknown-vertical-align",
     "the \"vertical-align\" option of \"format\" does not exist here"},
    {"global-state/empty", "operator \"global-state\" is not part of this engine"},
    {"global-state/false/empty-string", "operator \"global-state\" is not part of this engine"},
    {"global-state/false/null", "operator \"global-state\" is not part of this engine"},
    {"global-state/false/zero", "operator \"global-state\" is not part of this engine"},
    {"global-state/invalid-property-arg", "operator \"global-state\" is not part of this engine"},
    {"global-state/missing-property-arg", "operator \"global-state\" is not part of this engine"},
    {"global-state/null", "operator \"global-state\" is not part of this engine"},
    {"global-state/projection-invalid-value",
     "property type \"projectionDefinition\" is not used by this engine"},
    {"global-state/true/true", "operator \"global-state\" is not part of this engine"},
    {"image/invalid-image-name/boolean", "\"image\" reports only the subtype error of its name"},
    {"image/invalid-image-name/non-string-expression",
     "\"image\" reports only the subtype error of its name"},
    {"image/invalid-image-name/number", "\"image\" reports only the subtype error of its name"},
    {"in/assert-array", "a null needle gives false"},
    {"in/invalid-needle-literal-array",
     "the needle message names boolean, string or number and ends with a period"},
    {"index-of/assert-array", "operator \"index-of\" is not part of this engine"},
    {"index-of/invalid-haystack", "operator \"index-of\" is not part of this engine"},
    {"index-of/invalid-needle-literal-array", "operator \"index-of\" is not part of this engine"},
    {"index-of/literal-string", "operator \"index-of\" is not part of this engine"},
    {"index-of/missing-haystack", "operator \"index-of\" is not part of this engine"},
    {"index-of/multiple-match-array", "operator \"index-of\" is not part of this engine"},
    {"index-of/unexpected-fourth-arg", "operator \"index-of\" is not part of this engine"},
    {"index-of/with-from-index", "operator \"index-of\" is not part of this engine"},
    {"index-of/with-negative-from-index", "operator \"index-of\" is not part of this engine"},
    {"interpolate/cubic-bezier", "the Bezier factor starts from a single-precision linear factor"},
    {"interpolate/exponential-2-args", "\"exponential\" takes exactly one base"},
    {"interpolate/exponential-color", "eight-digit hexadecimal colours are not CSS level 3"},
    {"interpolate/linear-color-array", "property type \"colorArray\" is not used by this engine"},
    {"interpolate/projection/global-state",
     "property type \"projectionDefinition\" is not used by this engine"},
    {"interpolate/projection/higher-than-stop",
     "property type \"projectionDefinition\" is not used by this engine"},
    {"interpolate/projection/linear",
     "property type \"projectionDefinition\" is not used by this engine"},
    {"interpolate/projection/same-from-to",
     "property type \"projectionDefinition\" is not used by this engine"},
    {"interpolate/uninterpolable-output/null", "property type \"null\" is not used by this engine"},
    {"interpolate-hcl/linear-color", "operator \"interpolate-hcl\" is not part of this engine"},
    {"interpolate-hcl/uninterpolable-output/bare-color-array",
     "operator \"interpolate-hcl\" is not part of this engine"},
    {"interpolate-hcl/uninterpolable-output/bare-number-array",
     "operator \"interpolate-hcl\" is not part of this engine"},
    {"interpolate-hcl/uninterpolable-output/boolean",
     "operator \"interpolate-hcl\" is not part of this engine"},
    {"interpolate-hcl/uninterpolable-output/null",
     "property type \"null\" is not used by this engine"},
    {"interpolate-hcl/uninterpolable-output/number",
     "operator \"interpolate-hcl\" is not part of this engine"},
    {"interpolate-hcl/uninterpolable-output/number-array",
     "property type \"numberArray\" is not used by this engine"},
    {"interpolate-hcl/uninterpolable-output/string",
     "operator \"interpolate-hcl\" is not part of this engine"},
    {"interpolate-lab/linear-color", "operator \"interpolate-lab\" is not part of this engine"},
    {"interpolate-lab/linear-color-array",
     "property type \"colorArray\" is not used by this engine"},
    {"interpolate-lab/uninterpolable-output/bare-number-array",
     "operator \"interpolate-lab\" is not part of this engine"},
    {"interpolate-lab/uninterpolable-output/boolean",
     "operator \"interpolate-lab\" is not part of this engine"},
    {"interpolate-lab/uninterpolable-output/null",
     "property type \"null\" is not used by this engine"},
    {"interpolate-lab/uninterpolable-output/number-array",
     "property type \"numberArray\" is not used by this engine"},
    {"interpolate-lab/uninterpolable-output/projection",
     "property type \"projectionDefinition\" is not used by this engine"},
    {"is-supported-script/default", "operator \"is-supported-script\" is not part of this engine"},
    {"join/empty-array", "operator \"join\" is not part of this engine"},
    {"join/empty-item", "operator \"join\" is not part of this engine"},
    {"join/empty-separator", "operator \"join\" is not part of this engine"},
    {"join/non-array", "operator \"join\" is not part of this engine"},
    {"join/numbers", "operator \"join\" is not part of this engine"},
    {"legacy/identity/color_array", "property type \"colorArray\" is not used by this engine"},
    {"legacy/identity/number_array", "property type \"numberArray\" is not used by this engine"},
    {"legacy/exponential/color-hcl",
     "legacy functions blend colours in RGB; their \"colorSpace\" is not read"},
    {"legacy/identity/enum-default",
     "enumeration functions are converted with the type string, so a value outside the "
     "enumeration is not replaced by the default"},
    {"legacy/interval/tokens-zoom",
     "the style document converts functions without token conversion: \"{b}\" stays text"},
    {"length/surrogate-pair", "\"length\" counts UTF-8 bytes"},
    {"number-format/currency", "\"number-format\" always writes six fixed decimals"},
    {"number-format/currency-and-unit",
     "the \"unit\" option of \"number-format\" does not exist here"},
    {"number-format/default", "\"number-format\" always writes six fixed decimals"},
    {"number-format/precision", "\"number-format\" always writes six fixed decimals"},
    {"resolved-locale/basic",
     "the resolved locale is always empty and \"collator\" counts as feature-dependent"},
    {"semiliteral/empty", "operator \"semiliteral\" is not part of this engine"},
    {"semiliteral/get-offset-components", "operator \"semiliteral\" is not part of this engine"},
    {"semiliteral/mixed-expressions", "operator \"semiliteral\" is not part of this engine"},
    {"semiliteral/scale-offset", "operator \"semiliteral\" is not part of this engine"},
    {"semiliteral/string", "operator \"semiliteral\" is not part of this engine"},
    {"semiliteral/string-array", "operator \"semiliteral\" is not part of this engine"},
    {"slice/invalid-input-arg", "operator \"slice\" is not part of this engine"},
    {"slice/invalid-start-index", "operator \"slice\" is not part of this engine"},
    {"slice/missing-input-arg", "operator \"slice\" is not part of this engine"},
    {"slice/missing-start-index-arg", "operator \"slice\" is not part of this engine"},
    {"slice/string-one-index", "operator \"slice\" is not part of this engine"},
    {"slice/string-two-indexes", "operator \"slice\" is not part of this engine"},
    {"slice/surrogate-pair", "operator \"slice\" is not part of this engine"},
    {"slice/unexpected-fourth-arg", "operator \"slice\" is not part of this engine"},
    {"split/empty-separator", "operator \"split\" is not part of this engine"},
    {"split/number-like", "operator \"split\" is not part of this engine"},
    {"split/separator-multiple", "operator \"split\" is not part of this engine"},
    {"split/separator-not-found", "operator \"split\" is not part of this engine"},
    {"within/invalid-geojson", "the GeoJSON argument messages differ"},
    {"within/line-within-collection-of-polygons",
     "only the first polygon feature of a collection is used"},
    {"within/point-within-collection-of-multipolygons",
     "only the first polygon feature of a collection is used"},
    {"within/point-within-collection-of-polygons",
     "only the first polygon feature of a collection is used"},
};

// A file that cannot be opened gives an empty string and no error here. The JSON parser rejects an
// empty document, so the test still stops with the name of the case.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Has three outcomes that runCase tells apart. A known type is returned. A spec without a type
// string gives nullopt and leaves the message alone, so the expression is parsed without an
// expected type. An unknown type gives nullopt with the message filled in, which fails the case.
std::optional<type::Type> typeFromSpec(const JSValue& spec, std::string& unsupported) {
    const auto typeIt = spec.FindMember("type");
    if (typeIt == spec.MemberEnd() || !typeIt->value.IsString())
        return std::nullopt;
    const std::string name = typeIt->value.GetString();
    if (name == "number")
        return type::Number;
    // Enumerations are treated as plain strings, so the list of permitted values is not checked.
    if (name == "string" || name == "enum")
        return type::String;
    if (name == "boolean")
        return type::Boolean;
    if (name == "color")
        return type::Color;
    if (name == "formatted")
        return type::Formatted;
    if (name == "resolvedImage")
        return type::Image;
    if (name == "array") {
        // A missing or unrecognised item type leaves the general value type, so the array accepts
        // mixed items.
        type::Type item = type::Value;
        const auto valueIt = spec.FindMember("value");
        if (valueIt != spec.MemberEnd() && valueIt->value.IsString()) {
            const std::string v = valueIt->value.GetString();
            if (v == "number")
                item = type::Number;
            else if (v == "string")
                item = type::String;
            else if (v == "boolean")
                item = type::Boolean;
        }
        std::optional<std::size_t> length;
        const auto lengthIt = spec.FindMember("length");
        // A negative or fractional length is not an unsigned integer and is ignored like a missing
        // one, leaving the array length open.
        if (lengthIt != spec.MemberEnd() && lengthIt->value.IsUint())
            length = lengthIt->value.GetUint();
        return type::Array(item, length);
    }
    // The text becomes the failure reason of the case, for example "property type colorArray".
    unsupported = "property type " + name;
    return std::nullopt;
}

// Builds a feature from the case's GeoJSON-like description, projected into the tile.
std::unique_ptr<test::TestFeature> makeFeature(const JSValue& description,
                                               const CanonicalTileID* tile) {
    auto feature = std::make_unique<test::TestFeature>();
    const auto properties = description.FindMember("properties");
    if (properties != description.MemberEnd() && properties->value.IsObject()) {
        for (const auto& m : properties->value.GetObject()) {
            feature->properties.emplace(m.name.GetString(),
                                        conversion::jsonToFeatureValue(m.value));
        }
    }
    // Properties are read as decoded tile features give them, through their index.
    feature->indexProperties();
    // The order of the number tests decides the stored type. 5 satisfies both integer tests and is
    // kept as unsigned, -5 falls through to signed, and 1.5 ends up as a double. An id of another
    // kind, such as null, leaves the feature's id untouched.
    const auto id = description.FindMember("id");
    if (id != description.MemberEnd()) {
        if (id->value.IsString())
            feature->id = std::string(id->value.GetString());
        else if (id->value.IsUint64())
            feature->id = id->value.GetUint64();
        else if (id->value.IsInt64())
            feature->id = id->value.GetInt64();
        else if (id->value.IsNumber())
            feature->id = id->value.GetDouble();
    }
    const auto geometry = description.FindMember("geometry");
    // A null geometry is not an object and leaves the feature without points. A geometry object
    // must have both "type" and "coordinates", since rapidjson asserts when a member looked up
    // with brackets is missing.
    if (geometry != description.MemberEnd() && geometry->value.IsObject()) {
        const std::string type = geometry->value["type"].GetString();
        const JSValue& coordinates = geometry->value["coordinates"];
        // Cases without a tile are projected relative to a default tile id.
        const CanonicalTileID origin = tile ? *tile : CanonicalTileID{};
        // Keeps the points in their given order; it neither closes a ring nor changes its
        // direction.
        auto ring = [&](const JSValue& points) {
            TileRing result;
            for (const auto& p : points.GetArray())
                result.push_back(test::lngLatToTile(p[0].GetDouble(), p[1].GetDouble(), origin));
            return result;
        };
        if (type == "Point") {
            // The numbers are the geometry types of vector tiles: 1 for points, 2 for lines, 3 for
            // polygons. Single and multiple forms share a number and differ just in how much
            // geometry follows.
            feature->type = 1;
            feature->geometry = {{test::lngLatToTile(coordinates[0].GetDouble(),
                                                     coordinates[1].GetDouble(), origin)}};
        } else if (type == "MultiPoint") {
            feature->type = 1;
            // The points go into one list, so a MultiPoint of three positions gives one entry of
            // three points and not three entries.
            feature->geometry = {ring(coordinates)};
        } else if (type == "LineString") {
            feature->type = 2;
            feature->geometry = {ring(coordinates)};
        } else if (type == "MultiLineString" || type == "Polygon") {
            // Both forms are nested equally deep, as lists of point lists, so they share the loop
            // and differ in the type number alone.
            feature->type = type == "Polygon" ? 3 : 2;
            for (const auto& line : coordinates.GetArray())
                feature->geometry.push_back(ring(line));
        } else if (type == "MultiPolygon") {
            feature->type = 3;
            // The rings of the polygons are appended to one flat list, each polygon's rings in
            // sequence. Two polygons with one hole each give four entries, and the grouping is no
            // longer stored.
            for (const auto& polygon : coordinates.GetArray()) {
                for (const auto& line : polygon.GetArray())
                    feature->geometry.push_back(ring(line));
            }
        }
    }
    return feature;
}

// The expected numbers are written with six significant figures: they match
// when they differ by less than one unit in the sixth figure.
const JSValue* firstPosition(const JSValue& coordinates) {
    // Walks down through first elements until it reaches a list that does not start with another
    // list. For [[10,20],[30,40]] the first element is an array, so the walk moves to [10,20],
    // whose first element is a number, and stops there. An empty list or one with fewer than two
    // elements gives null.
    const JSValue* p = &coordinates;
    while (p->IsArray() && p->Size() > 0 && (*p)[0].IsArray())
        p = &(*p)[0];
    return p->IsArray() && p->Size() >= 2 ? p : nullptr;
}

// Returns the given tile when there is no geometry, no first position, or when the whole feature
// can be expressed in it. Otherwise it picks the tile of the same zoom around the first position.
// That choice is not tested again, so a feature that is itself too wide still does not fit;
// several distance cases are listed as deviations for that reason.
CanonicalTileID tileForFeature(const JSValue& description, CanonicalTileID tile) {
    const auto geometry = description.FindMember("geometry");
    if (geometry == description.MemberEnd() || !geometry->value.IsObject())
        return tile;
    const JSValue* first = firstPosition(geometry->value["coordinates"]);
    if (!first)
        return tile;
    // Width of the whole world in tile units, with 8192 units to a tile: 8192 at zoom 0 and 16384
    // at zoom 1.
    const double size = std::ldexp(8192.0, tile.z);
    // Projects each position a second time in double precision and compares it with the stored
    // tile point. Rounding keeps the two less than one unit apart, while a position at, say, 70000
    // units cannot be held in 16 bits and so differs by far more.
    auto fits = [&](const CanonicalTileID& t) {
        bool ok = true;
        // A std::function is used because the visitor calls itself for nested lists, whatever the
        // depth of the geometry type.
        std::function<void(const JSValue&)> visit = [&](const JSValue& v) {
            if (!v.IsArray())
                return;
            // A list starting with a number is a position and ends the descent; other lists are
            // searched item by item.
            if (v.Size() >= 2 && v[0].IsNumber()) {
                const TilePoint p = test::lngLatToTile(v[0].GetDouble(), v[1].GetDouble(), t);
                // At zoom 1, longitude 90 gives 270 / 360 * 16384 = 12288, and less 8192 for tile
                // column 1 that is 4096, the middle of the tile.
                const double x = (v[0].GetDouble() + 180.0) / 360.0 * size - double(t.x) * 8192.0;
                const double y =
                    (180.0 - 180.0 / M_PI *
                                 std::log(std::tan(M_PI / 4 + v[1].GetDouble() * M_PI / 360.0))) /
                        360.0 * size -
                    double(t.y) * 8192.0;
                ok = ok && std::fabs(x - p.x) < 1 && std::fabs(y - p.y) < 1;
                return;
            }
            for (const auto& item : v.GetArray())
                visit(item);
        };
        visit(geometry->value["coordinates"]);
        return ok;
    };
    if (fits(tile))
        return tile;
    // Here the division by 8192 gives a position counted in tiles, and rounding down gives the
    // column. Longitude 90 at zoom 1 gives 1.5 and so column 1.
    const double x = ((*first)[0].GetDouble() + 180.0) / 360.0 * size / 8192.0;
    const double lat = (*first)[1].GetDouble();
    // The same Web Mercator formula as in the check above, with rows counted from the north:
    // latitude 0 at zoom 1 gives 1.0 and so row 1.
    const double y = (180.0 - 180.0 / M_PI * std::log(std::tan(M_PI / 4 + lat * M_PI / 360.0))) /
                     360.0 * size / 8192.0;
    return CanonicalTileID{tile.z, static_cast<uint32_t>(std::floor(x)),
                           static_cast<uint32_t>(std::floor(y))};
}

// Compares with a tolerance that scales with the numbers, and lets NaN match NaN, which plain
// equality would refuse.
bool numbersMatch(double expected, double actual) {
    if (std::isnan(expected) || std::isnan(actual))
        return std::isnan(expected) && std::isnan(actual);
    // Settles equal infinities and two zeros before the logarithm below, which has no finite value
    // for either.
    if (expected == actual)
        return true;
    if (std::isinf(expected) || std::isinf(actual))
        return false;
    const double magnitude = std::max(std::fabs(expected), std::fabs(actual));
    // Close to zero a relative tolerance would become meaninglessly small, so a fixed one takes
    // over. An expected 0 thus accepts a result such as 1e-13.
    if (magnitude < 1e-9)
        return std::fabs(expected - actual) < 1e-12;
    // One unit in the sixth significant figure. For 123.456 the logarithm rounds down to 2, and 2
    // - 5 gives a unit of 0.001, so 123.4565 matches and 123.458 does not.
    const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 5);
    return std::fabs(expected - actual) < unit;
}

bool valueMatches(const JSValue& expected, const Value& actual);

// Accepts a list of four numbers in the order red, green, blue, alpha, or an object with the keys
// r, g, b and a. The components are compared as Color stores them, without conversion. Another
// form, such as a colour string, does not match.
bool colorMatches(const JSValue& expected, const Color& c) {
    if (expected.IsArray() && expected.Size() == 4) {
        const float components[4] = {c.r, c.g, c.b, c.a};
        for (rapidjson::SizeType i = 0; i < 4; ++i) {
            if (!expected[i].IsNumber() || !numbersMatch(expected[i].GetDouble(), components[i]))
                return false;
        }
        return true;
    }
    if (expected.IsObject()) {
        return numbersMatch(expected["r"].GetDouble(), c.r) &&
               numbersMatch(expected["g"].GetDouble(), c.g) &&
               numbersMatch(expected["b"].GetDouble(), c.b) &&
               numbersMatch(expected["a"].GetDouble(), c.a);
    }
    return false;
}

// Compares section by section and in order. For each optional part it first checks that both sides
// agree on whether the part is present and then compares the contents, so no value is read from a
// JSON null.
bool formattedMatches(const JSValue& expected, const Formatted& formatted) {
    if (!expected.IsObject() || !expected.HasMember("sections"))
        return false;
    const JSValue& sections = expected["sections"];
    // The equal count makes the index below valid on both sides.
    if (sections.Size() != formatted.sections.size())
        return false;
    for (rapidjson::SizeType i = 0; i < sections.Size(); ++i) {
        const JSValue& e = sections[i];
        const FormattedSection& s = formatted.sections[i];
        if (e["text"].GetString() != s.text)
            return false;
        const JSValue& image = e["image"];
        // JSON null stands for a section without an image, so the two conditions have to agree:
        // null with no image, or something else with one.
        if (image.IsNull() != !s.image)
            return false;
        if (s.image) {
            // The expected image may be a bare name or an object carrying the name; its
            // availability is not compared here.
            const JSValue& name = image.IsObject() ? image["name"] : image;
            if (!name.IsString() || name.GetString() != s.image->name)
                return false;
        }
        if (e["scale"].IsNull() != !s.fontScale)
            return false;
        if (s.fontScale && !numbersMatch(e["scale"].GetDouble(), *s.fontScale))
            return false;
        if (e["fontStack"].IsNull() != !s.textFont)
            return false;
        if (s.textFont) {
            // The expected font stack is one string, so the names are joined with commas and no
            // space: fonts A and B give "A,B".
            std::string joined;
            for (std::size_t k = 0; k < s.textFont->size(); ++k)
                joined += (k ? "," : "") + (*s.textFont)[k];
            if (e["fontStack"].GetString() != joined)
                return false;
        }
        if (e["textColor"].IsNull() != !s.textColor)
            return false;
        if (s.textColor && !colorMatches(e["textColor"], *s.textColor))
            return false;
    }
    return true;
}

// Chooses the comparison by the type of the actual value and then demands the fitting JSON type,
// so a number never matches its text. Arrays and objects recurse, which applies the number
// tolerance at each depth.
bool valueMatches(const JSValue& expected, const Value& actual) {
    if (actual.is<NullValue>())
        return expected.IsNull();
    if (actual.is<bool>())
        return expected.IsBool() && expected.GetBool() == actual.get<bool>();
    if (actual.is<double>())
        return expected.IsNumber() && numbersMatch(expected.GetDouble(), actual.get<double>());
    if (actual.is<std::string>())
        return expected.IsString() && expected.GetString() == actual.get<std::string>();
    if (actual.is<Color>())
        return colorMatches(expected, actual.get<Color>());
    if (actual.is<Formatted>())
        return formattedMatches(expected, actual.get<Formatted>());
    if (actual.is<Image>()) {
        const auto& image = actual.get<Image>();
        // An expected string checks the name alone. An object also checks availability, but just
        // when it mentions it.
        if (expected.IsString())
            return image.name == expected.GetString();
        return expected.IsObject() && expected.HasMember("name") &&
               image.name == expected["name"].GetString() &&
               (!expected.HasMember("available") ||
                expected["available"].GetBool() == image.available);
    }
    // Collators are compared no further than the expected value being an object.
    if (actual.is<Collator>())
        return expected.IsObject();
    if (actual.is<ValueArray>()) {
        const auto& array = actual.get<ValueArray>();
        if (!expected.IsArray() || expected.Size() != array.size())
            return false;
        for (rapidjson::SizeType i = 0; i < expected.Size(); ++i) {
            if (!valueMatches(expected[i], array[i]))
                return false;
        }
        return true;
    }
    // Reached when none of the tests above applied, so the value is taken to be an object without
    // asking. A further value type would need its own branch before this point.
    const auto& object = actual.get<ValueObject>();
    // With equal member counts, finding each expected key is enough to show that the actual object
    // has no extra ones.
    if (!expected.IsObject() || expected.MemberCount() != object.size())
        return false;
    for (const auto& m : expected.GetObject()) {
        const auto it = object.find(m.name.GetString());
        if (it == object.end() || !valueMatches(m.value, it->second))
            return false;
    }
    return true;
}

// Result of one case. The reason is meaningful just when the case did not pass.
struct CaseOutcome {
    bool passed = true;
    std::string why;
};

// Runs one case in stages: read the expected type, parse or convert the expression, compare errors
// or compiled properties, check the serialised form, then evaluate each input. Stages that cannot
// continue return at once; other mismatches are recorded and the run goes on. A case that expects
// errors ends after comparing them and is not evaluated.
CaseOutcome runCase(const JSDocument& doc) {
    CaseOutcome outcome;
    // Keeps the first reason, since later mismatches are often consequences of it. Calling it
    // again is harmless.
    auto fail = [&](std::string why) {
        if (outcome.passed)
            outcome.why = std::move(why);
        outcome.passed = false;
    };

    std::optional<type::Type> expectedType;
    if (doc.HasMember("propertySpec")) {
        std::string unsupported;
        expectedType = typeFromSpec(doc["propertySpec"], unsupported);
        if (!unsupported.empty()) {
            fail(unsupported);
            return outcome;
        }
    }
    // Legacy function objects go through the style document's own conversion, and an evaluation
    // that fails falls back to the property's default as a style layer's value does.
    const bool legacy = doc["expression"].IsObject();
    // Filled in just for legacy functions. For ordinary expressions it stays empty, so a failed
    // evaluation remains an error.
    std::optional<Value> propertyDefault;
    ParsingContext ctx(expectedType);
    ParseResult parsed;
    if (legacy) {
        // The conversion is given the property type, so a legacy function cannot be handled
        // without one.
        if (!expectedType) {
            fail("legacy function without a property type");
            return outcome;
        }
        conversion::Error error;
        if (auto converted = conversion::convertFunctionToExpression(
                *expectedType, Convertible(doc["expression"]), error, false)) {
            parsed = std::move(converted);
        } else {
            // Puts the converter's message into the parsing context, so the error comparison below
            // works the same way for both routes.
            ctx.error(error.message);
        }
        // The member is known to exist here, because the expected type can come from nowhere else.
        const JSValue& spec = doc["propertySpec"];
        if (spec.HasMember("default")) {
            const JSValue& fallback = spec["default"];
            // A colour default is written as a string and must become a Color; left as a string it
            // would not match an expected colour. Other defaults go through the general JSON
            // conversion.
            if (expectedType->is<type::ColorType>() && fallback.IsString())
                propertyDefault = Value(*Color::parse(fallback.GetString()));
            else
                propertyDefault = toExpressionValue(conversion::jsonToFeatureValue(fallback));
        }
    } else {
        parsed = ctx.parseLayerPropertyExpression(Convertible(doc["expression"]));
    }

    const JSValue& expected = doc["expected"];
    const JSValue& compiled = expected["compiled"];
    const std::string result = compiled["result"].GetString();
    if (result == "error") {
        if (parsed) {
            fail("compiled although errors were expected");
            return outcome;
        }
        const JSValue& errors = compiled["errors"];
        const auto& actual = ctx.getErrors();
        // The count is compared first so that the loop can index both lists. Errors are then
        // matched by position, which makes their order part of the expectation, and both key and
        // message must be equal.
        if (errors.Size() != actual.size()) {
            fail("error count: " + ctx.getCombinedErrors());
            return outcome;
        }
        for (rapidjson::SizeType i = 0; i < errors.Size(); ++i) {
            if (errors[i]["key"].GetString() != actual[i].key ||
                errors[i]["error"].GetString() != actual[i].message) {
                fail("error: " + actual[i].key + ": " + actual[i].message);
            }
        }
        return outcome;
    }
    // Past this check the parse result can be dereferenced.
    if (!parsed) {
        fail("parse failed: " + ctx.getCombinedErrors());
        return outcome;
    }
    const Expression& expression = **parsed;
    // These three properties are checked where the case names them. A mismatch does not return, so
    // the later stages still run, but their reasons would not replace this one.
    if (compiled.HasMember("type") &&
        type::toString(expression.getType()) != compiled["type"].GetString()) {
        fail("type " + type::toString(expression.getType()));
    }
    if (compiled.HasMember("isFeatureConstant") &&
        compiled["isFeatureConstant"].GetBool() != isFeatureConstant(expression)) {
        fail("feature constancy");
    }
    if (compiled.HasMember("isZoomConstant") &&
        compiled["isZoomConstant"].GetBool() != isZoomConstant(expression)) {
        fail("zoom constancy");
    }

    // Serialization round trip: the serialized form parses back into an
    // expression that serializes to the same JSON. (Converted legacy functions hold placeholder
    // error nodes, which have no parsable form.)
    if (!legacy) {
        // Produces the JSON text of an expression, used for both sides of the round trip.
        auto write = [](const Expression& e) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            util::writeFeatureValue(writer, e.serialize());
            return std::string(buffer.GetString());
        };
        const std::string text = write(expression);
        JSDocument serialized;
        // Full precision makes rapidjson read each number to the nearest double. The default,
        // faster parsing can be off in the last digits, and the comparison below would then report
        // a difference the expression did not cause.
        serialized.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
        // A fresh context keeps errors of the second parse apart from the first, and the same
        // expected type makes both parses work under the same conditions.
        ParsingContext again(expectedType);
        auto reparsed = again.parseLayerPropertyExpression(Convertible(serialized));
        if (!reparsed) {
            fail("serialized form does not parse: " + text);
        } else {
            JSDocument rewritten;
            rewritten.Parse<rapidjson::kParseFullPrecisionFlag>(write(**reparsed).c_str());
            // Compares parsed documents and not text, so the order of object members makes no
            // difference.
            if (!(rewritten == serialized))
                fail("round trip of " + text);
        }
    }

    // Some cases test compilation alone and end here.
    if (!expected.HasMember("outputs") || !doc.HasMember("inputs"))
        return outcome;
    const JSValue& inputs = doc["inputs"];
    const JSValue& outputs = expected["outputs"];
    // An input is a pair: the global values at index 0 and the feature at index 1. Inputs and
    // outputs correspond by position, and the shorter list sets the number of evaluations.
    for (rapidjson::SizeType i = 0; i < inputs.Size() && i < outputs.Size(); ++i) {
        const JSValue& globals = inputs[i][0];
        // The context holds pointers to the image set, the tile and the feature, so these must
        // live until the evaluation is done. Declaring them inside the loop also keeps values of
        // one input from reaching the next.
        EvaluationContext context;
        std::set<std::string> images;
        CanonicalTileID tile;
        if (globals.HasMember("zoom"))
            context.zoom = globals["zoom"].GetFloat();
        if (globals.HasMember("heatmapDensity"))
            context.rampParameter = globals["heatmapDensity"].GetDouble();
        if (globals.HasMember("availableImages")) {
            for (const auto& name : globals["availableImages"].GetArray())
                images.insert(name.GetString());
            // Set even for an empty list, which keeps "no images available" distinct from a case
            // that does not mention images.
            context.availableImages = &images;
        }
        if (globals.HasMember("canonicalID")) {
            const JSValue& id = globals["canonicalID"];
            tile = {static_cast<uint8_t>(id["z"].GetUint()), id["x"].GetUint(), id["y"].GetUint()};
            // The context points at the local variable, so when the tile is replaced below the
            // expression sees the new one too, and it agrees with the tile the feature is
            // projected into.
            context.tileId = &tile;
        }
        // Tile coordinates are 16-bit: a feature far outside the case's tile is
        // placed in the tile of the same zoom that holds its first position,
        // which changes no geographic result.
        if (context.tileId)
            tile = tileForFeature(inputs[i][1], tile);
        // Without a canonicalID the pointer is null and makeFeature falls back to its default
        // tile.
        auto feature = makeFeature(inputs[i][1], context.tileId);
        context.feature = feature.get();
        EvaluationResult value = expression.evaluate(context);
        // Replaces a failed evaluation by the property default before the comparison, so an output
        // of a legacy case with a default is compared with that value and not with the error.
        if (!value && propertyDefault)
            value = *propertyDefault;
        const JSValue& want = outputs[i];
        // An expected error is written as an object with an "error" member. It is enough that the
        // evaluation fails; the message is not compared.
        if (want.IsObject() && want.HasMember("error")) {
            if (value)
                fail("output " + std::to_string(i) + ": expected an error, got " +
                     stringify(*value));
        } else if (!value) {
            fail("output " + std::to_string(i) + ": " + value.error().message);
        } else if (!valueMatches(want, *value)) {
            fail("output " + std::to_string(i) + ": got " + stringify(*value));
        }
    }
    return outcome;
}

// Collects the cases, runs them one by one and sorts the results into passes, listed deviations
// and unexpected failures. Failures are gathered and reported at the end, so one failing case does
// not hide the others.
TEST(ConformanceTest, StyleExpressionCases) {
    const fs::path root =
        fs::path(buildtree::sharedDir()) / "data/conformance/style-expressions/tests";
    // The case data is optional for a build, so its absence skips the test and does not fail it.
    if (!fs::exists(root))
        ORVANTA_SKIP() << "conformance data not present";
    std::vector<fs::path> cases;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // A case is a directory containing a file of this name; its place below the root gives the
        // case its name.
        if (entry.path().filename() == "test.json")
            cases.push_back(entry.path());
    }
    // Directory iteration has no defined order, so sorting keeps the reports the same from run to
    // run.
    std::sort(cases.begin(), cases.end());

    std::size_t passed = 0;
    std::size_t deviated = 0;
    std::vector<std::string> unexpected;
    std::vector<std::string> fixedDeviations;
    for (const auto& path : cases) {
        // The path of the directory relative to the root is the key in the deviation list:
        // tests/array/invalid-length/string/test.json becomes "array/invalid-length/string".
        const std::string name = fs::relative(path.parent_path(), root).string();
        JSDocument doc;
        doc.Parse<rapidjson::kParseFullPrecisionFlag>(readFile(path).c_str());
        // Unlike a failing case, a file that is not valid JSON ends the whole test here, with the
        // case name in the message.
        ASSERT_FALSE(doc.HasParseError()) << name;
        const CaseOutcome outcome = runCase(doc);
        // Being listed does not skip a case. It still runs, which is how an entry that is no
        // longer needed gets noticed.
        const bool listed = deviations.count(name) > 0;
        if (outcome.passed) {
            ++passed;
            if (listed)
                fixedDeviations.push_back(name);
        } else if (listed) {
            ++deviated;
        } else {
            // The reason is kept with the name, since the outcome itself is gone after this
            // iteration.
            unexpected.push_back(name + " — " + outcome.why);
        }
    }
    std::cout << "style expression conformance: " << passed << " of " << cases.size()
              << " cases pass, " << deviated << " listed deviations" << std::endl;
    // Adds one non-fatal failure per case, so the complete list appears in a single run.
    for (const auto& u : unexpected)
        ADD_FAILURE() << "unexpected failure: " << u;
    // A listed case that passes is printed and does not fail the test; its entry in the list can
    // then be removed.
    for (const auto& f : fixedDeviations)
        std::cout << "listed deviation now passes: " << f << std::endl;
}

}  // namespace
}  // namespace map::style::expression
