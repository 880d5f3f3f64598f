#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/BackendJson.h"

class CloudEngine;

/// One user mark as the backend keeps it ("Mark" objects).
class Mark {
public:
    std::string objectId;
    std::optional<backendjson::Date> createdAt;
    std::optional<backendjson::Date> updatedAt;
    /// When the change was made on the device that made it (not when it
    /// reached the backend): the newer of two changes of a mark wins.
    std::optional<backendjson::Date> editedAt;
    backendjson::GeoPoint location;
    int64_t dbid = 0;
    int64_t active = 0;
    std::string group;
    std::string color;
    std::string name;
    std::string editedname;
    int64_t elevoff = 0;
    /// The id the device gave the mark before the backend knew it (the
    /// backend keeps it); empty when none.
    std::string localId;
    // On the device only.
    std::string latlngstr;
    int64_t colorhex = 0;

    /// A typed "Mark" object of the backend; none when it is not one or a
    /// field has the wrong type.
    static std::optional<Mark> fromObject(const nlohmann::json& object);
    /// The engine's mark with that id; none when the engine has none.
    static std::optional<Mark> fromLocalStorage(CloudEngine& engine, const std::string& id);
    /// Writes this mark into the engine's store (as changed on the device).
    /// False, writing nothing, when dbid, active or elevoff do not fit the
    /// engine's 32-bit fields.
    bool saveToLocalStorage(CloudEngine& engine) const;
    /// Whether dbid, active and elevoff fit the engine's 32-bit fields.
    bool fitsEngine() const;

    std::string displayName() const;
    /// One line for the log.
    std::string description() const;
    /// The parameter map of "markCreateOrUpdate".
    nlohmann::json createOrUpdateParams() const;
};
