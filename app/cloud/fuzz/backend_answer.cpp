// An answer of the backend: the typed JSON of marks, dates and geo points as
// the client decodes it.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "cloud/BackendJson.h"
#include "cloud/BackendUser.h"
#include "cloud/Mark.h"

// The decoders' results are thrown away: a run fails by crashing or by an exception that escapes,
// not by a wrong value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
    if (answer.is_discarded()) {
        return 0;
    }
    // `contains` comes first because reading a missing key of a const object is undefined. An
    // answer without the "result" wrapper is decoded as it stands.
    const nlohmann::json& result = answer.is_object() && answer.contains("result") ? answer["result"] : answer;
    (void)backendjson::asDate(result);
    (void)backendjson::asGeoPoint(result);
    (void)backendjson::asPointer(result);
    (void)backendjson::asInt64(result);
    (void)BackendUser::fromJson(result);
    const auto visit = [](const nlohmann::json& item) {
        if (auto mark = Mark::fromObject(item)) {
            (void)mark->description();
            (void)mark->fitsEngine();
            if (mark->updatedAt) (void)mark->updatedAt->text();
        }
    };
    // An empty array visits nothing; a lone object, a number or null goes to Mark::fromObject as a
    // single item.
    if (result.is_array()) {
        for (const auto& item : result) visit(item);
    } else {
        visit(result);
    }
    if (result.is_string()) {
        (void)backendjson::parseIso(result.get<std::string>());
        (void)backendjson::parseDateText(result.get<std::string>());
    }
    return 0;
}
