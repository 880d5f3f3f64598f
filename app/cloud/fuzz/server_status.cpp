// The content server's "status.json": accepted only as an object whose "cdn"
// is an object with "status" "ready"; anything else, garbled or not JSON,
// is a bad status, never an exception. Its "areas" are boxes on the globe,
// west before east and south before north, whatever the document holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "cloud/HttpDownloadController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto result = HttpDownloadController::parseStatus(body);
    if (result == HttpDownloadController::CheckResult::TransferFailure)
        std::abort();  // a body that arrived is never a failed transfer
    // Cross-check with a plain reading of the same rule.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    const auto* status = json.is_object() && json.contains("cdn") && json["cdn"].is_object()
                             ? &json["cdn"]
                             : nullptr;
    const bool ready = status && status->contains("status") && (*status)["status"] == "ready";
    if (ready != (result == HttpDownloadController::CheckResult::Accepted))
        std::abort();
    for (const auto& area : HttpDownloadController::parseServedAreas(body))
        if (!(area.west >= -180 && area.west < area.east && area.east <= 180 && area.south >= -90 &&
              area.south < area.north && area.north <= 90))
            std::abort();
    return 0;
}
