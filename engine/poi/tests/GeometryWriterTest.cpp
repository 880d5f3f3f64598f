/*
 * Pins down the text that the GeoJSON, GPX and KML writers and the one-point functions produce.
 * The helpers build a point feature and send a whole collection through a writer into a string. A
 * missing part or, in KML, a geometry other than a point is noted in errors() while writing goes
 * on; a property value of an unsupported type throws. Several cases compare complete documents, so
 * a changed indent or line break in a writer needs the same change here.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/Exceptions.h"
#include "poi/GeometryWriter.h"

namespace {

// x is the longitude and y the latitude: point(7.5, 46.25) comes out in GPX as lat 46.25, lon 7.5.
map::Feature point(double x, double y, map::PropertyMap properties) {
    map::Feature feature;
    feature.geometry = map::Point{x, y};
    feature.properties = std::move(properties);
    return feature;
}

// The format must be one the factory knows, since the writer is used without a null check. The
// errors string is overwritten, not extended, so one variable can serve several calls.
std::string collection(uint32_t format, const map::FeatureCollection& features,
                       std::string* errors = nullptr) {
    std::ostringstream out;
    auto writer = GeometryWriter::create(out, format);
    writer->writeFeatureCollection(features);
    if (errors)
        *errors = writer->errors();
    return out.str();
}

}  // namespace

TEST(GeometryWriter, GeoJsonExampleLineByLine) {
    const std::string text =
        collection(GeometryWriter::GeoJson, {point(7.5, 46.25, {{"name", "Alpha"}})});
    EXPECT_EQ(text,
              "{ \"type\": \"FeatureCollection\",\n"
              "   \"features\": [\n"
              "    { \"type\": \"Feature\",\n"
              "      \"geometry\": {\"type\": \"Point\", \"coordinates\": [7.5, 46.25]},\n"
              "      \"properties\": {\n"
              "        \"name\":\"Alpha\"\n"
              "      }\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST(GeometryWriter, EmptyCollectionsAndMissingParts) {
    EXPECT_EQ(collection(GeometryWriter::GeoJson, {}),
              "{ \"type\": \"FeatureCollection\",\n   \"features\": [\n  ]\n}\n");
    std::string errors;
    // Without properties the member is left out together with the comma before it, so the geometry
    // ends the feature and the text stays valid JSON.
    const std::string bare = collection(GeometryWriter::GeoJson, {point(1, 2, {})}, &errors);
    EXPECT_NE(bare.find("[1, 2]}\n    }\n"), std::string::npos) << bare;
    EXPECT_EQ(errors, "'properties' property required");

    map::Feature noGeometry;
    noGeometry.properties = {{"name", "x"}};
    // The reverse case: the feature starts directly with its properties.
    const std::string empty = collection(GeometryWriter::GeoJson, {noGeometry}, &errors);
    EXPECT_NE(empty.find("{ \"type\": \"Feature\",\n      \"properties\""), std::string::npos)
        << empty;
    EXPECT_EQ(errors, "'geometry' property required");
}

TEST(GeometryWriter, Escapes) {
    EXPECT_EQ(escapeJson("a\"b\tc\\\x1b/\x7f"), "a\\\"b\\tc\\\\\\u001b/\x7f");
    EXPECT_EQ(escapeXml("\"&'<>\tü"), "&quot;&amp;&apos;&lt;&gt;\tü");
    // The length 4 counts a, 0x01, b and 0x1f. XML 1.0 can't hold these two control bytes even
    // when escaped, so they are dropped. The literal is split to keep "b" from being read as a hex
    // digit.
    EXPECT_EQ(escapeXml(std::string("a\x01"
                                    "b\x1f",
                                    4)),
              "ab");
}

// Coordinates keep ten decimals without trailing zeros or an exponent, while other numbers are cut
// to six significant digits: 21.97265625 becomes 21.9727.
TEST(GeometryWriter, NumbersKeepCoordinatePrecision) {
    EXPECT_EQ(coordinateText(7.123456789), "7.123456789");
    EXPECT_EQ(coordinateText(10.0), "10");
    EXPECT_EQ(coordinateText(-0.00001), "-0.00001");
    EXPECT_EQ(coordinateText(123.4567891234), "123.4567891234");
    EXPECT_EQ(numberText(21.97265625), "21.9727");
    EXPECT_EQ(numberText(90.0), "90");
}

// The polygon leaves no trace, neither a waypoint nor an error, and the point after it is still
// written.
TEST(GeometryWriter, GpxDropsNonPointsSilently) {
    map::Feature polygon;
    polygon.geometry = map::Polygon{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}};
    polygon.properties = {{"name", "area"}};
    std::string errors;
    const std::string text = collection(
        GeometryWriter::Gpx, {polygon, point(7.5, 46.25, {{"name", "A\"\tB"}})}, &errors);
    EXPECT_EQ(
        text,
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"Orvanta\"\n"
        "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
        "     xmlns:orvanta=\"urn:orvanta:gpx-extensions:1\"\n"
        "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
        "  <wpt lat=\"46.25\" lon=\"7.5\">\n"
        "    <name>A&quot;\tB</name>\n"
        "  </wpt>\n"
        "</gpx>\n");
    EXPECT_EQ(errors, "");
}

// Unlike GPX, KML keeps a placemark for the polygon, with its name but no geometry, and notes the
// error.
TEST(GeometryWriter, KmlPlacemarks) {
    map::Feature polygon;
    polygon.geometry = map::Polygon{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}};
    polygon.properties = {{"name", "area"}};
    std::string errors;
    const std::string text = collection(
        GeometryWriter::Kml,
        {point(7.5, 46.25, {{"name", "A&B"}, {"marker-icon", "https://h/x?a=1&b=2"}}), polygon},
        &errors);
    // Longitude comes first and a height of 0 is added; the "&" in the icon link is escaped like
    // the one in the name.
    EXPECT_NE(text.find("  <Placemark>\n    <Point><coordinates>7.5,46.25,0</coordinates></Point>\n"
                        "    <Style><IconStyle><Icon><href>https://h/x?a=1&amp;b=2</href></Icon>"
                        "</IconStyle></Style>\n    <name>A&amp;B</name>\n  </Placemark>\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  <Placemark>\n    <name>area</name>\n  </Placemark>\n"),
              std::string::npos);
    EXPECT_EQ(errors, "encountered non-point geometry");
    // The two closing lines are 12 and 7 characters long, so nothing may follow them.
    EXPECT_EQ(text.rfind("</Document>\n</kml>\n"), text.size() - 19);
}

TEST(GeometryWriter, UnsupportedValuesThrow) {
    std::ostringstream out;
    auto json = GeometryWriter::create(out, GeometryWriter::GeoJson);
    EXPECT_THROW(json->writeFeature(point(1, 2, {{"flag", true}})), IOException);
    auto kml = GeometryWriter::create(out, GeometryWriter::Kml);
    // KML takes the value as text, and reading a variant as a type it doesn't hold throws
    // bad_variant_access.
    EXPECT_THROW(kml->writeFeature(point(1, 2, {{"n", int64_t(3)}})), std::bad_variant_access);
    // Codes just outside 1 to 3 give a null pointer instead of an exception, so a caller has to
    // test for it.
    EXPECT_EQ(GeometryWriter::create(out, 0), nullptr);
    EXPECT_EQ(GeometryWriter::create(out, 4), nullptr);
}

// Two ends without a begin take the level from 0 to -2. The closing tags are still written, and
// the negative level must not turn into a huge indent.
TEST(GeometryWriter, LevelBelowZeroIndentsNothing) {
    std::ostringstream out;
    auto writer = GeometryWriter::create(out, GeometryWriter::Gpx);
    writer->end();
    writer->end();
    EXPECT_EQ(writer->level(), -2);
    EXPECT_EQ(out.str(), "</gpx>\n</gpx>\n");
}

TEST(GeometryWriter, OnePointDocuments) {
    EXPECT_EQ(writeKmlPoint(LatLng(46.25, 7.5), "A&B"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
              "xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
              "  <Document>\n"
              "    <atom:author><atom:name>Orvanta</atom:name></atom:author>\n"
              "    <Placemark>\n"
              "      <name>A&amp;B</name>\n"
              "      <Point>\n"
              "        <coordinates>7.5,46.25,0</coordinates>\n"
              "      </Point>\n"
              "    </Placemark>\n"
              "  </Document>\n"
              "</kml>\n");
    // An empty name leaves out the element instead of writing an empty one; the same holds for GPX
    // below.
    EXPECT_EQ(writeKmlPoint(LatLng(1, 2), "").find("<name>"), std::string::npos);
    EXPECT_EQ(writeGpxPoint(LatLng(46.25, 7.5), ""),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" "
              "creator=\"Orvanta\">\n"
              "  <wpt lat=\"46.25\" lon=\"7.5\">\n"
              "  </wpt>\n"
              "</gpx>\n");
}
