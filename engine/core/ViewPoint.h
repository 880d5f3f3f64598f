#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/LatLng.h"
#include "core/ReflectiveEnum.h"

/// Where a viewpoint came from.
ORVANTA_REFLECTIVE_ENUM(ViewPointSource, Default = 0, GPS = 1, PeakDirectory = 2, Nearby = 3,
                        Map = 4, CoordinatesInput = 5, PeakInfo = 6, Favorites = 7, UrlScheme = 8);

/// The observer's place: where the panorama is computed from, how it is named,
/// shared and remembered. Handed around as a shared pointer; copies are made
/// with the copy constructor.
///
/// Invariants: the name never holds a double quote or a semicolon (they become
/// an apostrophe and a blank), and an unnamed viewpoint at a valid position is
/// named after its coordinates with the unnamed flag set.
class ViewPoint {
public:
    /// Invalid position, all other members at their defaults.
    explicit ViewPoint(std::string_view name);
    /// Position normalised (latitude clamped to ±85, longitude wrapped).
    ViewPoint(std::string_view name, CoordinateFormat format, double latitude, double longitude);
    /// Position stored as it comes.
    ViewPoint(const LatLng& position, std::string_view name, CoordinateFormat format);
    /// Position normalised, elevation 0, the offset stored as given (no minimum).
    ViewPoint(std::string_view name, CoordinateFormat format, double latitude, double longitude,
              float elevationOffset);
    ViewPoint(const ViewPoint&) = default;
    ViewPoint& operator=(const ViewPoint&) = default;
    virtual ~ViewPoint() = default;

    bool isValid() const noexcept { return position_.isValid(); }
    const LatLng& latLng() const noexcept { return position_; }
    void setLatLng(const LatLng& position) noexcept { position_ = position; }
    double latitude() const noexcept { return position_.latitude; }
    double longitude() const noexcept { return position_.longitude; }

    float elevation() const noexcept { return elevation_; }
    void setElevation(float elevation) noexcept { elevation_ = elevation; }
    float elevationOffset() const noexcept { return elevationOffset_; }
    /// At least 2 m.
    void setElevationOffset(float offset) noexcept;

    std::string name() const { return name_; }
    /// A non-empty name clears the unnamed flag; an empty one leaves it.
    void setName(std::string_view name);
    /// False when the name was generated from the coordinates.
    bool hasName() const noexcept { return !unnamed_; }

    float horizAccuracy() const noexcept { return horizAccuracy_; }
    void setHorizAccuracy(float metres) noexcept { horizAccuracy_ = metres; }
    float gpsAltitude() const noexcept { return gpsAltitude_; }
    void setGpsAltitude(float metres) noexcept { gpsAltitude_ = metres; }
    float vertAccuracy() const noexcept { return vertAccuracy_; }
    void setVertAccuracy(float metres) noexcept { vertAccuracy_ = metres; }
    int source() const noexcept { return source_; }
    void setSource(int source) noexcept { source_ = source; }

    /// "<coordinates> <elevation>m +<offset>m" and " (<name>)" when named;
    /// elevation and offset truncated.
    std::string displayText(CoordinateFormat format) const;
    /// displayText(1) with the known accuracies and the source.
    std::string debugText() const;

    /// The engine's full query (keys lat, lng, elev, off, acc, src, gpsalt,
    /// vacc, name; values rounded, the name percent-encoded so that it cannot
    /// add or change keys) that follows the commands
    /// "viewpoint changed", "viewpoint share" and "camera snapshot". Empty when
    /// the position is invalid.
    std::string toQuery(bool coordinatesOnly) const;
    /// The short query of shared links (lat, lng, then ele, off and a
    /// percent-encoded name only when they carry something). Empty when the
    /// position is invalid.
    std::string linkQuery() const;
    /// The product's web address, "/?" and the link query.
    std::string webLink() const;
    /// "orvanta://?" and the link query.
    std::string appLink() const;
    std::string geoUri() const { return position_.geoUri(); }

    std::shared_ptr<nlohmann::json> toJson() const;
    /// Never throws: no "wgs" or any type error gives the default viewpoint.
    static std::shared_ptr<ViewPoint> fromJson(const nlohmann::json& value);
    /// Reads a link query ("?lat=..&lng=..&ele=..&off=..&name=..", also inside
    /// a whole "orvanta://?" link). No match gives the default viewpoint.
    static std::shared_ptr<ViewPoint> fromQueryText(std::string_view text);

    static std::shared_ptr<ViewPoint> finsteraarhorn();
    /// Uetliberg: the start-up place and the fallback of photos without
    /// coordinates.
    static std::shared_ptr<ViewPoint> defaultViewPoint();
    static std::shared_ptr<ViewPoint> matterhorn();
    static std::shared_ptr<ViewPoint> mountWhitney();
    static std::shared_ptr<ViewPoint> tehran();
    static std::shared_ptr<ViewPoint> magerholm();
    static std::shared_ptr<ViewPoint> fraenkeltoppen();
    static std::shared_ptr<ViewPoint> staelibuckturm();
    static std::shared_ptr<ViewPoint> zollikofen();

    /// Base of webLink (left to this system: the product's web site).
    static constexpr std::string_view webLinkBase = "https://orvanta.app";

private:
    void nameFromCoordinatesIfEmpty(CoordinateFormat format);

    LatLng position_;
    float elevation_ = 0.0f;
    float elevationOffset_ = 2.0f;
    std::string name_;
    bool unnamed_ = false;
    float horizAccuracy_ = -1.0f;
    float gpsAltitude_ = -1.0f;
    float vertAccuracy_ = -1.0f;
    int source_ = ViewPointSource::Default;
};
