// The history of viewpoints as found on disk (restored from a backup, from
// another version, cut off): counting and reading its entries and offering a
// new place. The newest entry afterwards is the place offered.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "core/LocalHistoryStorage.h"
#include "core/ViewPoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_history.db");
    LocalHistoryStorage history(file.path());
    const int count = history.count();
    if (count < 0)
        std::abort();
    for (int i = 0; i < count && i < 64; ++i)
        (void)history.viewpointAt(i).displayText(1);
    (void)history.viewpointAt(count);
    (void)history.lastViewpoint().displayText(1);
    auto place = std::make_shared<ViewPoint>("Alp", 1, 47.1, 9.5, 2.0f);
    history.addViewpoint(place);
    if (!(history.lastViewpoint().latLng() == place->latLng()))
        std::abort();
    return 0;
}
