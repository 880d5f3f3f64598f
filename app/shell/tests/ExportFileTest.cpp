/*
 * Checks that exportFile ends each export with a single outcome: the path is either offered or
 * reported as failed, and the return value agrees. The fixture supplies a clean temporary folder
 * and a report whose callbacks append to a shared event list, which each test compares with the
 * one entry it expects. The writers are lambdas that get the destination path, so a test decides
 * whether a file, an empty file, a folder or nothing appears there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shell/ExportFile.h"

namespace fs = std::filesystem;

namespace {

class ExportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvanta-export-" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    ExportReport report() {
        return {[this](const std::string& path) { events.push_back("offer " + path); },
                [this](const std::string& path) { events.push_back("failed " + path); }};
    }

    fs::path folder;
    std::vector<std::string> events;
};

TEST_F(ExportFileTest, AWrittenFileIsOfferedInAFolderMadeForIt) {
    const std::string path = (folder / "caches" / "marks.gpx").string();
    EXPECT_TRUE(exportFile(path, [](const std::string& to) { std::ofstream(to) << "<gpx/>"; }, report()));
    EXPECT_EQ(events, std::vector<std::string>{"offer " + path});
}

TEST_F(ExportFileTest, AFileThatWasNotWrittenIsReportedNeverOffered) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> write;
        bool leftFromBefore;
    };
    const std::vector<Case> cases{
        {"the writer could not open the file", [](const std::string&) {}, false},
        {"an earlier export's file is there", [](const std::string&) {}, true},
        {"the file is empty", [](const std::string& to) { std::ofstream{to}; }, false},
        {"the path is a folder", [](const std::string& to) { fs::create_directories(to); }, false},
        {"no writer", nullptr, true},
    };
    for (const Case& c : cases) {
        events.clear();
        fs::remove_all(folder);
        const std::string path = (folder / "pois.kml").string();
        // With a writer that does nothing, a leftover file would look like a fresh export to a
        // check that only asks whether the path exists.
        if (c.leftFromBefore) {
            fs::create_directories(folder);
            std::ofstream(path) << "<kml/>";
        }
        EXPECT_FALSE(exportFile(path, c.write, report())) << c.what;
        EXPECT_EQ(events, std::vector<std::string>{"failed " + path}) << c.what;
        // Asks for a regular file, not for any entry, because in the folder case the directory
        // made by the writer may still stand at the path.
        EXPECT_FALSE(fs::is_regular_file(path)) << c.what << ": no file passes for the export";
    }
}

TEST_F(ExportFileTest, AFolderThatCannotBeMadeIsAFailure) {
    fs::create_directories(folder);
    std::ofstream(folder / "file") << "x";  // a file where the folder would be
    const std::string path = (folder / "file" / "marks.json").string();
    EXPECT_FALSE(exportFile(path, [](const std::string& to) { std::ofstream(to) << "{}"; }, report()));
    EXPECT_EQ(events, std::vector<std::string>{"failed " + path});
}

}  // namespace
