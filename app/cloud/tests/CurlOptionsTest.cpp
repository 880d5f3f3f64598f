/*
 * Runs real libcurl transfers with the application's shared options and checks the result code
 * and, where a server is involved, the request text it received. Each transfer blocks until it
 * ends, so the listener can be asked afterwards.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "SilentListener.h"
#include "cloud/CurlOptions.h"

namespace {

// A new handle for each call keeps options and connections from carrying over between addresses.
CURLcode perform(const std::string& url, long totalSeconds) {
    CURL* easy = curl_easy_init();
    setCurlOptions(easy, 5, totalSeconds);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return code;
}

}  // namespace

// What a server sees of every request: the application's user agent.
TEST(CurlOptions, RequestsNameTheApplication) {
    cloudtest::SilentListener server;
    ASSERT_GT(server.port(), 0);
    // The timeout is the expected end: the request goes out, no answer comes, and the one-second
    // limit stops the wait.
    EXPECT_EQ(perform("http://" + server.address() + "/probe", 1), CURLE_OPERATION_TIMEDOUT);
    std::string request;
    ASSERT_TRUE(server.contacted(&request));
    EXPECT_NE(request.find("GET /probe HTTP/1.1\r\n"), std::string::npos) << request;
    // The closing line break pins the whole header value, so extra text after the agent name would
    // fail.
    EXPECT_NE(request.find(std::string("User-Agent: ") + kUserAgent + "\r\n"), std::string::npos)
        << request;
}

// Only http and https leave the application, whatever address it is given.
TEST(CurlOptions, OtherSchemesAreRefusedBeforeAnyTransfer) {
    // The exact code matters: an attempted transfer would end in success or another error, such as
    // a failed connection.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/",
                            "dict://127.0.0.1/", "scp://127.0.0.1/x"})
        EXPECT_EQ(perform(url, 5), CURLE_UNSUPPORTED_PROTOCOL) << url;
}
