// The shell's transfer cycle against a loopback nginx, with an engine that
// only records what the bridge's download calls bring: the server check in
// its order, what ends a cycle, the Range header, the refill after a success
// and none after a failure.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "NginxServer.h"
#include "cloud/CloudSettings.h"
#include "cloud/DownloadEngine.h"
#include "cloud/HttpDownloadController.h"
#include "testsupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

/// Hands out the queued tasks and records every answer.
class TaskRecorder : public DownloadEngine {
public:
    struct Answer {
        int status = 0;
        std::size_t bytes = 0;
    };

    void queue(const std::string& path, const std::string& range = "") {
        tasks_.push_back({path, range});
    }

    void downloadController_initDownload() override { ++inits; }
    std::optional<DownloadTask_Bridge> downloadController_popDownloadTask() override {
        if (tasks_.empty())
            return std::nullopt;
        DownloadTask_Bridge task;
        task.setTaskid(nextId_++);
        task.setUrlpath(tasks_.front().first);
        task.setHttpheaderrange(tasks_.front().second);
        tasks_.pop_front();
        ++pops;
        return task;
    }
    void downloadController_handleDownloadTaskSucceeded(std::int32_t taskId,
                                                        std::span<const std::uint8_t> data,
                                                        std::int32_t statuscode) override {
        succeeded[taskId] = {statuscode, data.size()};
    }
    void downloadController_handleDownloadTaskFailed(std::int32_t taskId,
                                                     const std::string& error) override {
        failed[taskId] = error;
    }
    void downloadController_noInternetConnection() override { ++noInternet; }
    void downloadController_cannotResolveCDN() override { ++cannotResolve; }
    void dataController_updateTiles() override { ++updates; }

    int inits = 0, pops = 0, noInternet = 0, cannotResolve = 0, updates = 0;
    std::map<int, Answer> succeeded;
    std::map<int, std::string> failed;

private:
    std::deque<std::pair<std::string, std::string>> tasks_;
    int nextId_ = 1;
};

/// A loopback port that accepts connections and never answers.
class MuteListener {
public:
    MuteListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 16);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~MuteListener() { close(fd_); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/silent"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class HttpDownloadCycleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!cloudtest::nginxInstalled())
            return;
        root_ = fs::temp_directory_path() / ("cycle-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "files");
        std::ofstream(root_ / "files/status.json") << R"({"cdn":{"status":"ready"}})";
        std::ofstream(root_ / "files/data.bin") << std::string(4096, 'd');
        const std::string files = (root_ / "files").string();
        nginx_ = new cloudtest::NginxServer(
            root_ / "nginx",
            "    location /ok/ { alias " + files + "/; }\n"
            "    location = /notready/status.json { return 200 '{\"cdn\":{\"status\":\"down\"}}'; }\n"
            "    location = /html/status.json { return 200 '<html>busy</html>'; }\n"
            "    location = /drop/status.json { alias " + files + "/status.json; }\n"
            "    location /drop/ { return 444; }\n"
            "    location = /away/status.json { alias " + files + "/status.json; }\n"
            "    location /away/ { return 302 http://example.org/; }\n");
    }
    static void TearDownTestSuite() {
        delete nginx_;
        nginx_ = nullptr;
        if (!root_.empty())
            fs::remove_all(root_);
    }
    void SetUp() override {
        if (nginx_ == nullptr)
            GTEST_SKIP() << "nginx is not installed";
        nginx_->clearLog();
    }
    void TearDown() override { CloudSettings::statusTimeoutSeconds = 10; }

    /// One batch, polled until nothing is open; the failures it reported.
    std::vector<std::string> run(const std::vector<std::string>& servers) {
        HttpDownloadController http(engine, servers);
        std::vector<std::string> failures;
        http.startDownloads([&failures](bool ok, const std::string& text) {
            EXPECT_FALSE(ok);
            failures.push_back(text);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (http.poll(100))
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the batch did not end";
                break;
            }
        peak = http.peakLoadingTasks();
        return failures;
    }

    int requestsTo(const std::string& part) const {
        int count = 0;
        for (const std::string& line : nginx_->accessLog())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    static inline fs::path root_;
    static inline cloudtest::NginxServer* nginx_ = nullptr;
    TaskRecorder engine;
    int64_t peak = 0;
};

TEST_F(HttpDownloadCycleTest, FirstReadyServerServesAndLaterOnesAreNotAsked) {
    engine.queue("data.bin", "0-1023");
    engine.queue("/data.bin");
    EXPECT_TRUE(run({nginx_->base("ok"), nginx_->base("html")}).empty());
    EXPECT_EQ(engine.inits, 1);
    EXPECT_EQ(requestsTo("/html/"), 0);
    ASSERT_EQ(engine.succeeded.size(), 2u);
    EXPECT_EQ(engine.succeeded[1].status, 206);
    EXPECT_EQ(engine.succeeded[1].bytes, 1024u);
    EXPECT_EQ(engine.succeeded[2].status, 200);
    EXPECT_EQ(engine.succeeded[2].bytes, 4096u);
    // The ranged task carries its Range header, the whole file none.
    EXPECT_EQ(requestsTo("\"GET /ok/data.bin HTTP/1.1\" \"bytes=0-1023\" 206"), 1);
    EXPECT_EQ(requestsTo("\"GET /ok/data.bin HTTP/1.1\" \"-\" 200"), 1);
}

TEST_F(HttpDownloadCycleTest, NoServerAcceptedEndsTheCycleByTheLastFailure) {
    struct Case {
        const char* name;
        std::vector<std::string> servers;
        int noInternet, cannotResolve;
    };
    CloudSettings::statusTimeoutSeconds = 1;
    const MuteListener silent;
    const std::string closed = "http://127.0.0.1:" + std::to_string(cloudtest::freePort());
    const std::vector<Case> cases{
        {"no servers", {}, 1, 0},
        {"time-out, not ready, unreachable", {silent.base(), nginx_->base("notready"), closed}, 1, 0},
        {"all answer pages", {nginx_->base("html"), nginx_->base("html"), nginx_->base("html")}, 0, 1},
        {"plain http beyond loopback", {"http://example.org"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = TaskRecorder{};
        engine.queue("data.bin");
        EXPECT_TRUE(run(c.servers).empty());
        EXPECT_EQ(engine.inits, 1);
        EXPECT_EQ(engine.noInternet, c.noInternet);
        EXPECT_EQ(engine.cannotResolve, c.cannotResolve);
        EXPECT_EQ(engine.pops, 0);
    }
}

TEST_F(HttpDownloadCycleTest, SuccessesRefillAndFailuresStartNothing) {
    constexpr int kTasks = 40;
    for (int i = 0; i < kTasks; ++i)
        engine.queue("data.bin", "0-99");
    EXPECT_TRUE(run({nginx_->base("ok")}).empty());
    EXPECT_EQ(engine.pops, kTasks);
    EXPECT_EQ(static_cast<int>(engine.succeeded.size()), kTasks);
    EXPECT_LE(peak, HttpDownloadController::kMaxTransfers);

    // Every transfer fails: only those taken at the start are asked for.
    engine = TaskRecorder{};
    for (int i = 0; i < kTasks; ++i)
        engine.queue("data.bin", "0-99");
    const auto failures = run({nginx_->base("drop")});
    const int first = HttpDownloadController::kMaxTransfers + HttpDownloadController::kTasksAhead;
    EXPECT_EQ(engine.pops, first);
    EXPECT_EQ(static_cast<int>(engine.failed.size()), first);
    EXPECT_TRUE(engine.succeeded.empty());
    ASSERT_EQ(static_cast<int>(failures.size()), first);
    // The engine and the batch hear the same text for each failure.
    for (const auto& [id, text] : engine.failed) {
        EXPECT_EQ(text.rfind("cdn " + nginx_->base("drop") + "/data.bin: ", 0), 0u) << text;
        EXPECT_NE(std::find(failures.begin(), failures.end(), text), failures.end()) << text;
    }
}

TEST_F(HttpDownloadCycleTest, ErrorStatusesAndRedirectsReachTheEngineUnfollowed) {
    engine.queue("missing.bin");
    engine.queue("data.bin");
    EXPECT_TRUE(run({nginx_->base("ok")}).empty());
    EXPECT_EQ(engine.succeeded[1].status, 404);
    EXPECT_EQ(engine.succeeded[2].status, 200);

    engine = TaskRecorder{};
    engine.queue("data.bin");
    run({nginx_->base("away")});
    // The redirect is handed over as it came; nothing is fetched elsewhere.
    ASSERT_EQ(engine.succeeded.size(), 1u);
    EXPECT_EQ(engine.succeeded[1].status, 302);
    // nginx writes its access log once the answer is out: wait for the line.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/away/data.bin") >= 1; }));
    EXPECT_EQ(requestsTo("/away/data.bin"), 1);
}

TEST(HttpDownloadController, RangeLength) {
    EXPECT_EQ(HttpDownloadController::rangeLength("0-1023"), 1024u);
    EXPECT_EQ(HttpDownloadController::rangeLength("5-5"), 1u);
    EXPECT_EQ(HttpDownloadController::rangeLength(""), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("9-3"), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("-5"), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("1-x"), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("99999999999999999999-1"), 0u);
}

}  // namespace
