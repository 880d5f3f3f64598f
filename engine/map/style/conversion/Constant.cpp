/*
 * Converts single JSON values into typed style constants through the access functions of
 * Convertible. Each converter returns nullopt and sets a message when the value has the wrong
 * form, and none of them coerces between JSON types. The composite converters check the shape
 * first and then read the members, so that array elements are only requested where they exist.
 */
#include "map/style/conversion/Constant.h"

#include <cmath>

namespace map::style::conversion {

std::optional<bool> Converter<bool>::operator()(const Convertible& value, Error& error) const {
    auto result = toBool(value);
    if (!result)
        error.message = "value must be a boolean";
    return result;
}

// Only a JSON number is accepted; a text such as "12" is refused. The value is narrowed from
// double to float on the way.
std::optional<float> Converter<float>::operator()(const Convertible& value, Error& error) const {
    auto result = toNumber(value);
    if (!result)
        error.message = "value must be a number";
    return result;
}

std::optional<std::string> Converter<std::string>::operator()(const Convertible& value,
                                                              Error& error) const {
    auto result = toString(value);
    if (!result)
        error.message = "value must be a string";
    return result;
}

// Two failures are told apart: a value that is not a text, and a text that Color::parse does not
// accept. The view avoids copying the text.
std::optional<Color> Converter<Color>::operator()(const Convertible& value, Error& error) const {
    const auto text = toStringView(value);
    if (!text) {
        error.message = "value must be a string";
        return std::nullopt;
    }
    auto color = Color::parse(*text);
    if (!color) {
        error.message = "value must be a valid color";
        return std::nullopt;
    }
    return color;
}

std::optional<std::array<float, 2>> Converter<std::array<float, 2>>::operator()(
    const Convertible& value, Error& error) const {
    // The length is checked before the members are read, because arrayMember expects a valid
    // index. [1, 2, 3] is refused rather than cut to two numbers.
    if (!isArray(value) || arrayLength(value) != 2) {
        error.message = "value must be an array of 2 numbers";
        return std::nullopt;
    }
    const auto first = toNumber(arrayMember(value, 0));
    const auto second = toNumber(arrayMember(value, 1));
    if (!first || !second) {
        error.message = "value must be an array of 2 numbers";
        return std::nullopt;
    }
    return std::array<float, 2>{*first, *second};
}

// Accepts a plain name, "icon", or the nested form [["icon"]]; both give an image named icon. An
// empty array, an empty parameter list and a first entry that is not a text all end in the same
// message about the ID.
std::optional<expression::Image> Converter<expression::Image>::operator()(const Convertible& value,
                                                                          Error& error) const {
    if (isArray(value)) {
        // The first element is the image's parameter list; its first entry names the image.
        if (arrayLength(value) > 0) {
            const Convertible parameters = arrayMember(value, 0);
            if (isArray(parameters) && arrayLength(parameters) > 0) {
                if (auto name = toString(arrayMember(parameters, 0)))
                    return expression::Image(std::move(*name), false);
            }
        }
        error.message = "Image has to contain an ID.";
        return std::nullopt;
    }
    if (auto name = toString(value))
        return expression::Image(std::move(*name), false);
    error.message = "Image must be plain string or array type.";
    return std::nullopt;
}

namespace {

/// A millisecond member read in single precision, truncated and scaled to nanoseconds.
bool readMilliseconds(const Convertible& value, std::string_view name,
                      std::optional<std::chrono::nanoseconds>& out, Error& error,
                      const char* message) {
    const auto member = objectMember(value, name);
    // An absent member is no error: out stays unset and the conversion goes on. A member that is
    // present but null fails below, since it is not a number.
    if (!member)
        return true;
    const auto number = toNumber(*member);
    // A count beyond the 64-bit range (or NaN) has no nanosecond form: refuse it rather than
    // convert it with undefined behaviour.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 9.2e12f) {
        error.message = message;
        return false;
    }
    // The cast drops the fraction before scaling, so 300.7 becomes 300 ms and then 300000000 ns.
    // At the limit, 9.2e12 times 1000000 is about 9.2e18, just below the int64_t maximum of about
    // 9.22e18.
    out = std::chrono::nanoseconds(static_cast<int64_t>(*number) * 1000000);
    return true;
}

}  // namespace

// An empty object is valid and gives default options. If either member is bad, the whole result is
// dropped, including a duration that was already read.
std::optional<TransitionOptions> Converter<TransitionOptions>::operator()(const Convertible& value,
                                                                          Error& error) const {
    if (!isObject(value)) {
        error.message = "transition must be an object";
        return std::nullopt;
    }
    TransitionOptions result;
    if (!readMilliseconds(value, "duration", result.duration, error, "duration must be a number") ||
        !readMilliseconds(value, "delay", result.delay, error, "delay must be a number")) {
        return std::nullopt;
    }
    return result;
}

}  // namespace map::style::conversion
