#include "core/SizeTexts.h"

#include <cmath>
#include <locale>
#include <sstream>

std::string sizeFToString(const SizeF& size) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << size.width << "/" << size.height;
    return out.str();
}

double offsetLength(const WorldMeters& offset) noexcept {
    return std::sqrt(std::fma(offset.y, offset.y, offset.x * offset.x));
}

std::string projectedToString(const WorldMeters& offset) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << offset.x << "/" << offset.y;
    return out.str();
}
