// Coordinates typed or pasted by the user: "a,b" found anywhere in a text.
// Whatever is read is a pair of numbers, never a crash or an overflow.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/LatLng.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PointF point = parseLatLng(text);
    (void)LatLng(point.first, point.second).toString(0);
    (void)LatLng(point.first, point.second).toString(1);
    return 0;
}
