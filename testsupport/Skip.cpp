/*
 * Reads the environment at each call; only exactly "1" gives true.
 */
#include "testsupport/Skip.h"

#include <cstdlib>
#include <string_view>

bool skipsFail() {
    const char* text = std::getenv("ORVANTA_NO_SKIPS");
    return text && std::string_view(text) == "1";
}
