#pragma once

#include <gtest/gtest.h>

/// True where everything the tests need is installed (ORVANTA_NO_SKIPS=1, as
/// CI sets): a missing tool, data set or graphics there is a fault, not a
/// reason to skip.
bool skipsFail();

/// GTEST_SKIP() for what a machine may lack but CI installs (a tool, the
/// shared data, graphics): `ORVANTA_SKIP() << "exiftool is not installed";`.
/// Where skipsFail() the test fails with that reason instead. A skip for a
/// condition CI does not promise either (no webcam, running as root) is
/// ORVANTA_SKIP_MACHINE().
#define ORVANTA_SKIP()                                                                       \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                             \
                             skipsFail() ? "skipped where it must run (ORVANTA_NO_SKIPS=1)"    \
                                         : "",                                               \
                             skipsFail() ? ::testing::TestPartResult::kFatalFailure          \
                                         : ::testing::TestPartResult::kSkip)

/// GTEST_SKIP() for a condition CI does not promise either (no webcam, running
/// as root, a processor without AVX2): `ORVANTA_SKIP_MACHINE() << "no webcam";`.
/// CTest counts the program as skipped; its message starts "skipped on this
/// machine:", which CI's check of the skips (tools/testskips/ci_skips.py)
/// lets pass, as the scripts' skip_machine. Any other skip fails CI.
#define ORVANTA_SKIP_MACHINE() GTEST_SKIP() << "skipped on this machine: "
