#include "testsupport/WaitUntil.h"

#include <cstdlib>

double testTimeScale() {
    if (const char* text = std::getenv("ORVANTA_TEST_TIME_SCALE"))
        if (const double value = std::atof(text); value >= 1.0)
            return value;
    return 1.0;
}
