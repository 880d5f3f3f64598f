/*
 * Turns map features into GPX, KML or GeoJSON text on a stream, and builds one-point KML and GPX
 * documents as strings. A caller gets a writer by format number, then either passes a whole
 * collection or frames its own features with begin() and end(), which raise and lower the shared
 * indentation level by equal amounts and so must be paired. KML and GeoJSON features send their
 * geometry through a common dispatch to the format's own methods, while GPX takes the point
 * straight from the feature. Problems noted on the way are added to an error text and writing goes
 * on; hasError() tells whether there were any.
 */
#include "poi/GeometryWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "base/Utf8Text.h"

namespace {

constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";
constexpr const char* kGpxSchema = "http://www.topografix.com/GPX/1/1/gpx.xsd";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kKmlNamespace = "http://www.opengis.net/kml/2.2";
constexpr const char* kAtomNamespace = "http://www.w3.org/2005/Atom";
/// Our own waypoint members (a mark's group) live in GPX's extensions
/// element, in a namespace of their own as the schema requires.
constexpr const char* kExtensionsNamespace = "urn:orvanta:gpx-extensions:1";
// begin() declares this prefix and writeFeature() puts it before the extension elements; the two
// must agree, or the XML uses an undeclared prefix.
constexpr const char* kExtensionsPrefix = "orvanta";

/// The members of a GPX waypoint that we write as GPX's own elements, in the
/// order the schema gives them; every other property goes to extensions.
constexpr const char* kGpxWaypointMembers[] = {"name", "cmt", "desc", "sym", "type"};

/// GPX's longitude type ends below 180: the same meridian is -180.
double gpxLongitude(double longitude) {
    return longitude == 180.0 ? -180.0 : longitude;
}

/// The properties in the order of their names.
std::vector<const std::pair<const std::string, map::FeatureValue>*> sortedProperties(
    const map::PropertyMap& properties) {
    // Pointers into the caller's map, not copies: the list is good only while that map lives and
    // stays unchanged.
    std::vector<const std::pair<const std::string, map::FeatureValue>*> list;
    list.reserve(properties.size());
    // The entry has to be a reference, since the address of a by-value copy would dangle after
    // each step of the loop.
    for (const auto& entry : properties)
        list.push_back(&entry);
    std::sort(list.begin(), list.end(), [](auto a, auto b) { return a->first < b->first; });
    return list;
}

/// A property value as text; `quoteString` wraps strings in JSON quotes.
std::string valueText(const map::FeatureValue& value, bool json, bool escape) {
    // For strings `json` goes first, so `escape` counts only when `json` is false: a&b stays a&b
    // within JSON quotes, but becomes a&amp;b as escaped XML text.
    if (const auto* s = std::get_if<std::string>(&value)) {
        if (json)
            return "\"" + escapeJson(*s) + "\"";
        return escape ? escapeXml(*s) : *s;
    }
    // JSON has no notation for NaN or infinity, so they become null there; in XML text the
    // stream's own spelling is used.
    if (const auto* d = std::get_if<double>(&value))
        return json && !std::isfinite(*d) ? "null" : numberText(*d);
    // Integers keep all their digits: 1234567 is written as such, while the same value held as a
    // double comes out of numberText() as 1.23457e+06.
    if (const auto* i = std::get_if<int64_t>(&value))
        return std::to_string(*i);
    if (const auto* u = std::get_if<uint64_t>(&value))
        return std::to_string(*u);
    // Reached by any alternative other than string, double, int64_t and uint64_t. The exception
    // leaves the feature method as well, and text streamed before it stays in the output.
    throw IOException("value type not implemented yet");
}

/// Twice the signed area (positive counter-clockwise) of a ring.
double signedArea(const map::LinearRing& ring) {
    // Shoelace sum over neighbouring points. The unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1
    // + 1 and then 0 for the closing edge, which gives 2, twice its area; walked the other way it
    // gives -2.
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    // The edge from the last point back to the first. In a ring that repeats its first point at
    // the end this term is zero, so closed and open rings give the same result.
    if (!ring.empty())
        sum += ring.back().x * ring.front().y - ring.front().x * ring.back().y;
    return sum;
}

}  // namespace

std::shared_ptr<GeometryWriter> GeometryWriter::create(std::ostream& out, uint32_t format) {
    switch (format) {
        case Gpx:
            return std::make_shared<GeometryWriterGpx>(out, true);
        case Kml:
            return std::make_shared<GeometryWriterKml>(out, true);
        case GeoJson:
            return std::make_shared<GeometryWriterJson>(out, true);
        default:
            return nullptr;
    }
}

// Has to name the same formats as the switch in create(), or a caller that asks here first may
// still be handed a null pointer.
bool GeometryWriter::hasWriter(uint32_t format) noexcept {
    return format == Gpx || format == Kml || format == GeoJson;
}

// Two spaces per level, so level 2 gives four. The test for a positive level also keeps a negative
// one from turning into a huge length in the cast.
std::string GeometryWriter::indent() const {
    return pretty_ && level_ > 0 ? std::string(static_cast<std::size_t>(level_) * 2, ' ') : "";
}

void GeometryWriter::addError(const std::string& message) {
    hasError_ = true;
    // A line break goes in only when there is text already, so it stands between messages and not
    // before the first: "a" and then "b" gives two lines.
    if (errors_.tellp() > 0)
        errors_ << '\n' << std::flush;
    errors_ << message;
}

// Brings its own begin() and end(), so callers must not add them. An empty collection still yields
// the opening and closing text.
void GeometryWriter::writeFeatureCollection(const map::FeatureCollection& features) {
    begin();
    for (const auto& feature : features)
        writeFeature(feature);
    end();
}

void GeometryWriter::writeGeometryCollection(const map::GeometryCollection&) {
    addError("'geometry_collection' not implemented yet");
}

void GeometryWriter::writeGeometry(const map::Geometry&) {
    addError("'geometry' not implemented yet");
}

void GeometryWriter::writeEmpty() {
    addError("'geometry' property required");
}

void GeometryWriter::write(const map::GeoJSON& value) {
    // A lone feature is written without begin() and end(), which are then up to the caller, while
    // a collection frames itself. In the last branch std::get throws std::bad_variant_access if
    // the value holds anything but a geometry.
    if (const auto* feature = std::get_if<map::Feature>(&value))
        writeFeature(*feature);
    else if (const auto* collection = std::get_if<map::FeatureCollection>(&value))
        writeFeatureCollection(*collection);
    else
        writeGeometry(std::get<map::Geometry>(value));
}

void GeometryWriter::writeFeatureGeometry(const map::Geometry& geometry) {
    // Empty comes first because it has an error message of its own. A polygon counts only if the
    // format says it writes polygons; otherwise it falls through to the last branch and is refused
    // like a line.
    if (std::holds_alternative<map::EmptyGeometry>(geometry))
        writeEmpty();
    else if (const auto* point = std::get_if<map::Point>(&geometry))
        writePoint(*point);
    else if (const auto* collection = std::get_if<map::GeometryCollection>(&geometry))
        writeGeometryCollection(*collection);
    else if (const auto* polygon = std::get_if<map::Polygon>(&geometry);
             polygon && writesPolygons())
        writePolygon(*polygon);
    else
        addError("encountered non-point geometry");
}

// GPX

void GeometryWriterGpx::begin() {
    // The root tag stays open over several lines. The spaces that lead each later piece keep the
    // attributes apart even when newline() is empty.
    out_ << "<gpx xmlns=\"" << kGpxNamespace << "\" version=\"1.1\" creator=\"Orvanta\""
         << newline();
    out_ << "     xmlns:xsi=\"" << kXsiNamespace << "\"" << newline();
    out_ << "     xmlns:" << kExtensionsPrefix << "=\"" << kExtensionsNamespace << "\""
         << newline();
    // schemaLocation is a pair, the namespace and then the address of its schema, parted by a
    // space. This piece also closes the root tag.
    out_ << "     xsi:schemaLocation=\"" << kGpxNamespace << " " << kGpxSchema << "\">"
         << newline();
    ++level_;
}

void GeometryWriterGpx::end() {
    --level_;
    out_ << indent() << "</gpx>" << newline();
}

void GeometryWriterGpx::writeFeature(const map::Feature& feature) {
    const auto* point = std::get_if<map::Point>(&feature.geometry);
    if (!point)
        return;
    // Checked before the opening tag is written, so a refused point leaves no half-open waypoint
    // behind.
    if (!isWritablePosition(point->y, point->x)) {
        addError("position out of range: " + coordinateText(point->y) + "," +
                 coordinateText(point->x));
        return;
    }
    // In a map point y is the latitude and x the longitude. A point at x = 180 passes the check
    // above and is written with lon="-180".
    out_ << indent() << "<wpt lat=\"" << coordinateText(point->y) << "\" lon=\""
         << coordinateText(gpxLongitude(point->x)) << "\">" << newline();
    ++level_;
    // Walks the fixed list rather than the properties, so the elements come out in schema order
    // whatever order the map has; members the feature lacks are left out.
    for (const char* member : kGpxWaypointMembers) {
        const auto it = feature.properties.find(member);
        if (it != feature.properties.end())
            out_ << indent() << "<" << member << ">" << valueText(it->second, false, true) << "</"
                 << member << ">" << newline();
    }
    // Gathered before anything is written, so that the extensions element appears only when it has
    // content.
    std::vector<const std::pair<const std::string, map::FeatureValue>*> extensions;
    for (const auto* entry : sortedProperties(feature.properties)) {
        if (std::none_of(std::begin(kGpxWaypointMembers), std::end(kGpxWaypointMembers),
                         [&](const char* member) { return entry->first == member; }))
            extensions.push_back(entry);
    }
    if (!extensions.empty()) {
        out_ << indent() << "<extensions>" << newline();
        ++level_;
        for (const auto* entry : extensions) {
            out_ << indent() << "<" << kExtensionsPrefix << ":" << entry->first << ">"
                 << valueText(entry->second, false, true) << "</" << kExtensionsPrefix << ":"
                 << entry->first << ">" << newline();
        }
        --level_;
        out_ << indent() << "</extensions>" << newline();
    }
    --level_;
    out_ << indent() << "</wpt>" << newline();
}

void GeometryWriterGpx::writePoint(const map::Point& point) {
    out_ << indent() << "<Point><coordinates>" << coordinateText(point.x) << ","
         << coordinateText(point.y) << ",0</coordinates></Point>" << newline();
}

// KML

void GeometryWriterKml::begin() {
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << newline();
    // The atom prefix is declared, so the document is namespace-well-formed.
    out_ << "<kml xmlns=\"" << kKmlNamespace << "\" xmlns:atom=\"" << kAtomNamespace << "\">"
         << newline();
    out_ << "<Document>" << newline();
    // One level stands for both kml and Document: placemarks start two spaces in, and end() closes
    // both elements at the left margin, where they were opened.
    ++level_;
    out_ << "<atom:author><atom:name>Orvanta</atom:name></atom:author>" << '\n' << std::flush;
}

void GeometryWriterKml::end() {
    --level_;
    out_ << indent() << "</Document>" << newline();
    out_ << indent() << "</kml>" << newline();
}

void GeometryWriterKml::writeFeature(const map::Feature& feature) {
    out_ << indent() << "<Placemark>" << newline();
    ++level_;
    writeFeatureGeometry(feature.geometry);
    // Recorded only; the placemark is still completed and closed below.
    if (feature.properties.empty())
        addError("'properties' property required");
    for (const auto* entry : sortedProperties(feature.properties)) {
        // This property does not become an element of its own name: its value is the icon address,
        // which KML expects nested inside a Style.
        if (entry->first == "marker-icon") {
            // Escaped like any text: the address holds the user's colour name.
            out_ << indent() << "<Style><IconStyle><Icon><href>"
                 << valueText(entry->second, false, true) << "</href></Icon></IconStyle></Style>"
                 << newline();
        } else {
            const std::string& text = std::get<std::string>(entry->second);
            out_ << indent() << "<" << entry->first << ">" << escapeXml(text) << "</"
                 << entry->first << ">" << newline();
        }
    }
    --level_;
    out_ << indent() << "</Placemark>" << newline();
}

void GeometryWriterKml::writePoint(const map::Point& point) {
    // On refusal no text is written, but writeFeature() carries on, so the document keeps a
    // placemark without a Point.
    if (!isWritablePosition(point.y, point.x)) {
        addError("position out of range: " + coordinateText(point.y) + "," +
                 coordinateText(point.x));
        return;
    }
    // KML wants longitude, latitude, altitude, hence x before y and a fixed altitude of 0. The
    // error message above puts latitude first.
    out_ << indent() << "<Point><coordinates>" << coordinateText(point.x) << ","
         << coordinateText(point.y) << ",0</coordinates></Point>" << newline();
}

// GeoJSON

void GeometryWriterJson::begin() {
    out_ << "{ \"type\": \"FeatureCollection\"," << newline();
    // Raised once for the object and once for the array, so features sit at level 2; end() takes
    // the steps back one at a time to line up each bracket.
    ++level_;
    out_ << indent() << " \"features\": [" << newline();
    ++level_;
}

void GeometryWriterJson::end() {
    --level_;
    out_ << indent() << "]" << newline();
    --level_;
    out_ << indent() << "}" << newline();
}

void GeometryWriterJson::separator(bool last) {
    // writeFeature() ends without comma or line break, so whoever streams features one by one
    // calls this after each of them; JSON allows no comma after the last.
    if (!last)
        out_ << ",";
    out_ << newline();
}

void GeometryWriterJson::writeFeatureCollection(const map::FeatureCollection& features) {
    begin();
    // Replaces the base class loop, which puts nothing between features. The commas are the same
    // ones separator() would write.
    for (std::size_t i = 0; i < features.size(); ++i) {
        write(features[i]);
        if (i + 1 < features.size())
            out_ << ",";
        out_ << newline();
    }
    end();
}

void GeometryWriterJson::writeFeature(const map::Feature& feature) {
    // The level is set from this saved value at each step instead of being counted up and down, so
    // it is back at its starting value when the method ends.
    const int base = level_;
    out_ << indent() << "{ \"type\": \"Feature\"," << newline();
    level_ = base + 1;
    writeFeatureGeometry(feature.geometry);
    level_ = base;
    if (!feature.properties.empty()) {
        // An empty geometry writes no text of its own, and the "type" line already ended with a
        // comma, so a second one here would break the JSON.
        if (!std::holds_alternative<map::EmptyGeometry>(feature.geometry))
            out_ << "," << newline();
        level_ = base + 1;
        out_ << indent() << "\"properties\": {" << newline();
        level_ = base + 2;
        // Kept in a variable because the loop needs the index and the size to leave out the comma
        // after the last property.
        const auto properties = sortedProperties(feature.properties);
        for (std::size_t i = 0; i < properties.size(); ++i) {
            out_ << indent() << "\"" << properties[i]->first
                 << "\":" << valueText(properties[i]->second, true, true);
            if (i + 1 < properties.size())
                out_ << ",";
            out_ << newline();
        }
        level_ = base + 1;
        out_ << indent() << "}" << newline();
        level_ = base;
    } else {
        addError("'properties' property required");
        out_ << newline();
    }
    // No line break here: the caller may have to put a comma right after the brace.
    out_ << indent() << "}";
}

void GeometryWriterJson::writePoint(const map::Point& point) {
    if (!isWritablePosition(point.y, point.x)) {
        // Still a valid document: the feature keeps a null geometry.
        addError("position out of range: " + coordinateText(point.y) + "," +
                 coordinateText(point.x));
        out_ << indent() << "\"geometry\": null";
        return;
    }
    // Ends without comma or line break, because only writeFeature() knows whether properties
    // follow.
    out_ << indent() << "\"geometry\": {\"type\": \"Point\", \"coordinates\": ["
         << coordinateText(point.x) << ", " << coordinateText(point.y) << "]}";
}

void GeometryWriterJson::writePolygon(const map::Polygon& polygon) {
    out_ << indent() << "\"geometry\": {\"type\": \"Polygon\", \"coordinates\": [";
    for (std::size_t r = 0; r < polygon.size(); ++r) {
        if (r > 0)
            out_ << ", ";
        out_ << "[";
        // The right-hand rule of RFC 7946: the outer ring counter-clockwise,
        // holes clockwise; a ring the other way round is written reversed.
        const map::LinearRing& ring = polygon[r];
        // True when the ring runs the wrong way. An outer ring with area -2 gives true == true and
        // is reversed; a hole with area -2 gives true == false and is kept, while a hole with area
        // 2 gives false == false and is reversed.
        const bool reversed = (signedArea(ring) < 0.0) == (r == 0);
        for (std::size_t p = 0; p < ring.size(); ++p) {
            // Reads from the far end when reversed: of five points, p = 0 takes index 4 and p = 4
            // takes index 0. A closed ring stays closed, as its two ends are the same point.
            const map::Point& point = ring[reversed ? ring.size() - 1 - p : p];
            if (p > 0)
                out_ << ", ";
            out_ << "[" << coordinateText(point.x) << ", " << coordinateText(point.y) << "]";
        }
        out_ << "]";
    }
    out_ << "]}";
}

// Texts

std::string escapeXml(const std::string& raw) {
    // Made valid Unicode first, so the loop can go byte by byte: all the characters it replaces
    // are single ASCII bytes, and longer sequences pass through whole.
    const std::string text = validUnicodeText(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                // The cast matters where char is signed: the bytes of non-ASCII letters would be
                // negative there, count as below 0x20 and be dropped.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    break;
                out += c;
        }
    }
    return out;
}

std::string escapeJson(const std::string& raw) {
    const std::string text = validUnicodeText(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out;
}

// The limits themselves are allowed, so the poles and both 180 and -180 pass.
bool isWritablePosition(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0 &&
           latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

std::string coordinateText(double degrees) {
    // Ten fixed decimals, then trimmed: 12.5 becomes 12.5000000000 and ends as 12.5, while 100
    // loses its decimals and then the dot. The trimming stops at the dot, so the zeros of 100
    // itself survive.
    std::string text = fmt::format("{:.10f}", degrees);
    const auto dot = text.find('.');
    // NaN and infinity come out without a dot and are left as they are; the out-of-range messages
    // can contain them.
    if (dot != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative value such as -0.00000000001 rounds to -0.0000000000 and is trimmed to -0,
    // so the sign is taken off here.
    if (text == "-0")
        text = "0";
    return text;
}

std::string numberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string writeKmlPoint(const LatLng& position, const std::string& name) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << std::endl;
    out << "<kml xmlns=\"" << kKmlNamespace << "\" xmlns:atom=\"" << kAtomNamespace << "\">"
        << std::endl;
    out << "  <Document>" << std::endl;
    out << "    <atom:author><atom:name>Orvanta</atom:name></atom:author>" << std::endl;
    // A position that cannot be written still gives a well-formed document, just without a
    // placemark; the caller gets no other sign of it.
    if (!isWritablePosition(position.latitude, position.longitude)) {
        out << "  </Document>" << std::endl << "</kml>" << std::endl;
        return out.str();
    }
    out << "    <Placemark>" << std::endl;
    if (!name.empty())
        out << "      <name>" << escapeXml(name) << "</name>" << std::endl;
    out << "      <Point>" << std::endl;
    out << "        <coordinates>" << coordinateText(position.longitude) << ","
        << coordinateText(position.latitude) << ",0</coordinates>" << std::endl;
    out << "      </Point>" << std::endl;
    out << "    </Placemark>" << std::endl;
    out << "  </Document>" << std::endl;
    out << "</kml>" << std::endl;
    return out.str();
}

std::string writeGpxPoint(const LatLng& position, const std::string& name) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>" << std::endl;
    out << "<gpx xmlns=\"" << kGpxNamespace << "\" version=\"1.1\" creator=\"Orvanta\">"
        << std::endl;
    // As in writeKmlPoint(), the root element is closed early and the result holds no waypoint.
    if (!isWritablePosition(position.latitude, position.longitude)) {
        out << "</gpx>" << std::endl;
        return out.str();
    }
    // Unlike the KML variant, longitude 180 is turned into -180 here.
    out << "  <wpt lat=\"" << coordinateText(position.latitude) << "\" lon=\""
        << coordinateText(gpxLongitude(position.longitude)) << "\">" << std::endl;
    if (!name.empty())
        out << "    <name>" << escapeXml(name) << "</name>" << std::endl;
    out << "  </wpt>" << std::endl;
    out << "</gpx>" << std::endl;
    return out.str();
}
