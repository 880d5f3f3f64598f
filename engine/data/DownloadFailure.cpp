#include "data/DownloadFailure.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "core/Localization.h"

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

}  // namespace

DownloadFailure failureOfTransferError(const std::string& text) {
    // The address comes first ("cdn http://host:port/path: ..."); only the
    // description after it tells the cause, and a path may hold any word.
    std::string_view description = text;
    if (text.rfind("cdn ", 0) == 0) {
        const auto split = text.find(": ");
        description = split == std::string::npos ? std::string_view{}
                                                 : std::string_view(text).substr(split + 2);
    }
    const std::string words = lowered(description);
    // curl's texts: "Operation timed out after ...", "Connection timed out
    // after ...", "Operation too slow. Less than 1 bytes/sec ...",
    // "Resolving timed out after ...".
    if (containsAny(words, {"timed out", "timeout", "too slow", "time-out"}))
        return DownloadFailure::TimeOut;
    // "Failed to connect to ... Connection refused", "Couldn't connect to
    // server", "Could not resolve host: ...", "No route to host".
    if (containsAny(words, {"failed to connect", "couldn't connect", "could not connect",
                            "resolve", "no route", "unreachable", "refused"}))
        return DownloadFailure::Unreachable;
    if (containsAny(words, {"no space", "disk full"}))
        return DownloadFailure::DiskFull;
    return DownloadFailure::Other;
}

DownloadFailure failureOfStoreError(const std::string& text) {
    // SQLite's "database or disk is full", the system's "No space left on
    // device"; a read-only, missing or damaged store says otherwise.
    const std::string words = lowered(text);
    if (containsAny(words, {"disk is full", "disk full", "no space", "quota"}))
        return DownloadFailure::DiskFull;
    return DownloadFailure::StoreFailed;
}

DownloadFailure failureOfStatus(int statusCode) {
    switch (statusCode) {
        case 200:
        case 206:
            return DownloadFailure::None;
        case 404:
        case 410:
            return DownloadFailure::NotFound;
        case 408:
        case 504:
            return DownloadFailure::TimeOut;
        case 503:
            return DownloadFailure::NotReady;
        default:
            return DownloadFailure::Other;
    }
}

const char* failureMessageKey(DownloadFailure failure) {
    switch (failure) {
        case DownloadFailure::Unreachable:
            return "download_failed_unreachable";
        case DownloadFailure::NotFound:
            return "download_failed_notfound";
        case DownloadFailure::NotReady:
            return "download_failed_notready";
        case DownloadFailure::DiskFull:
            return "download_activity_downloading_failed_freedisk";
        case DownloadFailure::TimeOut:
            return "download_failed_timeout";
        case DownloadFailure::NoData:
            return "download_nodata_here";
        case DownloadFailure::StoreFailed:
            return "download_failed_store";
        case DownloadFailure::None:
        case DownloadFailure::Other:
            break;
    }
    return "download_failed_other";
}

std::string failureText(DownloadFailure failure) {
    return localizedString(failureMessageKey(failure));
}
