/*
 * Converts colours between CSS text, premultiplied floats in memory, and output forms. parse
 * multiplies alpha in; toArray divides it out again, and stringify and serialize both build on its
 * result. packRGBA8 keeps the premultiplied values.
 */
#include "map/style/Color.h"

#include "map/util/StringUtil.h"

#include <cmath>

namespace map {

std::optional<Color> Color::parse(std::string_view text) {
    const auto css = util::parseCSSColor(text);
    if (!css)
        return std::nullopt;
    const float factor = css->a / 255.0f;
    return Color{factor * css->r, factor * css->g, factor * css->b, css->a};
}

std::array<double, 4> Color::toArray() const {
    // With zero alpha there is nothing to divide by, so the colour reads back as all zeros.
    if (a == 0.0f)
        return {0, 0, 0, 0};
    const float r255 = r * 255.0f / a;
    const float g255 = g * 255.0f / a;
    const float b255 = b * 255.0f / a;
    const float a100 = a * 100.0f;
    // Adding 0.5 before floor rounds to the nearest hundredth: alpha 0.456 gives 45.6, then 46.1,
    // then 46, so 0.46.
    return {double(r255), double(g255), double(b255), std::floor(double(a100) + 0.5) / 100.0};
}

std::string Color::stringify() const {
    const auto c = toArray();
    return "rgba(" + util::toStringDouble(c[0]) + "," + util::toStringDouble(c[1]) + "," +
           util::toStringDouble(c[2]) + "," + util::toStringDouble(c[3]) + ")";
}

FeatureValue Color::serialize() const {
    const auto c = toArray();
    return std::vector<FeatureValue>{FeatureValue(std::string("rgba")), c[0], c[1], c[2], c[3]};
}

uint32_t Color::packRGBA8() const {
    auto byte = [](float v) {
        return static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int>(v * 255.0f)));
    };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

}  // namespace map
