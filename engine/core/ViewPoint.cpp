#include "core/ViewPoint.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "core/PercentEncoding.h"
#include "base/Utf8Text.h"
#include "base/ViewHeights.h"

namespace {

/// The name as a viewpoint keeps it: valid UTF-8 (invalid bytes become
/// U+FFFD; names come from links and files, and invalid UTF-8 would make
/// every later save of the viewpoint throw), no double quote, no semicolon.
std::string sanitizedName(std::string_view name) {
    std::string out = validUnicodeText(name);
    for (char& c : out) {
        if (c == '"') {
            c = '\'';
        } else if (c == ';') {
            c = ' ';
        }
    }
    return out;
}

/// Nearest integer, halves away from zero (the full query's rounding).
long rounded(float value) noexcept {
    if (!(std::fabs(value) < 9.0e18f)) {
        return 0;
    }
    return std::lround(value);
}

/// Accuracies and GPS altitudes read from stored viewpoints beyond this are
/// not kept: the "viewpoint changed" text carries them as 32-bit integers.
constexpr double kMaxHeightMeters = 1.0e9;

/// Towards zero (the display texts' and link query's truncation).
long long truncated(float value) noexcept {
    if (!(std::fabs(value) < 9.0e18f)) {
        return 0;  // not finite, or beyond the integer range
    }
    return static_cast<long long>(std::trunc(static_cast<double>(value)));
}

std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

/// Hand-written matcher of the link query
/// "\??lat=(-?\d+\.\d+)&lng=(-?\d+\.\d+)(&ele=(-?\d+))?(&off=(\d+))?(&name=(.+))?"
/// (leftmost match anywhere in the text). Linear, no regex recursion.
class LinkQueryMatcher {
public:
    explicit LinkQueryMatcher(std::string_view text) : text_(text) {}

    struct Match {
        std::string_view lat, lng, ele, off, name;
    };

    bool find(Match& match) const {
        for (std::size_t at = text_.find("lat="); at != std::string_view::npos;
             at = text_.find("lat=", at + 1)) {
            if (matchAt(at, match)) {
                return true;
            }
        }
        return false;
    }

private:
    bool literal(std::size_t& i, std::string_view word) const {
        if (text_.substr(i, word.size()) != word) {
            return false;
        }
        i += word.size();
        return true;
    }

    /// Digits, at least one; with minus allowed a leading '-' is taken.
    bool integer(std::size_t& i, bool minus, std::string_view& out) const {
        const std::size_t start = i;
        std::size_t k = i;
        if (minus && k < text_.size() && text_[k] == '-') {
            ++k;
        }
        const std::size_t digits = k;
        while (k < text_.size() && isDigit(text_[k])) {
            ++k;
        }
        if (k == digits) {
            return false;
        }
        out = text_.substr(start, k - start);
        i = k;
        return true;
    }

    bool decimal(std::size_t& i, std::string_view& out) const {
        const std::size_t start = i;
        std::size_t k = i;
        std::string_view part;
        if (!integer(k, true, part) || k >= text_.size() || text_[k] != '.') {
            return false;
        }
        ++k;
        if (!integer(k, false, part)) {
            return false;
        }
        out = text_.substr(start, k - start);
        i = k;
        return true;
    }

    /// An optional "&key=<integer>" group.
    void optionalInteger(std::size_t& i, std::string_view key, bool minus,
                         std::string_view& out) const {
        std::size_t k = i;
        if (literal(k, key) && integer(k, minus, out)) {
            i = k;
        }
    }

    bool matchAt(std::size_t at, Match& match) const {
        std::size_t i = at + 4;
        match = {};
        if (!decimal(i, match.lat) || !literal(i, "&lng=") || !decimal(i, match.lng)) {
            return false;
        }
        optionalInteger(i, "&ele=", true, match.ele);
        optionalInteger(i, "&off=", false, match.off);
        std::size_t k = i;
        if (literal(k, "&name=")) {
            std::size_t end = k;
            while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') {
                ++end;
            }
            match.name = text_.substr(k, end - k);
        }
        return true;
    }

    std::string_view text_;
};

template <typename T>
bool convert(std::string_view text, T& out) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

/// A height's digits (with an optional minus); more digits than a double
/// holds read as the largest double of that sign, so that the caller's range
/// applies instead of the whole text failing.
bool convertHeight(std::string_view text, double& out) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    if (result.ptr != text.data() + text.size()) {
        return false;
    }
    if (result.ec == std::errc::result_out_of_range) {
        out = text.front() == '-' ? -std::numeric_limits<double>::max()
                                  : std::numeric_limits<double>::max();
        return true;
    }
    return result.ec == std::errc();
}

}  // namespace

ViewPoint::ViewPoint(std::string_view name) : name_(sanitizedName(name)) {}

ViewPoint::ViewPoint(std::string_view name, CoordinateFormat format, double latitude,
                     double longitude)
    : position_(true, latitude, longitude), name_(sanitizedName(name)) {
    nameFromCoordinatesIfEmpty(format);
}

ViewPoint::ViewPoint(const LatLng& position, std::string_view name, CoordinateFormat format)
    : position_(position), name_(sanitizedName(name)) {
    nameFromCoordinatesIfEmpty(format);
}

ViewPoint::ViewPoint(std::string_view name, CoordinateFormat format, double latitude,
                     double longitude, float elevationOffset)
    : position_(true, latitude, longitude),
      elevationOffset_(elevationOffset),
      name_(sanitizedName(name)) {
    nameFromCoordinatesIfEmpty(format);
}

void ViewPoint::nameFromCoordinatesIfEmpty(CoordinateFormat format) {
    if (name_.empty() && position_.isValid()) {
        name_ = position_.toString(format);
        unnamed_ = true;
    }
}

// Within viewheights' 2..20000 m, whatever the caller gives.
void ViewPoint::setElevationOffset(float offset) noexcept {
    elevationOffset_ = offset >= viewheights::kMinOffset
                           ? std::fmin(offset, viewheights::kMaxOffset)
                           : viewheights::kMinOffset;
}

void ViewPoint::setName(std::string_view name) {
    name_ = sanitizedName(name);
    if (!name_.empty()) {
        unnamed_ = false;
    }
}

std::string ViewPoint::displayText(CoordinateFormat format) const {
    const std::string coordinates = position_.toString(format);
    if (unnamed_) {
        return fmt::format("{0} {1}m +{2}m", coordinates, truncated(elevation_),
                           truncated(elevationOffset_));
    }
    return fmt::format("{0} {1}m +{2}m ({3})", coordinates, truncated(elevation_),
                       truncated(elevationOffset_), name_);
}

std::string ViewPoint::debugText() const {
    std::string text = displayText(1);
    if (horizAccuracy_ >= 0) {
        text += " hacc:" + floatText(horizAccuracy_) + "m";
    }
    if (vertAccuracy_ >= 0) {
        text += " vacc:" + floatText(vertAccuracy_) + "m";
    }
    const char* source = ViewPointSource::_to_string(source_);
    text += " sr:";
    text += source ? std::string(source) : std::to_string(source_);
    return text;
}

std::string ViewPoint::toQuery(bool coordinatesOnly) const {
    if (!isValid()) {
        return {};
    }
    std::string query =
        fmt::format("lat={0:.5f}&lng={1:.5f}", position_.latitude, position_.longitude);
    if (!coordinatesOnly) {
        query += fmt::format("&elev={}&off={}&acc={}&src={}&gpsalt={}&vacc={}&name={}",
                             rounded(elevation_), rounded(elevationOffset_),
                             rounded(horizAccuracy_), source_, rounded(gpsAltitude_),
                             rounded(vertAccuracy_),
                             unnamed_ ? std::string() : percentEncode(name_));
    }
    return query;
}

std::string ViewPoint::linkQuery() const {
    if (!isValid()) {
        return {};
    }
    std::string query = position_.toQuery();
    if (elevation_ > 0) {
        query += fmt::format("&ele={}", truncated(elevation_));
    }
    if (elevationOffset_ > 2) {
        query += fmt::format("&off={}", truncated(elevationOffset_));
    }
    if (!unnamed_ && !name_.empty()) {
        query += "&name=" + percentEncode(name_);
    }
    return query;
}

std::string ViewPoint::webLink() const {
    return std::string(webLinkBase) + "/?" + linkQuery();
}

std::string ViewPoint::appLink() const {
    return "orvanta://?" + linkQuery();
}

std::shared_ptr<nlohmann::json> ViewPoint::toJson() const {
    auto json = std::make_shared<nlohmann::json>(nlohmann::json::object());
    nlohmann::json& j = *json;
    if (isValid()) {
        j["wgs"] = *position_.toJson(false);
    }
    j["elev"] = elevation_;
    j["off"] = elevationOffset_;
    if (horizAccuracy_ >= 0) {
        j["acc"] = horizAccuracy_;
    }
    j["src"] = source_;
    if (gpsAltitude_ >= 0) {
        j["gpsalt"] = gpsAltitude_;
    }
    if (vertAccuracy_ >= 0) {
        j["vacc"] = vertAccuracy_;
    }
    j["name"] = unnamed_ ? std::string() : name_;
    return json;
}

std::shared_ptr<ViewPoint> ViewPoint::fromJson(const nlohmann::json& value) {
    try {
        if (!value.is_object() || !value.contains("wgs")) {
            return std::make_shared<ViewPoint>("");
        }
        auto vp = std::make_shared<ViewPoint>(LatLng::fromJson(value.at("wgs")), "", 1);
        if (value.contains("name")) {
            vp->setName(value.at("name").get<std::string>());
        }
        const auto number = [&value](const char* key) -> const nlohmann::json* {
            if (!value.contains(key)) {
                return nullptr;
            }
            const nlohmann::json& member = value.at(key);
            if (!member.is_number()) {
                throw std::invalid_argument(key);
            }
            return &member;
        };
        // Heights and accuracies the link's integers cannot carry (1e30 from
        // a garbled file; beyond the float range they would be written back
        // as null) are left out, keeping the rest of the viewpoint.
        const auto height = [&number](const char* key) -> std::optional<float> {
            const auto* v = number(key);
            if (!v) {
                return std::nullopt;
            }
            const double meters = v->get<double>();
            if (!(std::fabs(meters) <= kMaxHeightMeters)) {
                spdlog::warn("viewpoint: {} of {} m ignored", key, meters);
                return std::nullopt;
            }
            return static_cast<float>(meters);
        };
        // Elevation and offset within the range every viewpoint text carries
        // (an elevation beyond it is left out, an offset above it lowered).
        if (const auto* v = number("elev")) {
            if (const auto elevation = viewheights::elevation(v->get<double>())) {
                vp->setElevation(*elevation);
            } else {
                spdlog::warn("viewpoint: elev of {} m ignored", v->get<double>());
            }
        }
        if (const auto* v = number("off")) {
            if (const auto offset = viewheights::offset(v->get<double>())) {
                vp->setElevationOffset(*offset);
            }
        }
        if (const auto metres = height("acc")) {
            vp->setHorizAccuracy(*metres);
        }
        if (const auto* v = number("src")) {
            // A source number outside int would convert with undefined
            // behaviour: such a file is as unusable as one with a text there.
            const double source = v->get<double>();
            if (!(source >= std::numeric_limits<int>::min() &&
                  source <= std::numeric_limits<int>::max())) {
                throw std::out_of_range("src");
            }
            vp->setSource(v->get<int>());
        }
        if (const auto metres = height("gpsalt")) {
            vp->setGpsAltitude(*metres);
        }
        if (const auto metres = height("vacc")) {
            vp->setVertAccuracy(*metres);
        }
        return vp;
    } catch (const std::exception&) {
        // A member of the wrong type: the whole object is unusable.
        return std::make_shared<ViewPoint>("");
    }
}

std::shared_ptr<ViewPoint> ViewPoint::fromQueryText(std::string_view text) {
    LinkQueryMatcher::Match match;
    if (!LinkQueryMatcher(text).find(match)) {
        return std::make_shared<ViewPoint>("");
    }
    double latitude = 0;
    double longitude = 0;
    double offset = viewheights::kMinOffset;
    double elevation = 0;
    if (!convert(match.lat, latitude) || !convert(match.lng, longitude) ||
        (!match.off.empty() && !convertHeight(match.off, offset)) ||
        (!match.ele.empty() && !convertHeight(match.ele, elevation))) {
        spdlog::error("Cannot parse value of command {}", text);
        return std::make_shared<ViewPoint>("");
    }
    // Heights within the range a viewpoint carries, so that the viewpoint's
    // own link and "viewpoint changed" text read back: an offset above it is
    // lowered to the highest (as the elevation-offset control does), an
    // elevation beyond it left out.
    auto vp = std::make_shared<ViewPoint>(percentDecode(match.name), 1, latitude, longitude,
                                          *viewheights::offset(offset));
    if (!match.ele.empty()) {
        if (const auto metres = viewheights::elevation(elevation)) {
            vp->setElevation(*metres);
        } else {
            spdlog::warn("viewpoint: ele of {} m in {} ignored", elevation, text);
        }
    }
    return vp;
}

namespace {
std::shared_ptr<ViewPoint> preset(const char* name, double latitude, double longitude) {
    return std::make_shared<ViewPoint>(LatLng(latitude, longitude), name, 1);
}
}  // namespace

std::shared_ptr<ViewPoint> ViewPoint::finsteraarhorn() {
    return preset("Finsteraarhorn", 46.537222, 8.126111);
}
std::shared_ptr<ViewPoint> ViewPoint::defaultViewPoint() {
    return preset("Uetliberg", 47.3508, 8.4908);
}
std::shared_ptr<ViewPoint> ViewPoint::matterhorn() {
    return preset("Matterhorn", 45.9764, 7.65861);
}
std::shared_ptr<ViewPoint> ViewPoint::mountWhitney() {
    return preset("Mount Whitney", 36.5783, -118.293);
}
std::shared_ptr<ViewPoint> ViewPoint::tehran() {
    return preset("Tehran", 35.6717, 51.3766);
}
std::shared_ptr<ViewPoint> ViewPoint::magerholm() {
    return preset("Magerholm (NO)", 62.4343, 6.487);
}
std::shared_ptr<ViewPoint> ViewPoint::fraenkeltoppen() {
    return preset("Fr\xc3\xa6nkeltoppen (SV)", 79.6859, 12.5023);
}
std::shared_ptr<ViewPoint> ViewPoint::staelibuckturm() {
    return preset("St\xc3\xa4\xc3\xa4libuckturm", 47.54883, 8.93967);
}
std::shared_ptr<ViewPoint> ViewPoint::zollikofen() {
    return preset("Zollikofen", 46.99243, 7.45288);
}
