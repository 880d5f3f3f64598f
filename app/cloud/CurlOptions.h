#pragma once

/// The options every HTTP transfer of this application starts from: http
/// and https only, no redirect followed by the library (callers that follow
/// one check its address first), the server's certificate and name
/// verified, no signals (transfers run on worker threads), the application's
/// user agent, and the time limits given. A proxy is taken from the
/// environment (http_proxy, https_proxy, no_proxy) as libcurl reads it.
///
/// `totalSeconds` 0 sets no overall limit (large ranges): a transfer that
/// moves nothing for a minute ends instead.
void setCurlOptions(void* easy, long connectSeconds, long totalSeconds);

/// The user agent every request names.
inline constexpr const char* kUserAgent = "Orvanta";
