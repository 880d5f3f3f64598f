#pragma once

#include <cstddef>
#include <cstdint>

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

/// libcurl's global set-up, once for the process (libcurl's own is not
/// thread-safe): called before any handle is made.
void initCurlOnce();

/// Where a transfer's body goes, bounded while it arrives: the bytes that
/// would take it past `maxBytes` end the transfer instead (libcurl then
/// reports CURLE_WRITE_ERROR) and set `exceeded`, so a server never makes
/// the program buffer more than the caller asked for.
template <typename Bytes>  // std::string or std::vector<std::uint8_t>
struct CurlBody {
    Bytes* bytes = nullptr;
    std::size_t maxBytes = SIZE_MAX;
    bool exceeded = false;
};

/// Sets the transfer to collect its body into `body`, which must outlive it.
template <typename Bytes>
void collectCurlBody(void* easy, CurlBody<Bytes>& body);

/// The user agent every request names.
inline constexpr const char* kUserAgent = "Orvanta";
