#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

/// Member readers and number texts shared by the parts of a photo sidecar.
namespace sidecar_json {

/// A number member: absent or null gives the default, a boolean 1 or 0, a
/// number its value; any other type raises the JSON library's type error.
double numberOr(const nlohmann::json& object, const char* key, double fallback);
/// The same as a float; a number beyond the float range gives the default.
float floatOr(const nlohmann::json& object, const char* key, float fallback);
/// The stream's default notation, as the debug texts show floats.
std::string floatText(float value);

}  // namespace sidecar_json
