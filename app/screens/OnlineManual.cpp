/*
 * Builds the manual's web address: languageSegment reduces a locale to a path part, and address
 * sets such a part between host and page and appends the query.
 */
#include "OnlineManual.h"

#include <algorithm>
#include <array>

std::string OnlineManual::languageSegment(const std::string& locale) {
    // "de_CH.UTF-8@euro": language, then region or script.
    const std::string plain = locale.substr(0, locale.find_first_of(".@"));
    // Without a separator this is npos and the next line keeps the whole string, so "ja" has an
    // empty rest.
    const std::size_t cut = plain.find_first_of("_-");
    const std::string language = plain.substr(0, cut);
    const std::string rest = cut == std::string::npos ? "" : plain.substr(cut + 1);
    // "zh_Hant_HK" leaves "Hant_HK", caught by its prefix; "zh_CN" and a bare "zh" become
    // simplified.
    if (language == "zh") {
        // Traditional script where it is written so, else simplified.
        if (rest == "Hant" || rest.rfind("Hant", 0) == 0 || rest == "TW" || rest == "HK" || rest == "MO")
            return "zh-Hant";
        return "zh-Hans";
    }
    static const std::array<const char*, 7> languages{"de", "fr", "it", "es", "pt", "ja", "ko"};
    const bool known = std::find(languages.begin(), languages.end(), language) != languages.end();
    // "en_US" gives an empty segment, which address drops together with its slash.
    return known ? language : "";
}

std::string OnlineManual::address(const std::string& host, const std::string& language, bool dark,
                                  const std::string& buildVersion, const std::string& system) {
    const std::string query = std::string("?theme=") + (dark ? "dark" : "light") + "&os=" + system +
                              "&appversion=" + (buildVersion.empty() ? "0" : buildVersion);
    return "https://" + host + (language.empty() ? "" : "/" + language) + "/mobile/manual/" + query;
}
