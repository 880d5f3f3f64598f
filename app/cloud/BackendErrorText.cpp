/*
 * Maps a backend error to a locale key and returns the text cloudText gives for it, testing the
 * HTTP status before the error's code.
 */
#include "cloud/BackendErrorText.h"

#include "cloud/BackendClient.h"
#include "cloud/CloudText.h"

namespace {

// The backend's codes of a refused address.
constexpr int kInvalidEmail = 125;
constexpr int kUsernameTaken = 202;
constexpr int kEmailTaken = 203;
constexpr long kTooManyRequests = 429;

}  // namespace

std::string backendErrorText(const BackendError& error) {
    // Stands before the switch so that status 429 wins over any code: 429 with code 202 gives
    // backend_too_many, not account_email_taken.
    if (error.httpStatus == kTooManyRequests) {
        return cloudText("backend_too_many");
    }
    switch (error.code) {
    case BackendError::kConnectionFailed:
        return cloudText("backend_unreachable");
    case BackendError::kAddressRefused:
        return cloudText("backend_address_invalid");
    case BackendError::kInvalidAnswer:
    case BackendError::kAnswerTooLarge:
    case BackendError::kHttpStatus:
        return cloudText("backend_answer_invalid");
    case BackendError::kInvalidSession:
        return cloudText("backend_session_invalid");
    case kInvalidEmail:
        return cloudText("account_email_invalid");
    case kUsernameTaken:
    case kEmailTaken:
        return cloudText("account_email_taken");
    // Codes without a case of their own still get a text.
    default:
        return cloudText("backend_refused");
    }
}
