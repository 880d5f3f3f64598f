/*
 * Converts one mark between the backend's JSON, the engine's per-field store and the parameters of
 * an update call. A received object can go through fromObject and saveToLocalStorage into the
 * engine; a local one can go through fromLocalStorage and createOrUpdateParams to the backend.
 * Numbers are 64-bit here and 32-bit in the engine, so fitsEngine stands between the two.
 */
#include "cloud/Mark.h"

#include <cstdio>
#include <limits>

#include "cloud/CloudEngine.h"

using backendjson::Json;

namespace {

// 2147483647 still fits, 2147483648 does not.
bool fits32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

std::optional<Mark> Mark::fromObject(const Json& object) {
    if (!backendjson::isObject(object, "Mark")) {
        return std::nullopt;
    }
    Mark mark;
    const auto id = backendjson::textMember(object, "objectId");
    const auto location = object.contains("location") ? backendjson::asGeoPoint(object["location"]) : std::nullopt;
    if (!id || id->empty() || !location) {
        return std::nullopt;
    }
    mark.objectId = *id;
    mark.location = *location;
    // The local id is optional, unlike the id and location above: without one the field is empty
    // and the mark is still accepted.
    mark.localId = backendjson::textMember(object, "localid").value_or("");
    if (object.contains("createdAt")) {
        mark.createdAt = backendjson::asDate(object["createdAt"]);
    }
    if (object.contains("updatedAt")) {
        mark.updatedAt = backendjson::asDate(object["updatedAt"]);
    }
    if (object.contains("editedat")) {
        mark.editedAt = backendjson::asDate(object["editedat"]);
    }
    // Each key is paired with the field it fills. One missing or non-integer value rejects the
    // whole mark, so no half-filled one gets out.
    const std::pair<const char*, int64_t*> numbers[] = {
        {"dbid", &mark.dbid}, {"active", &mark.active}, {"elevoff", &mark.elevoff}};
    for (const auto& [key, target] : numbers) {
        const auto it = object.find(key);
        const auto value = it == object.end() ? std::nullopt : backendjson::asInt64(*it);
        if (!value) {
            return std::nullopt;
        }
        *target = *value;
    }
    const std::pair<const char*, std::string*> texts[] = {
        {"group", &mark.group}, {"color", &mark.color}, {"name", &mark.name}, {"editedname", &mark.editedname}};
    for (const auto& [key, target] : texts) {
        const auto value = backendjson::textMember(object, key);
        if (!value) {
            return std::nullopt;
        }
        *target = *value;
    }
    return mark;
}

std::optional<Mark> Mark::fromLocalStorage(CloudEngine& engine, const std::string& id) {
    if (!engine.mark_exists(id)) {
        return std::nullopt;
    }
    Mark mark;
    mark.objectId = id;
    mark.dbid = engine.mark_dbid(id);
    mark.active = engine.mark_active(id);
    mark.location = {engine.mark_lat(id), engine.mark_lng(id)};
    mark.group = engine.mark_group(id);
    mark.color = engine.mark_color(id);
    mark.colorhex = engine.mark_colorhex(id);
    mark.name = engine.mark_name(id);
    mark.editedname = engine.mark_editedname(id);
    mark.elevoff = engine.mark_elevoff(id);
    mark.latlngstr = engine.mark_latlngstr(id);
    // The engine's time is a count of milliseconds; zero or less is taken as no known time, and
    // editedAt stays unset.
    if (const int64_t edited = engine.mark_editedat(id); edited > 0) {
        mark.editedAt = backendjson::Date{backendjson::Millis(std::chrono::milliseconds(edited))};
    }
    return mark;
}

bool Mark::fitsEngine() const {
    return fits32(dbid) && fits32(active) && fits32(elevoff);
}

bool Mark::saveToLocalStorage(CloudEngine& engine) const {
    // Checked before the casts below, which would silently change a value out of range: 4294967297
    // would be stored as 1.
    if (!fitsEngine()) {
        return false;
    }
    engine.mark_save(objectId, static_cast<int32_t>(dbid), static_cast<int32_t>(active), location.latitude,
                     location.longitude, group, color, name, editedname, static_cast<int32_t>(elevoff));
    return true;
}

std::string Mark::displayName() const {
    return editedname.empty() ? name : editedname;
}

std::string Mark::description() const {
    char numbers[64];
    // 47.3769 and 8.5417 give "47.38/8.54"; snprintf cuts off what the buffer cannot hold.
    std::snprintf(numbers, sizeof numbers, "%.2f/%.2f", location.latitude, location.longitude);
    return (objectId.empty() ? std::string("-") : objectId) + ", " + std::to_string(dbid) + ", " +
           (active != 0 ? "active" : "inactive") + ", " + numbers + ", " + group + ", " + color + ", " + name +
           ", " + editedname + ", " + std::to_string(elevoff);
}

// The keys differ from those fromObject reads: "id" instead of "objectId", and "lat" and "lng"
// instead of one location.
Json Mark::createOrUpdateParams() const {
    Json params{{"id", objectId},          {"dbid", dbid},   {"active", active},
                {"lat", location.latitude}, {"lng", location.longitude}, {"group", group},
                {"color", color},          {"name", name},   {"editedname", editedname},
                {"elevoff", elevoff}};
    // Left out, not sent as null, when the time is unknown.
    if (editedAt) {
        params["editedat"] = editedAt->iso();
    }
    return params;
}
