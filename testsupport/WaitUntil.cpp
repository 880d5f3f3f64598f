#include "testsupport/WaitUntil.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kVariable = "ORVANTA_TEST_TIME_SCALE";

/// Digits, then a point and digits or nothing: no sign, no exponent, no
/// letters after the number.
bool isDecimalNumber(const char* text) {
    const char* at = text;
    const auto digits = [&at] {
        const char* start = at;
        while (*at >= '0' && *at <= '9')
            ++at;
        return at > start;
    };
    if (!digits())
        return false;
    if (*at == '.') {
        ++at;
        if (!digits())
            return false;
    }
    return *at == '\0';
}

}  // namespace

double testTimeScale() {
    const char* text = std::getenv(kVariable);
    if (!text)
        return 1.0;
    double value = 0.0;
    // from_chars reads the point whatever locale a test has set.
    if (isDecimalNumber(text))
        std::from_chars(text, text + std::strlen(text), value);
    if (!(value > 0.0 && value <= 1000.0))
        throw std::invalid_argument(std::string(kVariable) +
                                    " must be a positive decimal number up to 1000 (e.g. 3 or 2.5), not '" +
                                    text + "'");
    return value < 1.0 ? 1.0 : value;
}
