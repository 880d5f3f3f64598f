/*
 * Checks which content servers the setting yields and what the window says when there is none. The
 * first test runs a table of settings through the functions that read the same store; the second
 * loads a German table and compares the whole sentence. Both keep their files in a temporary
 * folder named with the process id, so test processes running side by side do not share a store.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DesktopDownloads.h"
#include "shell/RegisterLocalizations.h"
#include "shell/UserDefaults.h"

TEST(DesktopDownloads, ServersComeFromTheSettingAndAMissingOneIsNamed) {
    const struct {
        const char* setting;
        std::vector<std::string> servers;
        const char* message;  // a part of the window's text; empty: none
        bool onThisMachine;   // reached without a network
    } cases[] = {
        {nullptr, {}, "No content server is set: the terrain data is downloaded from the address of "
                      "\"content.serverurl\" in ", false},
        {"", {}, "No content server is set", false},
        {"https://content.example.org/", {"https://content.example.org"}, "", false},
        {"http://127.0.0.1:8089", {"http://127.0.0.1:8089"}, "", true},
        {"http://localhost:8089/", {"http://localhost:8089"}, "", true},
        {"https://127.0.0.2", {"https://127.0.0.2"}, "", true},
        {"http://content.example.org", {},
         "The content server address http://content.example.org is refused: \"content.serverurl\" in ",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        // A fresh store per case: a setting written by one case must not
        // reach the next (root may create any folder, so no fixed path).
        const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                             ("desktop-downloads-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        UserDefaults defaults((folder / "settings.json").string());
        if (c.setting)
            defaults.setText(DesktopDownloads::kServerUrlKey, c.setting);
        EXPECT_EQ(DesktopDownloads::contentServers(defaults), c.servers);
        EXPECT_EQ(DesktopDownloads::serverOnThisMachine(defaults), c.onThisMachine);
        const std::string text = DesktopDownloads::missingServerText(defaults, LocalizedStrings());
        // Compared exactly, because a search for an empty text succeeds in any string and would
        // hide an unwanted message.
        if (*c.message == '\0') {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            // The person is told which file to edit.
            EXPECT_NE(text.find(defaults.path()), std::string::npos) << text;
        }
    }
}

TEST(DesktopDownloads, ARefusedServerIsToldInThePersonsLanguage) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("desktop-downloads-de-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The three places are filled in order: the address, the quoted key, the settings file's path.
    std::ofstream(folder / "de.json")
        << R"({"content_server_refused": "Die Adresse %@ wird abgelehnt: %@ in %@ muss https sein."})";
    const LocalizedStrings german = LocalizedStrings::load(folder.string(), "de");
    // Stops here if the table did not load, which would otherwise show up only as a wrong sentence
    // below.
    ASSERT_EQ(german.language(), "de");
    UserDefaults defaults((folder / "settings.json").string());
    defaults.setText(DesktopDownloads::kServerUrlKey, "http://content.example.org");
    EXPECT_EQ(DesktopDownloads::missingServerText(defaults, german),
              "Die Adresse http://content.example.org wird abgelehnt: \"content.serverurl\" in " +
                  defaults.path() + " muss https sein.");
}
