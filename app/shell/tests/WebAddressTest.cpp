// The one server address check: scheme, host and port read as a client
// connects, user information refused.

#include <gtest/gtest.h>

#include "shell/WebAddress.h"

namespace {

TEST(WebAddress, ReadsSchemeHostAndPort) {
    const auto address = WebAddress::parse("HTTP://LocalHost:18123/parse?x=1#y");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->scheme, "http");
    EXPECT_EQ(address->host, "localhost");
    EXPECT_EQ(address->port, 18123);
    EXPECT_EQ(address->rest, "/parse?x=1#y");
    const auto v6 = WebAddress::parse("http://[::1]:80");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port, 80);
}

TEST(WebAddress, OnlyHttpsOrPlainHttpOnLoopbackIsAllowed) {
    // "http://localhost:1@192.0.2.2:18123" once passed a prefix check while
    // the connection went to 192.0.2.2.
    const std::pair<const char*, bool> cases[] = {
        {"https://content.example.org", true},
        {"https://content.example.org:8443/base/", true},
        {"http://127.0.0.1:8089/x", true},
        {"http://127.1.2.3", true},
        {"http://localhost:1", true},
        {"http://[::1]:80/", true},
        {"http://localhost:1@192.0.2.2:18123", false},
        {"http://127.0.0.1:80@192.0.2.2/", false},
        {"https://user:secret@content.example.org/", false},
        {"http://example.org", false},
        {"http://127.0.0.1.example.org/", false},
        {"http://localhost.example.org/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.256/", false},
        {"http://127.0.0/", false},
        {"http://0x7f.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://[::1]x/", false},
        {"http://127.0.0.1\\@192.0.2.2/", false},
        {"http://127.0.0.1 @192.0.2.2/", false},
        {"http://127.0.0.1%40192.0.2.2/", false},
        {"http://127.0.0.1:0/", false},
        {"http://127.0.0.1:65536/", false},
        {"http://127.0.0.1:/", false},
        {"http://:80/", false},
        {"http:///x", false},
        {"http://127.0.0.1/a b", false},
        {"ftp://127.0.0.1/", false},
        {"localhost:80", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedServerAddress(url), allowed) << url;
}

}  // namespace
