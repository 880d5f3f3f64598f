// Viewpoints from stored JSON and from link query texts: whatever is read
// must give sound texts, and its own link must read back to the same place.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "core/ViewPoint.h"

namespace {

void exercise(const ViewPoint& vp) {
    (void)vp.displayText(0);
    (void)vp.displayText(1);
    (void)vp.debugText();
    (void)vp.linkQuery();
    if (!vp.isValid())
        return;
    const auto back = ViewPoint::fromQueryText(vp.appLink());
    if (!back->isValid())
        std::abort();  // a valid viewpoint's own link must read back
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    exercise(*ViewPoint::fromQueryText(text));
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_discarded()) {
        const auto vp = ViewPoint::fromJson(json);
        exercise(*vp);
        exercise(*ViewPoint::fromJson(*vp->toJson()));
    }
    return 0;
}
