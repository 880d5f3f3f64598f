// A recorded attitude file: sample lines of time, azimuth, altitude and roll
// as the replay reads them, then played through its clock.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "devices/AttitudeSources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReplayedAttitude replay;
    std::string error;
    if (!replay.parse(text, error))
        return 0;
    for (double step : {0.0, 0.5, 1e9, -1.0})
        (void)replay.current(step);
    return 0;
}
