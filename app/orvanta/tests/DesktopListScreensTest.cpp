/*
 * Checks which content server settings are taken: https, or http to a loopback host, both without
 * trailing slashes; the other cases give an empty address.
 */
#include <gtest/gtest.h>

#include "DesktopListScreens.h"
#include "shell/UserDefaults.h"

TEST(ContentServer, OnlyHttpsOrLoopbackAndNoBuiltInHost) {
    const struct {
        const char* setting;
        const char* expected;
    } cases[] = {
        {nullptr, ""},
        {"https://content.example.org", "https://content.example.org"},
        {"https://content.example.org//", "https://content.example.org"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://content.example.org", ""},
        {"ftp://127.0.0.1", ""},
        {"file:///etc", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        UserDefaults defaults;
        // Null leaves the key unset, which is a different case from storing empty text.
        if (c.setting)
            defaults.setText("content.serverurl", c.setting);
        // A null char pointer must not be streamed, so that case prints as (none).
        EXPECT_EQ(DesktopListScreens::contentServer(defaults), c.expected)
            << (c.setting ? c.setting : "(none)");
    }
}
