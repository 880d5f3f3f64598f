/*
 * Decides from integers kept in CloudDefaults whether to ask for a rating, and writes the request
 * to the log. shouldRequestReview is more than a query: it stores the day and the new count as it
 * answers. requestShown has to follow a shown request, since nothing else here stores the build
 * that the 49-build pause is measured from.
 */
#include "cloud/AppRater.h"

#include <cctype>
#include <charconv>

#include "cloud/CloudLog.h"
#include "cloud/CloudPlatform.h"

int64_t AppRater::appBuildNumber(const std::optional<std::string>& bundleVersion) {
    const std::string text = bundleVersion.value_or("0");
    std::size_t start = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        start = 1;
    }
    if (start == text.size()) {
        return 0;
    }
    uint64_t magnitude = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, magnitude);
    // For an unsigned type from_chars accepts no sign and stops at the first character that is not
    // a digit, so "+-5" and "1.2" both give 0.
    if (error != std::errc() || end != last) {
        return 0;
    }
    if (negative) {
        // The negative side reaches one further: "-9223372036854775808" has the magnitude 2^63,
        // and subtracting it as unsigned gives INT64_MIN without signed overflow.
        return magnitude <= static_cast<uint64_t>(INT64_MAX) + 1 ? static_cast<int64_t>(0 - magnitude) : 0;
    }
    return magnitude <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(magnitude) : 0;
}

bool AppRater::shouldRequestReview(CloudDefaults& defaults, int64_t buildNumber, int64_t nowSeconds) {
    const int64_t lastVersion = defaults.integer(kLastVersionKey).value_or(0);
    if (lastVersion > 0) {
        cloudlog::info("Apprater lastversion:" + std::to_string(lastVersion) + ", appversion:" +
                       std::to_string(buildNumber));
        const int64_t gap = lastVersion > buildNumber ? lastVersion - buildNumber : buildNumber - lastVersion;
        // With 100 stored, builds 51 to 149 stop here and 150 goes on. Days that stop here are not
        // counted.
        if (gap <= 49) {
            return false;
        }
    }
    // Whole days since 1970 in UTC, the fraction of the second cut off first.
    const int64_t today = nowSeconds / 86400;
    // A second call on the same day answers false, even if the first one answered true.
    if (defaults.integer(kTodayKey) == today) {
        cloudlog::info("Apprater: Already opened today.");
        return false;
    }
    defaults.setInteger(kTodayKey, today);
    // A damaged count (negative, or at the integer's end) starts again.
    const int64_t stored = defaults.integer(kDaysKey).value_or(0);
    const int64_t count = stored >= 0 && stored < 1000000 ? stored + 1 : 1;
    defaults.setInteger(kDaysKey, count);
    cloudlog::info("Apprater: different days: " + std::to_string(count) + ", today: " + std::to_string(today));
    // A stored 3 becomes 4 and gives false; a stored 4 becomes 5 and gives true.
    return count > 4;
}

void AppRater::requestShown(CloudDefaults& defaults, int64_t buildNumber) {
    defaults.setInteger(kLastVersionKey, buildNumber);
    // kTodayKey stays as it is, so the day of the request is not counted again.
    defaults.setInteger(kDaysKey, 0);
}

std::optional<std::string> AppRater::storeReviewUrl(const std::string& host, const std::string& appId) {
    if (host.empty() || appId.empty()) {
        return std::nullopt;
    }
    for (char c : appId) {
        // The cast matters: isalnum is undefined for a negative char.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
    }
    for (char c : host) {
        // A colon or slash is refused, so the host can bring no port or path of its own.
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '-') {
            return std::nullopt;
        }
    }
    return "https://" + host + "/app/id" + appId + "?action=write-review";
}

void AppRater::requestReview(const std::string& host, const std::string& appId) {
    const auto url = storeReviewUrl(host, appId);
    if (!url) {
        cloudlog::error("Apprater: no store address configured");
        return;
    }
    cloudlog::info("Apprater: please rate Orvanta: " + *url);
}
