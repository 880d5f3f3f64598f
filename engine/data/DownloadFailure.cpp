/*
 * Reduces transfer errors, HTTP statuses and store errors to one DownloadFailure and turns that
 * into a localized message. For a transfer the curl code is looked at first, with failureOfStatus
 * as the fallback; failureText localizes the key that failureMessageKey picks.
 */
#include "data/DownloadFailure.h"

#include <curl/curl.h>

#include "core/Localization.h"

DownloadFailure failureOfTransfer(const TransferError& error) {
    switch (error.curlCode) {
        case CURLE_OPERATION_TIMEDOUT:
            return DownloadFailure::TimeOut;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return DownloadFailure::Unreachable;
        default:
            break;
    }
    // A refused answer the client treated as an error tells by its status.
    const DownloadFailure byStatus = failureOfStatus(error.httpStatus);
    // The result is never None: a transfer that broke after a 200 or 206 has no cause by status
    // and becomes Other, as does one with status 0. CURLE_HTTP_RETURNED_ERROR with status 404
    // becomes NotFound.
    return error.httpStatus != 0 && byStatus != DownloadFailure::None ? byStatus
                                                                      : DownloadFailure::Other;
}

DownloadFailure failureOfStoreError(const IOException& error) {
    return error.noSpace() ? DownloadFailure::DiskFull : DownloadFailure::StoreFailed;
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
    // None shares this fallback key, so callers must check for success themselves. With no default
    // in the switch, a compiler that checks enum switches can point out a new value that lacks a
    // key.
    return "download_failed_other";
}

std::string failureText(DownloadFailure failure) {
    return localizedString(failureMessageKey(failure));
}
