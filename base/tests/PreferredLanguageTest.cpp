// The language from the environment, by GNU gettext's rules.

#include "base/PreferredLanguage.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/LocaleEnvironment.h"

namespace {

// Checks the language taken from the environment and the primary language of a tag against tables
// of inputs and expected results. Each row of the first table sets up the variables for one pass
// and asks two questions: the language tag, which heeds LANGUAGE, and the message locale's tag,
// which does not. The second table needs no environment.
TEST(PreferredLanguage, FollowsGettextsOrderOfTheVariables) {
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* tag;
        const char* locale;
    } cases[] = {
        {nullptr, nullptr, nullptr, "de_CH.UTF-8", "de-CH", "de-CH"},
        {nullptr, nullptr, nullptr, "it_IT.UTF-8@euro", "it-IT", "it-IT"},
        {nullptr, nullptr, nullptr, "fr", "fr", "fr"},
        {"fr_CH:de", nullptr, nullptr, "de_CH.UTF-8", "fr-CH", "de-CH"},  // LANGUAGE list first
        {":it", nullptr, nullptr, "de_CH.UTF-8", "it", "de-CH"},          // empty entries skipped
        {"C:es", nullptr, nullptr, "de_CH.UTF-8", "es", "de-CH"},          // and unlocalized ones
        {"fr", nullptr, nullptr, "C.UTF-8", "en", "en"},                   // not localized: LANGUAGE ignored
        {"fr", nullptr, nullptr, nullptr, "en", "en"},
        {nullptr, "es_ES.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8", "es-ES", "es-ES"},  // LC_ALL wins
        {nullptr, nullptr, "it_IT.UTF-8", "de_DE.UTF-8", "it-IT", "it-IT"},
        {nullptr, nullptr, nullptr, "POSIX", "en", "en"},
        {nullptr, "C", nullptr, "de_DE.UTF-8", "en", "en"},
    };
    for (const auto& c : cases) {
        // Needs a name: an unnamed temporary would be gone before the two calls below read the
        // environment.
        const LocaleEnvironment env(c.language, c.lcAll, c.lcMessages, c.lang);
        // A std::string can't be made from a null pointer, so a null shows as a dash; the first
        // row reads "- - de_CH.UTF-8".
        const std::string what = std::string(c.language ? c.language : "-") + " " +
                                 (c.lcAll ? c.lcAll : "-") + " " + (c.lang ? c.lang : "-");
        EXPECT_EQ(environmentLanguageTag(), c.tag) << what;
        EXPECT_EQ(messageLocaleTag(), c.locale) << what;
    }
}

TEST(PreferredLanguage, PrimaryLanguageOfATag) {
    // Case is folded, and region and charset are dropped, so DE_ch.UTF-8 gives de. C, POSIX, an
    // empty tag and one that starts with a digit give an empty code.
    const std::pair<const char*, const char*> cases[] = {
        {"de-CH", "de"}, {"DE_ch.UTF-8", "de"}, {"fil-PH", "fil"}, {"en", "en"},
        {"C", ""},       {"POSIX", ""},          {"", ""},          {"1de", ""},
    };
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(primaryLanguage(tag), code) << tag;
}

}  // namespace
