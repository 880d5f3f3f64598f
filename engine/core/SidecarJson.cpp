#include "core/SidecarJson.h"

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
    return static_cast<float>(numberOr(object, key, fallback));
}

std::string floatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace sidecar_json
