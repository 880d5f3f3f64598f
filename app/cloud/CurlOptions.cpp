/*
 * Gives libcurl transfers their shared set-up: global initialisation, common options and a body
 * callback with a size limit. A caller runs initCurlOnce before making a handle, then
 * setCurlOptions and collectCurlBody on that handle; the CurlBody is read and written on each
 * arriving block.
 */
#include "cloud/CurlOptions.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

template <typename Bytes>
std::size_t appendBounded(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<CurlBody<Bytes>*>(user);
    const std::size_t n = size * count;
    // Compares with the room left rather than adding, as a sum could overflow when maxBytes is
    // SIZE_MAX. With maxBytes 10 and 8 bytes held, 2 are left, so a block of 3 is refused whole.
    if (n > body->maxBytes - std::min(body->maxBytes, body->bytes->size())) {
        body->exceeded = true;
        return 0;  // less than handed over: libcurl ends the transfer
    }
    try {
        body->bytes->insert(body->bytes->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return 0;  // no exception may cross libcurl
    }
    return n;
}

}  // namespace

void initCurlOnce() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

template <typename Bytes>
void collectCurlBody(void* easy, CurlBody<Bytes>& body) {
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_WRITEFUNCTION, &appendBounded<Bytes>);
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_WRITEDATA, &body);
}

// The template body is in this source file, so another Bytes type needs its own line here to link.
template void collectCurlBody(void*, CurlBody<std::string>&);
template void collectCurlBody(void*, CurlBody<std::vector<std::uint8_t>>&);

void setCurlOptions(void* handle, long connectSeconds, long totalSeconds) {
    CURL* easy = static_cast<CURL*>(handle);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    if (totalSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, totalSeconds);
    } else {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    }
}
