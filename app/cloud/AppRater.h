#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CloudDefaults;

/// When the application may ask for a rating: from the fifth distinct day of
/// use (UTC days), and not within 49 builds of the last request. On this
/// system the request is a log line with the store's review address.
class AppRater {
public:
    static constexpr const char* kLastVersionKey = "apprater.dontshowdisversion";
    static constexpr const char* kTodayKey = "apprater.today";
    static constexpr const char* kDaysKey = "apprater.differentdayscount";

    /// A decimal integer with an optional sign; 0 for anything else or a
    /// number that does not fit 64 bits; absent reads as "0".
    static int64_t appBuildNumber(const std::optional<std::string>& bundleVersion);
    /// Counts today (UTC day of `nowSeconds`) once and answers whether to ask.
    static bool shouldRequestReview(CloudDefaults& defaults, int64_t buildNumber, int64_t nowSeconds);
    /// After the request was shown: remembers the build, restarts the count.
    static void requestShown(CloudDefaults& defaults, int64_t buildNumber);
    /// "https://<host>/app/id<appId>?action=write-review"; none without an id
    /// or host, or when the id is not plain digits and letters.
    static std::optional<std::string> storeReviewUrl(const std::string& host, const std::string& appId);
    /// The request as this system shows it: a log line with the address.
    static void requestReview(const std::string& host, const std::string& appId);
};
