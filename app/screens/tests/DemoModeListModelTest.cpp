/*
 * Drives the demo list model through its screen life, first against a local nginx that serves an
 * index and one program file, then without an engine. A fetch ends in a task that the downloader
 * posts; the fixture collects such tasks under a mutex and runs them on the test's thread, which
 * is where the fake engine reads the index. The list's sections and rows then come out of that
 * engine, so two list models on one engine show the same index. Loads, runs and pops go into one
 * shared record, so a single comparison checks both what happened and in which order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "cloud/tests/NginxServer.h"
#include "screens/DemoModeBridgeEngine.h"
#include "screens/DemoModeListModel.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

/// The engine's demo side: reads the index file the list hands it, and
/// records loads and runs.
class FakeDemoEngine : public DemoModeEngine, public DemoEngine {
public:
    // What available() answers. The offline test turns it off while the index stays filled, so an
    // empty list there can only come from this flag.
    bool present = true;
    nlohmann::json index;
    // The calls are also written by the fixture's pop callback, which puts engine calls and the
    // closing of the screen in one sequence.
    std::vector<std::string> images, calls, info, errors;

    bool available() override { return present; }
    void demoIndexLoad(const std::string& path) override {
        std::ifstream in(path);
        // With exceptions off, text that is not JSON gives a discarded value. That is not an
        // object, so the count below becomes 0 instead of the test ending in an exception.
        index = nlohmann::json::parse(in, nullptr, false);
        // Only the file name is kept, since the folder depends on where the test runs.
        calls.push_back("indexLoad " + fs::path(path).filename().string());
    }
    const nlohmann::json* program(std::int32_t p) {
        // The order matters: "programs" is looked up only once the index is known to be an object
        // that has it. A negative or too large p gives null, which the callers turn into an empty
        // text or 0.
        if (!index.is_object() || !index.contains("programs") || p < 0 ||
            p >= static_cast<std::int32_t>(index["programs"].size()))
            return nullptr;
        return &index["programs"][static_cast<std::size_t>(p)];
    }
    std::int32_t demoIndexNrOfProgram() override {
        return index.is_object() && index.contains("programs")
                   ? static_cast<std::int32_t>(index["programs"].size())
                   : 0;
    }
    std::string demoIndexProgramName(std::int32_t p) override {
        const auto* found = program(p);
        return found ? found->value("name", "") : "";
    }
    std::string demoIndexProgramFilename(std::int32_t p) override {
        const auto* found = program(p);
        return found ? found->value("filename", "") : "";
    }
    std::int32_t demoIndexNrOfConfigurations(std::int32_t p) override {
        const auto* found = program(p);
        // A program without a "configurations" key has no rows and is not an error.
        return found && found->contains("configurations")
                   ? static_cast<std::int32_t>((*found)["configurations"].size())
                   : 0;
    }
    std::string demoIndexConfigurationName(std::int32_t p, std::int32_t c) override {
        const auto* found = program(p);
        // Only p is checked here; c must be below demoIndexNrOfConfigurations(p), because indexing
        // a constant JSON array past its end is undefined.
        return found ? (*found)["configurations"][static_cast<std::size_t>(c)].value("name", "") : "";
    }
    void demoProgramRun(bool record, std::int32_t width, std::int32_t height) override {
        // The flag is written as a number, so recording with width and height 0 reads "run 1 0x0".
        calls.push_back("run " + std::to_string(record) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
    }
    void logInfo(const std::string& text) override { info.push_back(text); }
    void logError(const std::string& text) override { errors.push_back(text); }
    // The third argument is left out of the record; a load of Alps' second configuration in German
    // reads "load alps.json 1 de".
    void demoProgramLoad(const std::string& path, int config, const std::string&,
                         const std::string& language) override {
        calls.push_back("load " + fs::path(path).filename().string() + " " + std::to_string(config) +
                        " " + language);
    }
    // The photos the loaded program needs. A test fills the list and then looks for the files in
    // the photos folder.
    std::vector<std::string> demoProgramPrerequisitesImages() override { return images; }
};

void writeFile(const fs::path& path, const std::string& text) {
    // An ofstream does not create folders, so the parent has to exist first.
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the server can be asked for it.
    std::ofstream(path, std::ios::binary) << text;
}

/// The demo list against nginx on loopback serving the content server's
/// demo folder.
class DemoModeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cloudtest::nginxInstalled())
            ORVANTA_SKIP() << "nginx missing (scripts/packages/devices.txt)";
        folder_ = fs::current_path() / "screens_test" / "demo_list";
        // Leftovers of an earlier run must go, or a photo downloaded then would satisfy the check
        // that this run fetched it.
        fs::remove_all(folder_);
        const fs::path www = folder_ / "www" / "app" / "earth" / "demomode";
        // Three programs for three cases: Alps can start, the nameless one has no file to start
        // from, and Khumbu names a file that is not written to the server's folder.
        writeFile(www / "programs" / "index.json", R"({"programs":[
            {"name":"Alps","filename":"alps.json","configurations":[{"name":"English"},{"name":"Deutsch"}]},
            {"name":"","filename":"","configurations":[{"name":"Broken"}]},
            {"name":"Khumbu","filename":"khumbu.json","configurations":[{"name":"English"}]}]})");
        writeFile(www / "programs" / "alps.json", R"({"about":{"name":"Alps"},"program":[]})");
        writeFile(www / "photos" / "vaduz.jpg", "photo");
        // The root is the www folder, so the path of a request is the path of a file below it.
        server_ = std::make_unique<cloudtest::NginxServer>(folder_ / "nginx",
                                                           "    root " + (folder_ / "www").string() + ";\n");
        // A fatal check, so the port is not asked of a server that did not start.
        ASSERT_TRUE(server_->running());
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        photos_ = folder_ / "photos";
        fs::create_directories(photos_);
        // The "de" given here is the language that comes back at the end of the recorded load
        // call.
        files_ = std::make_unique<DemoModeContentFiles>(
            engine_, base_, DemoDownloads::programsDirectory((folder_ / "support").string()),
            photos_.string(), "de", curlHttpGet([this](std::function<void()> task) {
                // Tasks may be posted from a thread other than the test's, so the list is touched
                // only under the lock.
                std::lock_guard lock(mutex_);
                tasks_.push_back(std::move(task));
            }));
    }
    /// Runs the UI thread's tasks until `done` holds (bounded).
    void runUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(waitUntil([&] {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard lock(mutex_);
                // The tasks are taken out under the lock but run without it. A task may start the
                // next download, and posting its result needs this same mutex, which is not
                // recursive.
                now.swap(tasks_);
            }
            for (auto& task : now)
                task();
            // Asked after the tasks have run, so the condition sees their effect in the same
            // round.
            return done();
        })) << "nothing came";
    }
    std::shared_ptr<DemoModeListModel> make() {
        return DemoModeListModel::create(engine_, *files_, [this] { engine_.calls.push_back("pop"); });
    }

    fs::path folder_, photos_;
    std::string base_;
    std::unique_ptr<cloudtest::NginxServer> server_;
    FakeDemoEngine engine_;
    std::unique_ptr<DemoModeContentFiles> files_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

TEST_F(DemoModeListTest, TheIndexFromTheContentServerFillsTheList) {
    auto list = make();
    EXPECT_EQ(list->title(), "Demo Mode");
    EXPECT_EQ(list->sections(), 0) << "no index before the first fetch";
    list->viewDidLoad();
    // The reload count tells that the index has been fetched and read; before that the list is
    // still empty.
    runUntil([&] { return list->reloads() == 1; });
    EXPECT_EQ(engine_.info, std::vector<std::string>{"app: download " + base_ +
                                                     "/app/earth/demomode/programs/index.json"});
    // The nameless program counts as a section too, so the section numbers stay the engine's
    // program numbers.
    ASSERT_EQ(list->sections(), 3);
    EXPECT_EQ(list->sectionTitle(0), "Alps");
    EXPECT_FALSE(list->sectionTitle(1)) << "an empty name has no title";
    EXPECT_EQ(list->rows(0), 2);
    EXPECT_EQ(list->rowTitle(0, 1), "Deutsch");
    EXPECT_EQ(list->rowTitle(2, 0), "English");
    EXPECT_FALSE(list->sectionTitle(7));

    // A program without a file name cannot start; a row without a position
    // neither.
    EXPECT_FALSE(list->start(1, 0, false));
    EXPECT_FALSE(list->recordButtonPressed(std::nullopt));
    // Neither refused start left a load, a run or a pop behind.
    EXPECT_EQ(engine_.calls, std::vector<std::string>{"indexLoad index.json"});

    // Record: the program with its missing photo, loaded for the row, run, popped.
    engine_.images = {"vaduz.jpg"};
    // The pair is section and row: section 0 is Alps and row 1 is Deutsch, hence configuration 1
    // in the load below.
    ASSERT_TRUE(list->recordButtonPressed(std::make_pair(0, 1)));
    runUntil([&] { return !list->starting(); });
    // The order is part of the check: the program is loaded before it runs, and the screen is
    // popped last.
    EXPECT_EQ(engine_.calls, (std::vector<std::string>{"indexLoad index.json", "load alps.json 1 de",
                                                       "run 1 0x0", "pop"}));
    EXPECT_TRUE(fs::exists(photos_ / "vaduz.jpg"));
}

TEST_F(DemoModeListTest, AFailedFetchKeepsTheListAndAFailedProgramTheScreen) {
    auto list = make();
    list->viewDidLoad();
    runUntil([&] { return list->reloads() == 1; });
    // The server loses its index: the engine keeps the one it had.
    fs::remove(folder_ / "www" / "app" / "earth" / "demomode" / "programs" / "index.json");
    // A second list on the same engine, which still holds the index the first one fetched.
    auto second = make();
    second->viewDidLoad();
    runUntil([&] { return engine_.info.size() == 2; });
    EXPECT_NE(engine_.info[1].find("404"), std::string::npos) << engine_.info[1];
    // A failed fetch is not announced as a reload, yet the three sections can be read from the
    // engine's old index.
    EXPECT_EQ(second->reloads(), 0);
    EXPECT_EQ(second->sections(), 3);

    // Khumbu's program is not on the server: an error line, no run, no pop.
    ASSERT_TRUE(second->start(2, 0, false));
    // The start was accepted above, since the missing file shows only once the download has
    // failed; the end of starting() marks that moment.
    runUntil([&] { return !second->starting(); });
    ASSERT_EQ(engine_.errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(engine_.errors[0].rfind("app: ", 0), 0u);
    for (const std::string& call : engine_.calls)
        EXPECT_TRUE(call.rfind("run", 0) != 0 && call != "pop") << call;
}

TEST(DemoModeListOffline, WithoutAnEngineTheListIsEmptyAndTapsDoNothing) {
    FakeDemoEngine engine;
    engine.present = false;
    // The index holds a program on purpose: the list must be empty because the engine is absent,
    // not because there is nothing to show.
    engine.index = nlohmann::json::parse(R"({"programs":[{"name":"A","filename":"a.json"}]})");
    struct NoFiles : DemoModeFiles {
        // Counts index and program downloads together, so one 0 at the end rules out both.
        int asked = 0;
        std::string indexAddress() const override { return "x"; }
        std::string indexFile() const override { return "y"; }
        void downloadIndex(Completion) override { ++asked; }
        void downloadProgramFile(const std::string&, int, Completion) override { ++asked; }
    } files;
    auto list = DemoModeListModel::create(engine, files, {});
    list->viewDidLoad();
    EXPECT_EQ(list->sections(), 0);
    EXPECT_FALSE(list->start(0, 0, true));
    EXPECT_EQ(files.asked, 0);
}

}  // namespace
