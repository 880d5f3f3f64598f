/*
 * Fills the coordinate fields when the screen appears and turns the typed fields back into a
 * viewpoint. On the way in, the engine's target position gives way to coordinates found on the
 * clipboard, and an invalid position to the default; the result is split into magnitudes for the
 * fields and signs for the two switches. On the way out, gotoPressed joins them again, checks the
 * range, and either starts loading and pops the screen or refuses and leaves it open.
 */
#include "CoordinatesInputModel.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "MapScreenModel.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "shell/ShellUtilities.h"

namespace {

/// A whole decimal number with an optional leading sign; 0 for anything
/// else (empty, other characters, more than 64 bits).
long long wholeOrZero(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // One sign at most is accepted: "-5" goes on as "5", while "+-5" ends here as 0.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return 0;
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is no digit, so the end must be checked too:
    // "12.5" and "12a" give 0, not 12.
    if (error != std::errc() || end != digits.data() + digits.size())
        return 0;
    // The negative range reaches one further than the positive one. Subtracting in unsigned
    // arithmetic wraps without overflow: for "-5" it gives 2^64 - 5, which the cast turns into -5,
    // and a magnitude of 2^63 becomes LLONG_MIN.
    if (negative)
        return value <= static_cast<unsigned long long>(LLONG_MAX) + 1ULL
                   ? static_cast<long long>(0ULL - value)
                   : 0;
    return value <= static_cast<unsigned long long>(LLONG_MAX) ? static_cast<long long>(value) : 0;
}

int toInt(long long value) {
    // Clamped, because a bare cast would wrap: 4294967297 would become 1 and look like a plausible
    // degree, whereas here it becomes INT_MAX.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5f", value);
    return buffer;
}

}  // namespace

CoordinatesInputModel::CoordinatesInputModel(std::shared_ptr<CoordinatesInputEngine> engine,
                                             const LocalizedStrings& strings, Hooks hooks)
    : engine_(std::move(engine)), strings_(strings), hooks_(std::move(hooks)) {}

void CoordinatesInputModel::viewWillAppear() {
    if (!engine_ || !engine_->present())
        return;
    shell::LatLng position = engine_->targetViewpointCoords();
    if (hooks_.clipboardText) {
        const std::string text = hooks_.clipboardText();
        // Text that the engine's parser refuses is passed over silently, and the target position
        // stays.
        if (!text.empty())
            if (const auto parsed = engine_->parseCoords(text)) {
                if (hooks_.toast)
                    hooks_.toast("pasted_clipboard");
                position = *parsed;
            }
    }
    if (!MapScreenModel::isValid(position.latitude, position.longitude))
        position = {kDefaultLatitude, kDefaultLongitude};
    const auto lat = CoordinatesFormatter::toDegreesMinutesSeconds(position.latitude);
    const auto lng = CoordinatesFormatter::toDegreesMinutesSeconds(position.longitude);
    // The switches run in opposite senses: segment 1 is the negative side for latitude, segment 0
    // for longitude. A position of -33.9, 18.4 sets both to 1; zero counts as north and east.
    switchLatNS = position.latitude < 0 ? 1 : 0;
    switchLngEW = position.longitude < 0 ? 0 : 1;
    latMinusVisible = position.latitude < 0;
    lngMinusVisible = position.longitude < 0;
    // Only the fields of the format on show are filled; those of the hidden one keep their earlier
    // text.
    if (engine_->coordinateFormat() != 0) {
        degreeViewVisible = false;
        decimalViewVisible = true;
        latDecimal = decimal(std::fabs(position.latitude));
        lngDecimal = decimal(std::fabs(position.longitude));
    } else {
        degreeViewVisible = true;
        decimalViewVisible = false;
        latHour = std::to_string(lat.degrees);
        latMin = std::to_string(lat.minutes);
        latSec = std::to_string(lat.seconds);
        lngHour = std::to_string(lng.degrees);
        lngMin = std::to_string(lng.minutes);
        lngSec = std::to_string(lng.seconds);
    }
}

void CoordinatesInputModel::refuse(const std::string& text) {
    MainController_Bridge::log_info("app: refused " + text);
    if (hooks_.refused)
        hooks_.refused(text);
}

void CoordinatesInputModel::switchChanged() {
    // Only the minus marks follow the switches; the fields stay as typed, and the sign is applied
    // in gotoPressed.
    latMinusVisible = switchLatNS != 0;
    lngMinusVisible = switchLngEW != 1;
}

void CoordinatesInputModel::gotoPressed() {
    if (!engine_ || !engine_->present())
        return;
    double latitude = 0, longitude = 0;
    // The format is asked of the engine again, not taken from the visible flags, so it must not
    // have changed since viewWillAppear for the fields read to be those on show.
    if (engine_->coordinateFormat() != 0) {
        MainController_Bridge::log_info("app: " + latDecimal);
        MainController_Bridge::log_info("app: " + lngDecimal);
        // Latitude comes first, so when both fields are wrong the message quotes that one.
        for (const std::string* field : {&latDecimal, &lngDecimal})
            if (!isDecimalNumber(*field)) {
                refuse(strings_.filled("coordinates_not_a_number",
                                       "\"%@\" is not a number of degrees. Type the latitude and the "
                                       "longitude as decimal degrees, such as 47.14 and 9.52.",
                                       {*field}));
                return;
            }
        // The fields are read as 32-bit floats, then widened.
        float lat = std::fabs(parseDecimalFloat(latDecimal));
        float lng = std::fabs(parseDecimalFloat(lngDecimal));
        // A typed minus was dropped by fabs, so "-47.14" with the switch on north loads 47.14
        // north. As a float that value is about 47.1399994, well under a metre off.
        if (switchLatNS != 0)
            lat = -lat;
        if (switchLngEW == 0)
            lng = -lng;
        latitude = lat;
        longitude = lng;
    } else {
        MainController_Bridge::log_info("app: " + latHour + " " + latMin + " " + latSec);
        MainController_Bridge::log_info("app: " + lngHour + " " + lngMin + " " + lngSec);
        // These fields are not refused for bad text: an empty or non-whole entry counts as 0, so
        // "46" with empty minutes and seconds is read as 46 degrees.
        latitude = CoordinatesFormatter::fromDegreesMinutesSeconds(
            switchLatNS != 0, toInt(wholeOrZero(latHour)), toInt(wholeOrZero(latMin)),
            toInt(wholeOrZero(latSec)));
        longitude = CoordinatesFormatter::fromDegreesMinutesSeconds(
            switchLngEW == 0, toInt(wholeOrZero(lngHour)), toInt(wholeOrZero(lngMin)),
            toInt(wholeOrZero(lngSec)));
    }
    // Both formats meet in this check. The message shows magnitudes, as the fields do: 95 degrees
    // south is reported as 95.00000.
    if (!shell::ViewPoint::validPosition(latitude, longitude)) {
        refuse(strings_.filled("coordinates_no_such_place",
                               "No such place: latitude %@, longitude %@. The latitude must lie "
                               "between 0 and 90 degrees, the longitude between 0 and 180.",
                               {fmt::format("{:.5f}", std::fabs(latitude)),
                                fmt::format("{:.5f}", std::fabs(longitude))}));
        return;
    }
    engine_->startLoadingViewpoint(
        shell::ViewPoint("", kSourceCoordinatesInput, latitude, longitude));
    if (hooks_.pop)
        hooks_.pop();
}

std::string CoordinatesInputModel::hemisphereLetter(char hemisphere) const {
    return CoordinatesFormatter::hemisphereLetter(strings_, hemisphere);
}
