#include "shell/ShellViewPoint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shell/AppLink.h"
#include "shell/ShellUtilities.h"
#include "shell/UserDefaults.h"

namespace shell {

namespace {

/// An integer group of the changed-viewpoint text (digits with an optional
/// minus, as the pattern guarantees); out-of-range values saturate.
long long wholeGroup(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value;
}

}  // namespace

std::string ViewPoint::description() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5f %.5f ", latitude, longitude);
    std::string text = buffer;
    if (!name.empty())
        text += name + " ";
    return text + std::to_string(source);
}

bool ViewPoint::validPosition(double latitude, double longitude) {
    // NaN fails both comparisons.
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

ViewPoint ViewPoint::builtInDefault() { return ViewPoint("Üetliberg", 0, 47.3508, 8.4908); }

std::optional<ViewPoint> ViewPoint::fromQueryItems(const std::vector<QueryItem>* items) {
    if (!items)
        return std::nullopt;
    std::optional<double> latitude, longitude;
    ViewPoint result("", kSourceLink, 0, 0);
    auto single = [](const std::string& value) {
        double number = 0;
        return parseWholeNumber(value, number) ? static_cast<float>(number) : 0.0f;
    };
    for (const QueryItem& item : *items) {
        if (!item.value)
            continue;
        const std::string& value = *item.value;
        double number = 0;
        if (item.name == "lat")
            latitude = parseWholeNumber(value, number) ? std::optional<double>(number)
                                                       : std::nullopt;
        else if (item.name == "lng")
            longitude = parseWholeNumber(value, number) ? std::optional<double>(number)
                                                        : std::nullopt;
        else if (item.name == "name")
            result.name = value;
        else if (item.name == "ele")
            result.elevation = single(value);
        else if (item.name == "off")
            result.elevationOffset = single(value);
        else if (item.name == "acc")
            result.horizaccuracy = single(value);
        else if (item.name == "gpsalt")
            result.gpsaltitude = single(value);
        else if (item.name == "vacc")
            result.vertaccuracy = single(value);
    }
    if (!latitude || !longitude || !validPosition(*latitude, *longitude))
        return std::nullopt;
    result.latitude = *latitude;
    result.longitude = *longitude;
    return result;
}

std::optional<ViewPoint> ViewPoint::fromChangedQuery(const std::string& text) {
    static const std::string kPattern =
        "lat=(-?\\d+\\.\\d+)&lng=(-?\\d+\\.\\d+)(&elev=(-?\\d+)&off=(-?\\d+)&acc=(-?\\d+)&src=(\\d+)"
        "&gpsalt=(-?\\d+)&vacc=(-?\\d+)&name=(.*))?";
    const std::vector<std::string> groups = capturedGroups(text, kPattern);
    if (groups.size() < 2)
        return std::nullopt;
    double latitude = 0, longitude = 0;
    if (!parseWholeNumber(groups[0], latitude) || !parseWholeNumber(groups[1], longitude) ||
        !validPosition(latitude, longitude))
        return std::nullopt;
    if (groups.size() < 10)
        return ViewPoint("", 0, latitude, longitude);
    // The engine sends the name escaped as in a link; a broken escape is
    // kept as it came rather than losing the name.
    ViewPoint result(percentDecoded(groups[9]).value_or(groups[9]), 0, latitude, longitude);
    auto asInt32 = [](const std::string& group) {
        const long long value = wholeGroup(group);
        return static_cast<float>(
            static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX)));
    };
    result.elevation = asInt32(groups[3]);
    result.elevationOffset = asInt32(groups[4]);
    result.horizaccuracy = asInt32(groups[5]);
    result.source = static_cast<std::uint32_t>(
        std::clamp<long long>(wholeGroup(groups[6]), 0, UINT32_MAX));
    result.gpsaltitude = asInt32(groups[7]);
    result.vertaccuracy = asInt32(groups[8]);
    return result;
}

void ViewPoint::saveAsLast(const ViewPoint& viewpoint, UserDefaults& defaults) {
    defaults.setNumber("viewpoint.latitude", viewpoint.latitude);
    defaults.setNumber("viewpoint.longitude", viewpoint.longitude);
    defaults.setText("viewpoint.name", viewpoint.name);
    defaults.setDate("viewpoint.timestamp", std::chrono::system_clock::now());
    defaults.setInteger("viewpoint.source", viewpoint.source);
}

bool ViewPoint::hasLast(const UserDefaults& defaults) {
    return defaults.has("viewpoint.latitude") && defaults.has("viewpoint.longitude");
}

std::optional<ViewPoint> ViewPoint::loadLast(const UserDefaults& defaults) {
    const auto latitude = defaults.number("viewpoint.latitude");
    const auto longitude = defaults.number("viewpoint.longitude");
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude) ||
        !validPosition(*latitude, *longitude))
        return std::nullopt;
    const long long source = defaults.integer("viewpoint.source").value_or(0);
    return ViewPoint(defaults.text("viewpoint.name").value_or(""),
                     static_cast<std::uint32_t>(std::clamp<long long>(source, 0, UINT32_MAX)),
                     *latitude, *longitude);
}

std::optional<std::chrono::system_clock::time_point> ViewPoint::lastTimestamp(
    const UserDefaults& defaults) {
    return defaults.date("viewpoint.timestamp");
}

AziAlt AziAlt::fromQueryItems(const std::vector<QueryItem>* items) {
    AziAlt result;
    if (!items)
        return result;
    for (const QueryItem& item : *items) {
        if (!item.value)
            continue;
        double number = 0;
        const bool ok = parseWholeNumber(*item.value, number);
        if (item.name == "azi")
            result.azimut = ok ? number : 0.0;
        else if (item.name == "alt")
            result.altitude = ok ? number : 0.0;
    }
    return result;
}

std::string LatLng::description() const {
    return CoordinatesFormatter::formatLatLng(true, 1, latitude, longitude);
}

}  // namespace shell
