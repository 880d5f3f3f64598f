/*
 * Checks text lookup by key, the choice of a language variant inside a name, country names and the
 * custom locale. Registered texts are shared by the whole process, so the tests use keys that
 * begin with "test_". Where the result depends on the platform's language, a LocaleEnvironment
 * sets it for one scope, and the functions are called while that object is alive. Several tests
 * compare addresses as well as contents, because callers hold on to the references they get.
 */
#include "core/Localization.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/LocaleEnvironment.h"

TEST(LocalizationTest, RegisteringAgainKeepsTheSecondText) {
    localizationRegister("test_twice", "first");
    localizationRegister("test_twice", "second");
    EXPECT_EQ(localizedString("test_twice"), "second");
}

TEST(LocalizationTest, MissingKeyGivesTheOneMarker) {
    const std::string& a = localizedString("test_not_registered");
    const std::string& b = localizedString("test_not_registered_either");
    EXPECT_EQ(a, "?");
    // The addresses are compared as well as the text. Each miss returns a reference to the same
    // marker, so a caller can tell a missing key from a registered text that happens to be "?".
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&a, &missingLocalizedString());
}

TEST(LocalizationTest, LookupDoesNotAllocate) {
    localizationRegister("test_a_rather_long_key_beyond_small_string_storage", "text");
    // Counting starts after the registration, which may allocate. The key has 50 characters, so
    // turning the literal into a temporary std::string during the lookup would go to the heap and
    // show up in the count.
    AllocationCounter counter;
    const std::string& found =
        localizedString("test_a_rather_long_key_beyond_small_string_storage");
    const std::string& missing = localizedString("test_another_long_key_that_is_not_registered");
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(found, "text");
    EXPECT_EQ(missing, "?");
}

TEST(LocalizationTest, LookedUpTextSurvivesLaterRegistrations) {
    localizationRegister("test_stable", "stays");
    const std::string& text = localizedString("test_stable");
    // 2000 further entries make the table grow many times. The reference taken before must still
    // point at the same string, so growth may not move the stored texts.
    for (int i = 0; i < 2000; ++i) {
        localizationRegister("test_filler_" + std::to_string(i), "x");
    }
    EXPECT_EQ(text, "stays");
    EXPECT_EQ(&text, &localizedString("test_stable"));
}

TEST(LocalizationTest, LocalizedNameForLanguage) {
    const std::string alps = "Mont Blanc@{it}Monte Bianco@{fr}Mont-Blanc";
    // "@{it}" opens a variant that runs to the next marker or to the end. For
    // "Zürich@{it}Zurigo@{fr}Zurich" and "it-IT" the region is dropped, "@{it}" is found and the
    // text up to "@{fr}" is "Zurigo". A variant that exists but is empty gives an empty result,
    // not the default: "Dom@{fr}@{it}Duomo" gives "" for "fr".
    struct Case {
        std::string name;
        std::string language;
        std::string expected;
    } cases[] = {
        {alps, "it", "Monte Bianco"},
        {alps, "it-CH", "Monte Bianco"},  // region part ignored
        {alps, "fr", "Mont-Blanc"},       // last variant runs to the end
        {alps, "de", "Mont Blanc"},       // no variant: default text
        {alps, "", "Mont Blanc"},
        {"@{it}Cervino", "de", ""},  // starts with a variant: empty default
        {"@{it}Cervino", "it", "Cervino"},
        {"Piz@Bernina", "it", "Piz@Bernina"},  // a lone "@" is no variant
        {"Plain name", "fr", "Plain name"},
        {"", "fr", ""},
        {"Matterhorn@{it}", "it", ""},                        // empty variant
        {"Matterhorn@{it", "it", "Matterhorn"},               // unterminated marker
        {"Dom@{fr}@{it}Duomo", "fr", ""},                     // variant ends at next marker
        {"Zürich@{it}Zurigo@{fr}Zurich", "it-IT", "Zurigo"},  // UTF-8 kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedName(c.name, c.language), c.expected) << c.name << " / " << c.language;
    }
}

TEST(LocalizationTest, LocalizedNameAsksThePlatformEveryTime) {
    const std::string name = "Mont Blanc@{it}Monte Bianco@{fr}Mont-Blanc";
    {
        // Each environment ends with its block before the next one begins. The overload without a
        // language has to ask again on each call; a language remembered from the first block would
        // give "Monte Bianco" in all three.
        LocaleEnvironment env(nullptr, nullptr, nullptr, "it_CH.UTF-8");
        EXPECT_EQ(localizedName(name), "Monte Bianco");
    }
    {
        LocaleEnvironment env(nullptr, nullptr, nullptr, "fr_FR.UTF-8");
        EXPECT_EQ(localizedName(name), "Mont-Blanc");
    }
    {
        LocaleEnvironment env(nullptr, nullptr, nullptr, "de_DE.UTF-8");
        EXPECT_EQ(localizedName(name), "Mont Blanc");
    }
}

TEST(LocalizationTest, PreferredLanguageIsCachedForTheProcess) {
    const std::string& first = preferredLanguage();
    // A copy is needed because `first` refers to the cached string itself. Comparing that string
    // with itself later would pass even if its content had changed.
    const std::string value = first;
    LocaleEnvironment env("xx", nullptr, nullptr, "xx_YY.UTF-8");
    EXPECT_EQ(&preferredLanguage(), &first);
    EXPECT_EQ(preferredLanguage(), value);
    // Unlike preferredLanguage(), this call sees the changed environment, which shows that the
    // unchanged value above comes from the cache.
    EXPECT_EQ(currentPreferredLanguage(), "xx");
}

TEST(LocalizationTest, CountryDisplayNameInTheCurrentLocale) {
    // The code may be in either case, and the name follows the locale's language: "CH" gives
    // "Schweiz" under de_CH and "Suisse" under fr_FR. The plain C locale gives the English form
    // here. "C1" has the right length but is not made of letters, so it yields an empty name like
    // the other unusable codes.
    struct Case {
        const char* lang;
        std::string code;
        std::string expected;
    } cases[] = {
        {"de_CH.UTF-8", "CH", "Schweiz"},
        {"de_CH.UTF-8", "ch", "Schweiz"},
        {"fr_FR.UTF-8", "CH", "Suisse"},
        {"it_IT.UTF-8", "DE", "Germania"},
        {"en_US.UTF-8", "AT", "Austria"},
        {"C.UTF-8", "NP", "Nepal"},
        {"en_US.UTF-8", "", ""},
        {"en_US.UTF-8", "CHE", ""},  // not a two-letter code
        {"en_US.UTF-8", "C1", ""},
        {"en_US.UTF-8", "QM", ""},  // private-use code without a name
    };
    for (const auto& c : cases) {
        LocaleEnvironment env(nullptr, nullptr, nullptr, c.lang);
        EXPECT_EQ(countryDisplayName(c.code), c.expected) << c.lang << " " << c.code;
    }
}

TEST(LocalizationTest, CustomLocaleIsStored) {
    setCustomLocale("de_CH");
    EXPECT_EQ(customLocale(), "de_CH");
}
