#include "core/SidecarJson.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace sidecar_json {

double numberOr(const nlohmann::json& object, const char* key, double fallback) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return fallback;
    if (found->is_boolean())
        return found->get<bool>() ? 1.0 : 0.0;
    return found->get<double>();  // throws "type must be number, but is ..."
}

float floatOr(const nlohmann::json& object, const char* key, float fallback) {
    const double value = numberOr(object, key, fallback);
    // Beyond the float range the value would become infinite (and the
    // conversion is undefined), which the writer can only put down as null:
    // such a number reads as absent, as its written form would.
    if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())))
        return fallback;
    return static_cast<float>(value);
}

std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace sidecar_json
