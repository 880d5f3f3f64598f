/*
 * Builds viewpoints and view directions from outside text, and keeps the last viewpoint in the
 * user defaults. A link arrives as already split query items, whereas the engine's "viewpoint
 * changed" text is scanned by ChangedQueryReader into numbered groups. Both paths parse the
 * position with parseWholeNumber(), check it with validPosition(), limit the name, and bound
 * heights and accuracies before they become fields. A bad position gives no viewpoint, while other
 * bad numbers fall back to 0 or saturate. saveAsLast() and loadLast() share the "viewpoint.*"
 * keys.
 */
#include "shell/ShellViewPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/Utf8Text.h"
#include "base/ViewHeights.h"
#include "shell/AppLink.h"
#include "shell/ShellUtilities.h"
#include "shell/UserDefaults.h"

namespace shell {

namespace {

/// Accuracies and GPS altitudes the "viewpoint changed" text can carry back
/// (32-bit integers); beyond that 0, as for a value that is no number.
float accuracy(double metres) {
    // NaN fails the comparison and so becomes 0 too. The limit of 1e9 lies below the 32-bit
    // maximum of 2147483647.
    return std::fabs(metres) <= 1.0e9 ? static_cast<float>(metres) : 0.0f;
}

/// The fields of a "viewpoint changed" text, read by hand in one pass over
/// "lat=(-?\d+\.\d+)&lng=(-?\d+\.\d+)(&elev=(-?\d+)&off=(-?\d+)&acc=(-?\d+)
/// &src=(\d+)&gpsalt=(-?\d+)&vacc=(-?\d+)&name=(.*))?" at the first place it
/// matches. A regular expression recursed once per character of the name and
/// overflowed the stack on a long link.
class ChangedQueryReader {
public:
    // Keeps a view, not a copy. The text must outlive both the reader and the groups it returns,
    // which point into the same characters.
    explicit ChangedQueryReader(std::string_view text) : text_(text) {}

    /// The groups that took part (2 or 10, as the pattern's capture groups
    /// give them); empty without a match.
    std::vector<std::string_view> groups() const {
        // After a failed match the search resumes one character further on, so in
        // "lat=x&lat=47.1&lng=8.2" the second "lat=" is still found.
        for (std::size_t at = text_.find("lat="); at != std::string_view::npos;
             at = text_.find("lat=", at + 1)) {
            std::vector<std::string_view> found;
            if (matchAt(at + 4, found))
                return found;
        }
        return {};
    }

private:
    // Moves the cursor past the word on success and leaves it alone on failure. The cursor must
    // not exceed the text's size, or substr() would throw; the helpers here advance just over
    // characters they have seen.
    bool literal(std::size_t& i, std::string_view word) const {
        if (text_.substr(i, word.size()) != word)
            return false;
        i += word.size();
        return true;
    }

    /// At least one digit, after a '-' when `minus` allows one.
    bool integer(std::size_t& i, bool minus, std::string_view* out) const {
        // Works on a copy of the cursor, so a failure part way, such as a "-" with no digit after
        // it, leaves the caller's position unchanged.
        std::size_t k = i;
        if (minus && k < text_.size() && text_[k] == '-')
            ++k;
        const std::size_t digits = k;
        while (k < text_.size() && text_[k] >= '0' && text_[k] <= '9')
            ++k;
        if (k == digits)
            return false;
        if (out)
            *out = text_.substr(i, k - i);
        i = k;
        return true;
    }

    // Digits are needed on both sides of the point: "-8.4908" matches, "47" and "47." do not. The
    // result spans from the sign to the last digit.
    bool decimal(std::size_t& i, std::string_view& out) const {
        std::size_t k = i;
        if (!integer(k, true, nullptr) || !literal(k, ".") || !integer(k, false, nullptr))
            return false;
        out = text_.substr(i, k - i);
        i = k;
        return true;
    }

    // Once both coordinates are read the match counts as a success, whatever follows. Each early
    // "return true" below therefore leaves found with just the two coordinates, because the tail's
    // values wait in a separate vector until the name key has been seen.
    bool matchAt(std::size_t i, std::vector<std::string_view>& found) const {
        std::string_view latitude, longitude;
        if (!decimal(i, latitude) || !literal(i, "&lng=") || !decimal(i, longitude))
            return false;
        found = {latitude, longitude};
        // The optional tail: all of it or none of it.
        static constexpr std::pair<std::string_view, bool> kFields[] = {
            {"&elev=", true}, {"&off=", true},    {"&acc=", true},
            {"&src=", false}, {"&gpsalt=", true}, {"&vacc=", true}};
        // Remembers where the tail starts, since the whole tail is itself a group. The order is
        // latitude 0, longitude 1, tail 2, the six numbers 3 to 8 and the name 9, ten in all;
        // fromChangedQuery() relies on these indices.
        const std::size_t tail = i;
        std::vector<std::string_view> values;
        for (const auto& [key, minus] : kFields) {
            std::string_view value;
            if (!literal(i, key) || !integer(i, minus, &value))
                return true;
            values.push_back(value);
        }
        if (!literal(i, "&name="))
            return true;
        found.push_back(text_.substr(tail));
        found.insert(found.end(), values.begin(), values.end());
        // The name runs to the end of the text, including any '&' in it, so it has to be the last
        // field.
        found.push_back(text_.substr(i));
        return true;
    }

    std::string_view text_;
};

/// An integer group of the changed-viewpoint text (digits with an optional
/// minus); out-of-range values saturate.
long long wholeGroup(std::string_view text) {
    // The view points into the middle of a longer text without a zero byte at its end, so strtoll
    // needs a copy.
    const std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

/// A name from outside: valid UTF-8, at most kMaxNameCharacters.
std::string boundedName(std::string_view name) {
    return validUnicodePrefix(name, ViewPoint::kMaxNameCharacters);
}

}  // namespace

std::string ViewPoint::description() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5f %.5f ", latitude, longitude);
    // The name is appended to the string and not printed into the buffer, so its length is not
    // limited by the 64 bytes. The built-in default reads "47.35080 8.49080 Üetliberg 0".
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
    // Optionals tell a missing coordinate from a real 0: lat=0 with lng=0 is a valid position.
    std::optional<double> latitude, longitude;
    ViewPoint result("", kSourceLink, 0, 0);
    // Heights are bounded in double precision (3e9 and 1e300 alike) before
    // they become floats.
    auto single = [](const std::string& value) {
        double number = 0;
        return parseWholeNumber(value, number) ? number : 0.0;
    };
    // Items may come in any order and a later one replaces an earlier one, even when it is bad:
    // "lat=47" followed by "lat=x" clears the latitude, and the call returns nothing. An item
    // without a value is passed over and clears nothing.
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
            result.name = boundedName(value);
        else if (item.name == "ele")
            result.elevation = viewheights::elevation(single(value)).value_or(0.0f);
        else if (item.name == "off")
            result.elevationOffset = *viewheights::offset(single(value));
        else if (item.name == "acc")
            result.horizaccuracy = accuracy(single(value));
        else if (item.name == "gpsalt")
            result.gpsaltitude = accuracy(single(value));
        else if (item.name == "vacc")
            result.vertaccuracy = accuracy(single(value));
    }
    // The range check waits until the loop is over, as the last item may still change either
    // coordinate.
    if (!latitude || !longitude || !validPosition(*latitude, *longitude))
        return std::nullopt;
    result.latitude = *latitude;
    result.longitude = *longitude;
    return result;
}

std::optional<ViewPoint> ViewPoint::fromChangedQuery(const std::string& text) {
    const std::vector<std::string_view> groups = ChangedQueryReader(text).groups();
    if (groups.size() < 2)
        return std::nullopt;
    double latitude = 0, longitude = 0;
    // The reader has already checked the shape of both numbers, but not their size: a run of
    // digits too long for a double is refused here.
    if (!parseWholeNumber(groups[0], latitude) || !parseWholeNumber(groups[1], longitude) ||
        !validPosition(latitude, longitude))
        return std::nullopt;
    // The short form carries just a position, so the heights keep their default of 0 and the
    // accuracies and GPS altitude their default of -1.
    if (groups.size() < 10)
        return ViewPoint("", 0, latitude, longitude);
    // The engine sends the name escaped as in a link; a broken escape is
    // kept as it came rather than losing the name.
    const std::string_view name = groups[9];
    // Decoding comes before the limit, so that the limit counts characters of the real name:
    // "%C3%9C" is one character, "Ü", not six.
    ViewPoint result(boundedName(percentDecoded(name).value_or(std::string(name))), 0, latitude,
                     longitude);
    // Saturates instead of wrapping: 3000000000 becomes 2147483647 before the conversion to float.
    auto asInt32 = [](std::string_view group) {
        const long long value = wholeGroup(group);
        return static_cast<float>(
            static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX)));
    };
    // Group 2 is the whole tail and is not used, so the numbers start at index 3.
    result.elevation = viewheights::elevation(asInt32(groups[3])).value_or(0.0f);
    result.elevationOffset = *viewheights::offset(asInt32(groups[4]));
    result.horizaccuracy = asInt32(groups[5]);
    result.source = static_cast<std::uint32_t>(
        std::clamp<long long>(wholeGroup(groups[6]), 0, UINT32_MAX));
    result.gpsaltitude = asInt32(groups[7]);
    result.vertaccuracy = asInt32(groups[8]);
    return result;
}

// Heights and accuracies are not stored, so loadLast() returns them with their defaults. The
// timestamp is the time of saving.
void ViewPoint::saveAsLast(const ViewPoint& viewpoint, UserDefaults& defaults) {
    const UserDefaults::Batch oneWrite(defaults);
    defaults.setNumber("viewpoint.latitude", viewpoint.latitude);
    defaults.setNumber("viewpoint.longitude", viewpoint.longitude);
    defaults.setText("viewpoint.name", viewpoint.name);
    defaults.setDate("viewpoint.timestamp", std::chrono::system_clock::now());
    defaults.setInteger("viewpoint.source", viewpoint.source);
}

// Tests for presence alone. loadLast() can still return nothing when the stored values are not
// numbers or are out of range.
bool ViewPoint::hasLast(const UserDefaults& defaults) {
    return defaults.has("viewpoint.latitude") && defaults.has("viewpoint.longitude");
}

std::optional<ViewPoint> ViewPoint::loadLast(const UserDefaults& defaults) {
    const auto latitude = defaults.number("viewpoint.latitude");
    const auto longitude = defaults.number("viewpoint.longitude");
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude) ||
        !validPosition(*latitude, *longitude))
        return std::nullopt;
    // A missing name or source does not spoil a good position: they become empty and 0.
    const long long source = defaults.integer("viewpoint.source", 0, UINT32_MAX).value_or(0);
    return ViewPoint(defaults.text("viewpoint.name").value_or(""), static_cast<std::uint32_t>(source),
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
    // The last item of a name wins, and a bad one resets the angle: "azi=90" followed by "azi=x"
    // gives 0. Angles are neither wrapped nor limited.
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
