// Photo sidecars from files: a readable one must write back to text that
// reads again to the same bytes; anything else may only raise the JSON
// library's own errors.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "controllers/SnapshotMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<SnapshotMetadata> metadata;
    try {
        metadata = SnapshotMetadata::fromJsonText(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    (void)metadata->debugText();
    (void)metadata->correctedViewPoint();
    const std::string written = metadata->toJsonText();
    std::shared_ptr<SnapshotMetadata> back;
    try {
        back = SnapshotMetadata::fromJsonText(written);
    } catch (const nlohmann::json::exception&) {
        std::abort();  // the writer's own text must read back
    }
    if (back->toJsonText() != written)
        std::abort();  // and write the same bytes again
    return 0;
}
