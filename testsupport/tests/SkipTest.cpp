/*
 * Provokes one skip through ORVANTA_SKIP() under different values of ORVANTA_NO_SKIPS and checks
 * what googletest is told. report() sets the variable, catches the result in an array instead of
 * letting it count for the running test, and puts the variable back. The tests then look at the
 * kind and message of that one result.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testsupport/Skip.h"

namespace {

void skipForWantOfATool() {
    ORVANTA_SKIP() << "sqlite3 is not installed";
}

// What one ORVANTA_SKIP() reports with ORVANTA_NO_SKIPS set to `value` (or unset).
void report(const std::optional<std::string>& value, testing::TestPartResultArray& results) {
    const char* before = std::getenv("ORVANTA_NO_SKIPS");
    // Copied into a string first, because setenv and unsetenv may invalidate the pointer getenv
    // gave.
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    if (value)
        ::setenv("ORVANTA_NO_SKIPS", value->c_str(), 1);
    else
        ::unsetenv("ORVANTA_NO_SKIPS");
    {
        // Intercepts only while it lives, so the block ends before the tests assert on the
        // results.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        skipForWantOfATool();
    }
    if (kept)
        ::setenv("ORVANTA_NO_SKIPS", kept->c_str(), 1);
    else
        ::unsetenv("ORVANTA_NO_SKIPS");
}

}  // namespace

TEST(Skip, SkipsWithItsReasonUnlessEveryToolIsPromised) {
    // Unset, empty and "0" must all leave a skip a skip.
    for (const auto& value : {std::optional<std::string>(), std::optional<std::string>(""),
                              std::optional<std::string>("0")}) {
        testing::TestPartResultArray results;
        report(value, results);
        ASSERT_EQ(results.size(), 1) << value.value_or("unset");
        EXPECT_TRUE(results.GetTestPartResult(0).skipped()) << value.value_or("unset");
        EXPECT_STREQ(results.GetTestPartResult(0).message(), "sqlite3 is not installed");
    }
}

TEST(Skip, FailsWithItsReasonWhereEveryToolIsPromised) {
    testing::TestPartResultArray results;
    report("1", results);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.GetTestPartResult(0).fatally_failed());
    EXPECT_STREQ(results.GetTestPartResult(0).message(),
                 "skipped where it must run (ORVANTA_NO_SKIPS=1)\nsqlite3 is not installed");
}
