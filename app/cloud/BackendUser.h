#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

/// The backend's user record as the account code uses it. The password is
/// never kept here (it only travels in the registration and login requests).
struct BackendUser {
    std::string objectId;
    std::string username;
    std::string email;
    /// Keyed fields; none when the record has no such value.
    std::optional<std::string> nickname;
    std::optional<std::string> lang;

    /// From the backend's user JSON (unknown members are ignored; the session
    /// token is read by the client, not kept here).
    static BackendUser fromJson(const nlohmann::json& json);
};
