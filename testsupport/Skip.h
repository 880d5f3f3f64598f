#pragma once

#include <gtest/gtest.h>

/// True where everything the tests need is installed (ORVANTA_NO_SKIPS=1, as
/// CI sets): a missing tool, data set or graphics there is a fault, not a
/// reason to skip.
bool skipsFail();

/// GTEST_SKIP() for what a machine may lack but CI installs (a tool, the
/// shared data, graphics): `ORVANTA_SKIP() << "exiftool is not installed";`.
/// Where skipsFail() the test fails with that reason instead. A skip for a
/// condition CI does not promise either (no webcam, running as root) stays
/// GTEST_SKIP().
#define ORVANTA_SKIP()                                                                       \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                             \
                             skipsFail() ? "skipped where it must run (ORVANTA_NO_SKIPS=1)"    \
                                         : "",                                               \
                             skipsFail() ? ::testing::TestPartResult::kFatalFailure          \
                                         : ::testing::TestPartResult::kSkip)
