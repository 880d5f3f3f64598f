/*
 * Builds a program's configuration from its JSON object and writes one out as text. Members
 * missing from the JSON keep their defaults, and a wrongly typed name, list or variable throws, so
 * the caller gets a completely read object or an exception. The `record` and `screencast` flags
 * are not read here and keep their initial values.
 */
#include "demo/DemoProgramConfiguration.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <sstream>
#include <stdexcept>

#include "demo/DemoPaths.h"

namespace {

// A missing key gives an empty list, so both prerequisites are optional; an item that is no string
// makes `get` throw.
std::vector<std::string> stringList(const nlohmann::json& object, const char* key) {
    std::vector<std::string> list;
    if (auto it = object.find(key); it != object.end()) {
        if (!it->is_array())
            throw std::invalid_argument(std::string("prerequisites: ") + key + " is no array");
        for (const auto& item : *it)
            list.push_back(item.get<std::string>());
    }
    return list;
}

}  // namespace

std::shared_ptr<DemoProgramConfiguration> DemoProgramConfiguration::load(
    const nlohmann::json& value, const std::string& language) {
    if (!value.is_object())
        throw std::invalid_argument("configuration is no object");
    auto configuration = std::make_shared<DemoProgramConfiguration>();
    configuration->language = language;
    if (auto it = value.find("name"); it != value.end())
        configuration->name = it->get<std::string>();
    // A `prerequisites` member that is no object is skipped, while `variables` of the wrong type
    // throws.
    if (auto it = value.find("prerequisites"); it != value.end() && it->is_object()) {
        configuration->areas = stringList(*it, "areas");
        // The shell fetches these into the photos folder: plain names only.
        for (std::string& image : stringList(*it, "images")) {
            // A refused name is logged and left out; the remaining images still load.
            if (isPlainFileName(image))
                configuration->images.push_back(std::move(image));
            else
                spdlog::error("demo: refused file name '{}'", image);
        }
    }
    if (auto it = value.find("variables"); it != value.end()) {
        if (!it->is_object())
            throw std::invalid_argument("variables is no object");
        for (const auto& [name, text] : it->items())
            configuration->variables[name] = text.get<std::string>();
    }
    return configuration;
}

std::string DemoProgramConfiguration::toString() const {
    std::ostringstream out;
    out << "prerequisites:\nareas:\n";
    for (const auto& area : areas)
        out << area << ",";
    out << "\nimages:\n";
    for (const auto& image : images)
        out << image << ",";
    out << "\nvariables: \n";
    // The map iterates in key order, so the log lists variables alphabetically, not in document
    // order.
    for (const auto& [key, value] : variables)
        out << " - " << key << ": " << value << "\n";
    out << "\n";
    return out.str();
}
