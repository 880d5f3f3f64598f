#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "core/LatLng.h"
#include "map/util/Geometry.h"

/// Streams features as a GPX 1.1, KML 2.2 or GeoJSON (RFC 7946) document:
/// each piece of text is written at once; only an indentation level and the
/// recorded errors are kept. What a format cannot express is recorded and
/// skipped; a property value of an unsupported type throws IOException.
///
/// Coordinates are written with up to ten decimals (about 0.01 mm), so
/// exported positions keep their precision; other numbers in the default
/// form of a stream (six significant digits). Properties are written in the
/// order of their names.
class GeometryWriter {
public:
    enum Format : uint32_t { Gpx = 1, Kml = 2, GeoJson = 3 };

    /// A writer for format 1, 2 or 3 on the stream (pretty); none otherwise.
    static std::shared_ptr<GeometryWriter> create(std::ostream& out, uint32_t format);
    /// Whether `create` makes a writer for the format.
    static bool hasWriter(uint32_t format) noexcept;

    virtual ~GeometryWriter() = default;

    virtual void begin() {}
    virtual void end() {}
    /// Between streamed features: true after the last one.
    virtual void separator(bool last) { (void)last; }
    virtual void writeFeatureCollection(const map::FeatureCollection& features);
    virtual void writeFeature(const map::Feature& feature) { (void)feature; }
    virtual void writeGeometryCollection(const map::GeometryCollection& collection);
    virtual void writeGeometry(const map::Geometry& geometry);
    virtual void writePoint(const map::Point& point) { (void)point; }
    virtual void writePolygon(const map::Polygon& polygon) { (void)polygon; }
    virtual void writeEmpty();

    /// A feature, a collection or a bare geometry.
    void write(const map::GeoJSON& value);

    bool hasError() const noexcept { return hasError_; }
    std::string errors() const { return errors_.str(); }
    int level() const noexcept { return level_; }

protected:
    GeometryWriter(std::ostream& out, bool pretty) : out_(out), pretty_(pretty) {}

    std::string indent() const;
    std::string newline() const { return pretty_ ? "\n" : ""; }
    void addError(const std::string& message);
    /// Dispatch of a feature's geometry (KML and GeoJSON).
    void writeFeatureGeometry(const map::Geometry& geometry);
    /// Whether a feature's polygon is written (else it is refused).
    virtual bool writesPolygons() const { return false; }

    std::ostream& out_;
    bool pretty_;
    int level_ = 0;

private:
    bool hasError_ = false;
    std::ostringstream errors_;
};

class GeometryWriterGpx final : public GeometryWriter {
public:
    GeometryWriterGpx(std::ostream& out, bool pretty) : GeometryWriter(out, pretty) {}
    void begin() override;
    void end() override;
    void writeFeature(const map::Feature& feature) override;
    void writePoint(const map::Point& point) override;
};

class GeometryWriterKml final : public GeometryWriter {
public:
    GeometryWriterKml(std::ostream& out, bool pretty) : GeometryWriter(out, pretty) {}
    void begin() override;
    void end() override;
    void writeFeature(const map::Feature& feature) override;
    void writePoint(const map::Point& point) override;
};

class GeometryWriterJson final : public GeometryWriter {
public:
    GeometryWriterJson(std::ostream& out, bool pretty) : GeometryWriter(out, pretty) {}
    void begin() override;
    void end() override;
    void separator(bool last) override;
    void writeFeatureCollection(const map::FeatureCollection& features) override;
    void writeFeature(const map::Feature& feature) override;
    void writePoint(const map::Point& point) override;
    void writePolygon(const map::Polygon& polygon) override;

protected:
    bool writesPolygons() const override { return true; }
};

/// A position every format can hold: finite, latitude within ±90, longitude
/// within ±180 (GPX writes 180 as -180).
bool isWritablePosition(double latitude, double longitude);

/// XML element content (valid Unicode, `validUnicodeText`): the five markup characters
/// as entities; control
/// bytes that XML 1.0 cannot hold (all below 0x20 except tab, line feed and
/// carriage return) are dropped.
std::string escapeXml(const std::string& text);
/// The inside of a JSON string (valid Unicode, `validUnicodeText`).
std::string escapeJson(const std::string& text);
/// A coordinate in degrees: fixed notation, up to ten decimals, no trailing
/// zeros.
std::string coordinateText(double degrees);
/// Any other double as a default-formatted stream writes it.
std::string numberText(double value);

/// A complete one-point KML document (the "share kml" argument).
std::string writeKmlPoint(const LatLng& position, const std::string& name);
/// A complete one-point GPX document (the "share gpx" argument).
std::string writeGpxPoint(const LatLng& position, const std::string& name);
