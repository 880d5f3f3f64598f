#pragma once

#include <string>

#include "core/Exceptions.h"

/// Why a download ended without its data, in the words the person is told.
/// A job keeps the first cause it met; the others follow from it.
enum class DownloadFailure {
    None,
    /// No connection to the content server (refused, no route, no such host).
    Unreachable,
    /// The server does not have a file the download needs (404, 410).
    NotFound,
    /// The server answered, but its status document does not say "ready".
    NotReady,
    /// A tile could not be written: the disk is full.
    DiskFull,
    /// The server did not answer in time, or stalled mid-answer.
    TimeOut,
    /// The server holds no elevation at the viewpoint, nor does the device:
    /// the data ends before this place, and trying again cannot help.
    NoData,
    /// Any other refused answer or broken transfer.
    Other,
    /// The device's tile store cannot be opened or written for another
    /// reason than space: a missing or read-only folder, a damaged container.
    StoreFailed,
};

/// A transfer that ended without an answer to hand over, as the shell's
/// HTTP client reports it. The cause lies in the two numbers; the text,
/// worded by the client in its own version and language, is for the log.
struct TransferError {
    /// The client's result (libcurl's CURLcode); 0 when the transfer itself
    /// succeeded but brought nothing to use (an empty body).
    int curlCode = 0;
    /// The HTTP status of the answer; 0 when none came.
    int httpStatus = 0;
    /// "cdn " + address + ": " + the client's own description.
    std::string text;
};

/// The cause of a transfer that failed, from its result code and status.
DownloadFailure failureOfTransfer(const TransferError& error);

/// The cause of a tile store's error: `DiskFull` when it ran out of space,
/// `StoreFailed` otherwise.
DownloadFailure failureOfStoreError(const IOException& error);

/// The cause of an answer refused for its HTTP status; `None` for the
/// statuses that carry data (200, 206), whose refusal has another reason.
DownloadFailure failureOfStatus(int statusCode);

/// The localization key of the cause's message.
const char* failureMessageKey(DownloadFailure failure);

/// The cause's message, localized.
std::string failureText(DownloadFailure failure);
