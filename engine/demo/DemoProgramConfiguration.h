#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

/// The configuration of the running demo program: its language, the record
/// and screencast flags, the prerequisites the shell fetches and the
/// placeholder variables of the script. Passed to every command call.
struct DemoProgramConfiguration {
    std::string name;
    /// The value of the reserved placeholder "LANGUAGE".
    std::string language;
    /// Set by the run request; screenshots and screencasts act only with it.
    bool record = false;
    /// 1 for a program of type "Screencast": view switches are animated.
    std::int32_t screencast = 0;
    std::vector<std::string> areas;
    std::vector<std::string> images;
    std::map<std::string, std::string> variables;

    /// Reads a configuration object; throws `std::invalid_argument` for
    /// members of the wrong type (a document outside the format).
    static std::shared_ptr<DemoProgramConfiguration> load(const nlohmann::json& value,
                                                          const std::string& language);
    /// The log description.
    std::string toString() const;
};
