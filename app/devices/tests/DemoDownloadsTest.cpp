/*
 * Runs DemoDownloads against a local nginx and checks what ends up on disk, in the fake engine and
 * in the server's access log. SetUp lays out the served files and the redirects, then builds the
 * object under test with an HTTP getter that hands its callbacks to a task queue guarded by a
 * mutex. The test thread plays the UI thread: it starts a download, then drains that queue until
 * the completion sets a flag or the wait runs out. The access log is read last, since it shows
 * which files were asked for and in what order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "DeviceTestSupport.h"
#include "cloud/tests/NginxServer.h"
#include "cloud/tests/SilentListener.h"
#include "devices/DemoDownloads.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first, since an ofstream does not make them. Binary mode
// keeps the byte count exact, which the size bound tests rely on.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The request paths of the access log, in order, once it holds `expected`
/// of them (nginx logs a request after its answer went out; bounded wait).
std::vector<std::string> requests(const cloudtest::NginxServer& server, std::size_t expected) {
    std::vector<std::string> paths;
    waitUntil([&] {
        // Each poll reads the whole log again, so the paths of the previous poll must go or they
        // would be counted twice.
        paths.clear();
        for (const std::string& line : server.accessLog()) {
            const auto get = line.find("\"GET ");
            // The match is five characters long, quote and trailing blank included, so the path
            // starts at get + 5 and runs to the next blank: "GET /a.jpg HTTP/1.1" gives /a.jpg.
            // Lines of other methods are skipped.
            if (get != std::string::npos)
                paths.push_back(line.substr(get + 5, line.find(' ', get + 5) - get - 5));
        }
        return paths.size() >= expected;
    }, std::chrono::seconds(10));
    // After a timeout this is the shorter list seen last, and the caller's comparison then reports
    // what is missing.
    return paths;
}

// Stands in for the engine: it records each load as one line of text and names the photos that a
// test has put into images, whatever program was loaded.
struct FakeEngine : DemoEngine {
    std::vector<std::string> images;
    std::vector<std::string> loads;
    void demoProgramLoad(const std::string& path, int configIndex, const std::string&,
                         const std::string& language) override {
        // Only the file name is kept, so the expected text, such as "tour.json 0 de", does not
        // depend on where the test folder lies.
        loads.push_back(fs::path(path).filename().string() + " " + std::to_string(configIndex) +
                        " " + language);
    }
    std::vector<std::string> demoProgramPrerequisitesImages() override { return images; }
};

class DemoDownloadsTest : public testing::Test {
protected:
    void SetUp() override {
        if (!cloudtest::nginxInstalled())
            ORVANTA_SKIP() << "nginx missing (scripts/packages/devices.txt)";
        folder_ = devices_test::freshFolder("demo_downloads");
        www_ = folder_ / "www" / "app" / "earth" / "demomode";
        writeFile(www_ / "programs" / "index.json", R"({"programs":[{"name":"Tour","filename":"tour.json"}]})");
        writeFile(www_ / "programs" / "tour.json", R"({"about":{"name":"Tour"},"program":[]})");
        writeFile(www_ / "programs" / "broken.json", "<html>not a program</html>");
        // c.jpg is left out on purpose: asking for it is how a test gets a photo that the server
        // does not have.
        for (const char* photo : {"a.jpg", "b.jpg", "d.jpg"})
            writeFile(www_ / "photos" / photo, std::string("photo ") + photo);
        // JSON texts of exactly the bound and of one byte more.
        writeFile(www_ / "programs" / "big.json",
                  "\"" + std::string(DemoDownloads::kMaxDocumentBytes - 2, 'x') + "\"");
        // The two quotes count towards the size: kMaxDocumentBytes - 2 letters make exactly the
        // bound, and kMaxDocumentBytes - 1 letters make one byte more.
        writeFile(www_ / "programs" / "bigger.json",
                  "\"" + std::string(DemoDownloads::kMaxDocumentBytes - 1, 'x') + "\"");
        const std::string programs = "/app/earth/demomode/programs/";
        // Builds an nginx block with an exact match ("location ="), so each redirect answers for
        // one path and the other files are still served from the root.
        auto redirect = [&](const std::string& from, const std::string& to) {
            return "    location = " + programs + from + " { return 302 " + to + "; }\n";
        };
        // In the credentials.json redirect below, everything before the @ is user information:
        // "localhost" is the user and "1" the password, while the host really addressed is this
        // listener. The loop.json redirect points to itself.
        const std::string recorder = silent_.address();
        server_ = std::make_unique<cloudtest::NginxServer>(
            folder_ / "nginx",
            "    root " + (folder_ / "www").string() + ";\n" +
                redirect("moved.json", programs + "tour.json") +
                redirect("credentials.json", "http://localhost:1@" + recorder + "/x.json") +
                redirect("loop.json", programs + "loop.json"));
        ASSERT_TRUE(server_->running());
        // The programs folder is only named here and not created, so a download into it has to
        // make the folder itself. The photos folder is created below.
        programs_ = folder_ / "support" / "demomode" / "programs";
        photos_ = folder_ / "documents" / "photos";
        fs::create_directories(photos_);
        downloads_ = std::make_shared<DemoDownloads>("http://127.0.0.1:" + std::to_string(server_->port()),
                                                     programs_.string(),
                                                     photos_.string(), curlHttpGet(poster()));
    }
    // Gives the getter its way back to the UI thread: a task is only stored here and runs later in
    // runUntil(). The lock is needed because tasks may be posted from another thread than the one
    // that drains them.
    std::function<void(std::function<void()>)> poster() {
        return [this](std::function<void()> task) {
            std::lock_guard<std::mutex> guard(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    /// Runs the UI thread's tasks until the completion came (bounded).
    void runUntil(const bool& done) {
        ASSERT_TRUE(waitUntil([&] {
            // The queue is swapped out under the lock and run without it. A task that starts the
            // next download may post again, and with the lock still held that would deadlock on
            // the non-recursive mutex.
            std::vector<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                now.swap(tasks_);
            }
            for (auto& task : now)
                task();
            // The flag comes in by reference and is read after the tasks have run, so a completion
            // called by one of them ends the wait in the same round.
            return done;
        })) << "no completion";
    }
    // Collects every completion instead of the last one, so a test can check that exactly one
    // came. If none comes, the list is empty, because the assertion in runUntil() leaves only that
    // function. An entry without a value means success.
    std::vector<std::optional<std::string>> program(const std::string& name) {
        std::vector<std::optional<std::string>> results;
        bool done = false;
        downloads_->downloadProgramFile(engine_, name, 0, "de", [&](std::optional<std::string> error) {
            results.push_back(error);
            done = true;
        });
        runUntil(done);
        return results;
    }

    std::optional<std::string> index(const std::string& name) {
        // Starts as an error text, so a completion that never comes cannot be taken for success.
        std::optional<std::string> result = "unset";
        bool done = false;
        // Goes through the general download() with a full address and a target path, so any served
        // file can be fetched under its own name without loading a program.
        downloads_->download("http://127.0.0.1:" + std::to_string(server_->port()) + "/app/earth/demomode/programs/" + name,
                             (programs_ / name).string(), [&](std::optional<std::string> error) {
                                 result = error;
                                 done = true;
                             });
        runUntil(done);
        return result;
    }

    cloudtest::SilentListener silent_;
    fs::path folder_, www_, programs_, photos_;
    std::unique_ptr<cloudtest::NginxServer> server_;
    FakeEngine engine_;
    std::shared_ptr<DemoDownloads> downloads_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

TEST_F(DemoDownloadsTest, IndexProgramAndOnlyMissingPhotosInOrder) {
    bool done = false;
    std::optional<std::string> indexError = "unset";
    downloads_->downloadIndex([&](std::optional<std::string> error) {
        indexError = error;
        done = true;
    });
    runUntil(done);
    EXPECT_FALSE(indexError) << *indexError;
    EXPECT_NE(readFile(programs_ / "index.json").find("tour.json"), std::string::npos);

    // The local a.jpg differs from the served one, so a second fetch would show in its text. The
    // old tour.json is the opposite case: a program file is fetched and replaced even when it is
    // present.
    writeFile(photos_ / "a.jpg", "mine");
    writeFile(programs_ / "tour.json", "old text");
    engine_.images = {"a.jpg", "b.jpg", "d.jpg"};
    const auto results = program("tour.json");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]) << *results[0];
    EXPECT_EQ(engine_.loads, (std::vector<std::string>{"tour.json 0 de"}));
    EXPECT_EQ(readFile(programs_ / "tour.json"), R"({"about":{"name":"Tour"},"program":[]})");
    EXPECT_EQ(readFile(photos_ / "a.jpg"), "mine") << "a present photo is not fetched again";
    EXPECT_EQ(readFile(photos_ / "b.jpg"), "photo b.jpg");
    // Four requests in all: the index, the program, then b.jpg and d.jpg in the order of the
    // engine's list, with no request for a.jpg.
    EXPECT_EQ(requests(*server_, 4),
              (std::vector<std::string>{"/app/earth/demomode/programs/index.json",
                                        "/app/earth/demomode/programs/tour.json",
                                        "/app/earth/demomode/photos/b.jpg",
                                        "/app/earth/demomode/photos/d.jpg"}));
}

TEST_F(DemoDownloadsTest, AMissingProgramStopsWithAMessageAndLoadsNothing) {
    const auto results = program("gone.json");
    // A failure must report once, just as a success does.
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_NE(results[0]->find("404"), std::string::npos) << *results[0];
    // The engine is given a program only after its file has arrived, so a 404 leaves the list of
    // loads empty.
    EXPECT_TRUE(engine_.loads.empty());
}

TEST_F(DemoDownloadsTest, APhotoThatIsMissingEndsTheChain) {
    // The server has a.jpg and d.jpg but not c.jpg, so the chain breaks in the middle, with one
    // photo before the failure and one after it.
    engine_.images = {"a.jpg", "c.jpg", "d.jpg"};
    const auto results = program("tour.json");
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_NE(results[0]->find("c.jpg"), std::string::npos);
    EXPECT_TRUE(fs::exists(photos_ / "a.jpg")) << "what came before the failure stays";
    EXPECT_FALSE(fs::exists(photos_ / "d.jpg"));
    EXPECT_EQ(requests(*server_, 3),
              (std::vector<std::string>{"/app/earth/demomode/programs/tour.json",
                                        "/app/earth/demomode/photos/a.jpg",
                                        "/app/earth/demomode/photos/c.jpg"}))
        << "d.jpg never asked for";
    // The failed photo stays at the head of the list with those behind it, while a.jpg has left
    // the list because it arrived.
    EXPECT_EQ(downloads_->filesToDownload(), (std::vector<std::string>{"c.jpg", "d.jpg"}));
}

// The server answers this request normally but with an HTML text. The content is checked before it
// is written, so neither a file nor a load may follow.
TEST_F(DemoDownloadsTest, AProgramThatIsNoJsonIsRefused) {
    const auto results = program("broken.json");
    ASSERT_TRUE(results.at(0));
    EXPECT_NE(results[0]->find("not JSON"), std::string::npos);
    EXPECT_FALSE(fs::exists(programs_ / "broken.json"));
    EXPECT_TRUE(engine_.loads.empty());
}

TEST_F(DemoDownloadsTest, UnsafeNamesAreRefusedBeforeAnyWrite) {
    // The marks database beside the photos folder must stay as it is.
    const fs::path database = folder_ / "documents" / "userdata" / "data_v1.0.db";
    writeFile(database, "marks");
    // The explicit length 11 keeps the zero byte inside the string: nine characters, the zero and
    // the x. Without it the literal would end at "tour.json" and be a valid name.
    for (const std::string& name : std::vector<std::string>{"../programs/tour.json", "/etc/passwd", "a/b.json", "..", "",
                                   std::string("tour.json\0x", 11)}) {
        const auto results = program(name);
        ASSERT_TRUE(results.at(0)) << name;
    }
    for (const std::string& photo : std::vector<std::string>{"../userdata/data_v1.0.db", std::string("b.jpg\0", 6), "/tmp/x.jpg",
                                    "sub/b.jpg", ".."}) {
        // The good name comes first, so the test shows that the whole list is checked before the
        // first photo is fetched.
        engine_.images = {"a.jpg", photo};
        const auto results = program("tour.json");
        ASSERT_TRUE(results.at(0)) << photo;
        EXPECT_NE(results[0]->find("not a plain file name"), std::string::npos);
    }
    EXPECT_EQ(readFile(database), "marks");
    // Five photo lists, each after its program file.
    const auto asked = requests(*server_, 5);
    // The refused program names add nothing to the log: the five requests come from the five
    // rounds of the photo loop.
    EXPECT_EQ(asked.size(), 5u);
    for (const auto& request : asked)
        EXPECT_EQ(request, "/app/earth/demomode/programs/tour.json") << "only the program was asked for";
    EXPECT_FALSE(fs::exists(photos_ / "a.jpg")) << "a refused list fetches no photo at all";
}

TEST_F(DemoDownloadsTest, DocumentsAreBoundedAsTheyArrive) {
    // A 512 MiB index.json was once read whole and written.
    EXPECT_FALSE(index("big.json"));
    // The bound itself is still allowed; only the byte beyond it is refused, and then no partial
    // file may remain.
    EXPECT_EQ(fs::file_size(programs_ / "big.json"), DemoDownloads::kMaxDocumentBytes);
    const auto refused = index("bigger.json");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("larger than"), std::string::npos) << *refused;
    EXPECT_FALSE(fs::exists(programs_ / "bigger.json"));
}

TEST_F(DemoDownloadsTest, RedirectsAreFollowedOnlyToAllowedAddresses) {
    // A redirect from the loopback base to plain http on any host was once
    // followed; one with user information in front of the host names another
    // host than it seems to.
    EXPECT_FALSE(index("moved.json"));
    // The file is stored under the name that was asked for, but holds the text of the redirect's
    // target.
    EXPECT_NE(readFile(programs_ / "moved.json").find("Tour"), std::string::npos);
    const auto credentials = index("credentials.json");
    ASSERT_TRUE(credentials);
    EXPECT_NE(credentials->find("not followed"), std::string::npos) << *credentials;
    EXPECT_FALSE(fs::exists(programs_ / "credentials.json"));
    EXPECT_FALSE(silent_.contacted()) << "refused before connecting";
    // Each hop is an allowed address here, so only a limit on the number of redirects can end this
    // download.
    const auto loop = index("loop.json");
    ASSERT_TRUE(loop);
    EXPECT_NE(loop->find("too many redirects"), std::string::npos) << *loop;
    // The listener does see a connection when one is made.
    silent_.probe();
    EXPECT_TRUE(silent_.contacted());
}

TEST(DemoNames, PlainFileNames) {
    // Dots are refused only when the whole name is "." or "..", so "x..y.jpg" and even "..." pass.
    for (const char* ok : {"tour.json", "a.jpg", "Photo 1.JPG", "x..y.jpg", "..."})
        EXPECT_TRUE(DemoDownloads::isPlainFileName(ok)) << ok;
    // The backslash counts as a separator too, although it is an ordinary character in a POSIX
    // file name.
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "..\\x", "a\\b"})
        EXPECT_FALSE(DemoDownloads::isPlainFileName(bad)) << bad;
}

}  // namespace
