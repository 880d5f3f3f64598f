/*
 * Converts colours between float components, packed integers, hex text and names, and blends theme
 * colours. A semantic colour keeps its light and dark ends and overwrites its inherited components
 * with their mix, so code that reads it as a plain colour gets the current blend. The packed and
 * hex forms share one float-to-byte conversion and so agree on rounding. A printf-style string
 * formatter sits alongside.
 */
#include "ui/data/Color.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <regex>

namespace colors {
// These are constant-initialised, so they are ready before dynamic initialisers in other files
// copy them, as the palette does.
const StaticColor black{0.0f, 0.0f, 0.0f, 1.0f};
const StaticColor white{1.0f, 1.0f, 1.0f, 1.0f};
const StaticColor blue{0.0f, 0.75686276f, 0.9647059f, 1.0f};
const StaticColor green{0.4862745f, 0.83137256f, 0.003921569f, 1.0f};
const StaticColor yellow{1.0f, 0.7529412f, 0.0f, 1.0f};
const StaticColor red{0.9882353f, 0.25882354f, 0.3529412f, 1.0f};
const StaticColor pink{0.95686275f, 0.05882353f, 0.45882353f, 1.0f};
const StaticColor textDefault{0.2f, 0.2f, 0.2f, 1.0f};
}  // namespace colors

namespace {
// For example, 0.5 gives 127.5 and so 127, while 1.5 gives 382, which the mask reduces to 126.
std::uint32_t byteOf(float component) noexcept {
    // Truncation toward zero, not clamped: out-of-range components wrap as the
    // integer conversion does, which is what the packed forms always did.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(component * 255.0f)) & 0xffu;
}
}  // namespace

bool Color::operator==(const Color& other) const noexcept {
    return r == other.r && g == other.g && b == other.b && a == other.a;
}

Color Color::mix(const Color& a, const Color& b, float t) noexcept {
    // Weighting both ends makes t = 0 return `a` and t = 1 return `b` exactly for finite
    // components.
    const float u = 1.0f - t;
    return {a.r * u + b.r * t, a.g * u + b.g * t, a.b * u + b.b * t, a.a * u + b.a * t};
}

std::uint32_t Color::toRgba8() const noexcept {
    return byteOf(r) << 24 | byteOf(g) << 16 | byteOf(b) << 8 | byteOf(a);
}

std::uint32_t Color::toArgb32() const noexcept {
    return byteOf(a) << 24 | byteOf(r) << 16 | byteOf(g) << 8 | byteOf(b);
}

std::string Color::toHexString() const {
    // The padding to two digits keeps the text at six digits, so `fromText` can read it back, with
    // alpha 1.
    return fmt::format("#{:02x}{:02x}{:02x}", byteOf(r), byteOf(g), byteOf(b));
}

Color Color::fromText(std::string& text) {
    // The cast to unsigned char is required: `tolower` is undefined for negative values other than
    // EOF.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "pink")
        return colors::pink;
    if (text == "red")
        return colors::red;
    // This name gives the 0.2 grey of `textDefault`, not `colors::black`.
    if (text == "black")
        return colors::textDefault;
    if (text == "yellow")
        return colors::yellow;
    if (text == "green")
        return colors::green;
    if (text == "blue")
        return colors::blue;
    // Compiled once, on the first text that is not a known name. The whole text must match, so
    // "#ff00" falls back to the default.
    static const std::regex pattern(
        "#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})?");
    std::smatch m;
    if (!std::regex_match(text, m, pattern))
        return colors::textDefault;
    // Matched groups hold exactly two hex digits, so `stoi` cannot throw; "80" becomes 128 / 255,
    // about 0.502.
    auto value = [&](int group) {
        return static_cast<float>(std::stoi(m[group].str(), nullptr, 16)) / 255.0f;
    };
    return {value(1), value(2), value(3), m[4].matched ? value(4) : 1.0f};
}

Color Color::fromHue(double angle) {
    // Maps one turn to 0..3, one unit per pair of neighbouring primaries. Sine and cosine then
    // cross-fade the pair: an angle of π/3 gives s = 0.5 and red and blue both at 0.707.
    const double s = std::fmod(angle, 2.0 * M_PI) * 3.0 / (2.0 * M_PI);
    const double q = M_PI / 2.0;
    if (s <= 1.0)
        return {float(std::sin(s * q)), 0.0f, float(std::cos(s * q)), 1.0f};
    if (s <= 2.0)
        return {float(std::cos((s - 1.0) * q)), float(std::sin((s - 1.0) * q)), 0.0f, 1.0f};
    return {0.0f, float(std::cos((s - 2.0) * q)), float(std::sin((s - 2.0) * q)), 1.0f};
}

SemanticColor::SemanticColor(const Color& light, const Color& dark) noexcept
    : StaticColor(light), light_(light), dark_(dark) {}

bool SemanticColor::operator==(const SemanticColor& other) const noexcept {
    return light_.Color::operator==(other.light_) && dark_.Color::operator==(other.dark_);
}

void SemanticColor::setFactor(float factor) noexcept {
    factor_ = factor;
    // Assigning through the base writes the four components alone. The ends stay intact, so
    // repeated blends never accumulate error.
    static_cast<Color&>(*this) = Color::mix(light_, dark_, factor);
}

std::string formatString(const char* format, ...) {
    if (!format)
        return {};
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // `n` is the untruncated length and may exceed the buffer, so the string is measured by its
    // terminator instead.
    return n < 0 ? std::string() : std::string(buffer);
}
