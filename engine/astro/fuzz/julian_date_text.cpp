// Dates typed into the date dialog or handed over by the shell: the first
// "year-month-day hour:minute:second" anywhere in a text. Whatever is read
// converts back to calendar fields and a text without a crash.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "astro/JulianDateFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const JulianDate date = parseJulianDate(text);
    (void)date.year();
    (void)date.daysInYear();
    (void)formatJulianDateTime(true, date.julianDay());
    return 0;
}
