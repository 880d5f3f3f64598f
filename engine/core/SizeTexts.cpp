/*
 * Turns sizes, offsets and integer pairs into short texts and measures the length of an offset.
 */
#include "core/SizeTexts.h"

#include <cmath>
#include <locale>
#include <sstream>

std::string sizeFToString(const SizeF& size) {
    std::ostringstream out;
    // The classic locale keeps the decimal point a point and leaves out digit grouping, whatever
    // the global locale is.
    out.imbue(std::locale::classic());
    out << size.width << "/" << size.height;
    return out.str();
}

double offsetLength(const WorldMeters& offset) noexcept {
    // The fused step adds y² unrounded to the rounded x², so the sum loses less precision; (3, 4)
    // gives 5.
    return std::sqrt(std::fma(offset.y, offset.y, offset.x * offset.x));
}

std::string projectedToString(const WorldMeters& offset) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << offset.x << "/" << offset.y;
    return out.str();
}

std::string formatIntPair(const std::pair<std::int32_t, std::int32_t>& pair) {
    return std::to_string(pair.first) + "/" + std::to_string(pair.second);
}

std::string formatSizeQuery(const std::pair<std::int32_t, std::int32_t>& size) {
    return "w=" + std::to_string(size.first) + "&h=" + std::to_string(size.second);
}
