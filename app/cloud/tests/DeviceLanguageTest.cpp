// The account's language is the one the engine and the window take from the
// environment.

#include <gtest/gtest.h>

#include "cloud/LoginController.h"
#include "testsupport/LocaleEnvironment.h"

namespace {

TEST(DeviceLanguage, IsTheLanguageOfTheDesktopsPreferredTag) {
    const struct {
        const char* language;
        const char* lang;
        const char* code;
    } cases[] = {
        {nullptr, "de_CH.UTF-8", "de"},
        {"fr_CH:de", "de_CH.UTF-8", "fr"},  // the LANGUAGE list, as the window's texts
        {"fr", "C.UTF-8", "en"},
        {nullptr, "POSIX", "en"},
        {nullptr, nullptr, "en"},
    };
    for (const auto& c : cases) {
        const LocaleEnvironment env(c.language, nullptr, nullptr, c.lang);
        EXPECT_EQ(LoginController::deviceLanguage(), c.code) << (c.language ? c.language : "-");
    }
}

}  // namespace
