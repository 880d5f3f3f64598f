#pragma once

#include <string>

/// The address of the online manual on the product web site, in the user's
/// language where the site has one and in the program's light or dark look.
class OnlineManual {
public:
    /// The site's language segment for a desktop locale ("it_IT.UTF-8" gives
    /// "it", "zh_TW" "zh-Hant"); empty for the site's default language.
    static std::string languageSegment(const std::string& locale);
    /// The system the site's pages are written for on this desktop.
    static constexpr const char* kSystem = "linux";
    /// "https://<host>[/<lang>]/mobile/manual/?theme=<dark|light>&os=<system>&appversion=<build>";
    /// an empty build reads "0".
    static std::string address(const std::string& host, const std::string& language, bool dark,
                               const std::string& buildVersion, const std::string& system = kSystem);
};
