// The shell's transfer cycle against a loopback nginx, with an engine that
// only records what the bridge's download calls bring: the server check in
// its order, what ends a cycle, the Range header, the refill after a success
// and none after a failure; the ranges of the content tree's archives and
// what each fault of a server hands the engine (the engine's tests answer
// its jobs alike, ServedTransfers); the new-data question.
#include <arpa/inet.h>
#include <curl/curl.h>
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
#include <regex>

#include "NginxServer.h"
#include "base/BuildTree.h"
#include "cloud/CloudSettings.h"
#include "cloud/CloudText.h"
#include "cloud/DownloadEngine.h"
#include "cloud/HttpDownloadController.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// The content tree lies below this folder. Tests that need its archive skip when it has not been
// built.
const fs::path kBinary = buildtree::binaryDir();

/// Hands out the queued tasks and records every answer.
class TaskRecorder : public DownloadEngine {
public:
    struct Answer {
        int status = 0;
        std::size_t bytes = 0;
        std::string body;
    };

    // An empty range asks for the whole file.
    void queue(const std::string& path, const std::string& range = "") {
        tasks_.push_back({path, range});
    }

    void downloadController_initDownload() override { ++inits; }
    // Tasks leave in the order they were queued, and nullopt tells the controller that there is no
    // more work.
    std::optional<DownloadTask_Bridge> downloadController_popDownloadTask() override {
        if (tasks_.empty())
            return std::nullopt;
        DownloadTask_Bridge task;
        // Ids count from 1, so succeeded[2] is the answer to the second queued task. A new
        // recorder starts at 1 again.
        task.setTaskid(nextId_++);
        task.setUrlpath(tasks_.front().first);
        task.setHttpheaderrange(tasks_.front().second);
        tasks_.pop_front();
        // Counts tasks handed out, not calls that found the queue empty, so it can be compared
        // with the number queued.
        ++pops;
        return task;
    }
    void downloadController_handleDownloadTaskSucceeded(std::int32_t taskId,
                                                        std::span<const std::uint8_t> data,
                                                        std::int32_t statuscode) override {
        // Success here means that an HTTP answer arrived, whatever its status: a 404 or a 302
        // lands here too. The bytes are copied, because the span only refers to the caller's
        // buffer.
        succeeded[taskId] = {statuscode, data.size(), std::string(data.begin(), data.end())};
    }
    void downloadController_handleDownloadTaskFailed(std::int32_t taskId, std::int32_t curlCode,
                                                     std::int32_t httpStatus,
                                                     const std::string& error) override {
        failed[taskId] = error;
        // The text and the cause are kept apart, so a test can check the result code without
        // parsing the message.
        causes[taskId] = {curlCode, httpStatus};
    }
    void downloadController_noInternetConnection() override { ++noInternet; }
    void downloadController_cannotResolveCDN() override { ++cannotResolve; }
    void downloadController_contentServerTimedOut() override { ++timedOut; }
    void dataController_updateTiles() override { ++updates; }
    void downloadController_servedAreas(const std::vector<BridgeBounds>& areas) override {
        // Storing pops at this moment shows whether the areas came before the first task was
        // taken.
        served.push_back({areas, pops});
    }

    /// The regions each accepted status named, with the tasks taken before.
    struct Served {
        std::vector<BridgeBounds> areas;
        int popsBefore = 0;
    };
    std::vector<Served> served;
    int inits = 0, pops = 0, noInternet = 0, cannotResolve = 0, timedOut = 0, updates = 0;
    // Looking up a missing id with [] yields an answer with status 0, which differs from any
    // status expected below.
    std::map<int, Answer> succeeded;
    std::map<int, std::string> failed;
    /// The failures' result codes and HTTP statuses.
    std::map<int, std::pair<int, int>> causes;

private:
    // Each entry is a path and its range.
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
        // accept is never called. The kernel completes the handshake from the backlog, so a client
        // connects, sends its request and then waits until its own time-out.
        listen(fd_, 16);
        socklen_t length = sizeof address;
        // The port was 0 at bind, so the one the kernel chose has to be read back.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~MuteListener() { close(fd_); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/silent"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// One nginx and its folders serve the whole suite, while the recorder is new for each test. The
// locations play different servers, so a test picks a fault by the base address it passes to
// run().
class HttpDownloadCycleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // nginx_ stays null then, and SetUp turns that into a skip for each test.
        if (!cloudtest::nginxInstalled())
            return;
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("cycle-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "files");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // nginx starts.
        std::ofstream(root_ / "files/status.json") << R"({"cdn":{"status":"ready"}})";
        // 4096 equal bytes: large enough for the ranges asked below, and easy to compare as a
        // whole.
        std::ofstream(root_ / "files/data.bin") << std::string(4096, 'd');
        const std::string files = (root_ / "files").string();
        // An archive of the content tree the tile tools build, and a copy
        // that lost its second half.
        archive_ = kBinary / "content/app/earth/xdem/v11/6_33_22.ovtiles";
        std::string archives;
        // Without the archive the string stays empty and nginx starts without these locations; the
        // tests that use them skip.
        if (fs::exists(archive_)) {
            fs::create_directories(root_ / "truncated");
            fs::copy_file(archive_, root_ / "truncated/archive.ovtiles");
            // Cut to half its size: ranges in the first half are still served, and those beyond it
            // have nothing behind them.
            fs::resize_file(root_ / "truncated/archive.ovtiles", fs::file_size(archive_) / 2);
            const std::string content = archive_.parent_path().string();
            // As long as the range 0-255, so a length check alone cannot tell this error page from
            // the archive's header; only its status can.
            const std::string page(256, 'x');
            // limit_rate stretches the answers, which gives transfers time to overlap. max_ranges
            // 0 makes nginx ignore the Range header and send the whole file with status 200.
            archives = "    location /good/ { alias " + content + "/; limit_rate 2m; }\n"
                       "    location /e400/ { return 400 '" + page + "'; }\n"
                       "    location /norange/ { alias " + content + "/; max_ranges 0; }\n"
                       "    location /trunc/ { alias " + (root_ / "truncated").string() + "/; }\n"
                       "    location = /good/status.json { alias " + files + "/status.json; }\n"
                       "    location = /e400/status.json { alias " + files + "/status.json; }\n"
                       "    location = /norange/status.json { alias " + files + "/status.json; }\n"
                       "    location = /trunc/status.json { alias " + files + "/status.json; }\n"
                       "    location = /tree/status.json { alias " +
                       (kBinary / "content/status.json").string() + "; }\n";
        }
        // A location with "=" wins over a prefix, so a server can pass the status check and still
        // fail each download. 444 is nginx's own code for closing the connection without an
        // answer.
        nginx_ = new cloudtest::NginxServer(
            root_ / "nginx",
            "    location /ok/ { alias " + files + "/; }\n"
            "    location = /notready/status.json { return 200 '{\"cdn\":{\"status\":\"down\"}}'; }\n"
            "    location = /html/status.json { return 200 '<html>busy</html>'; }\n"
            "    location = /drop/status.json { alias " + files + "/status.json; }\n"
            "    location /drop/ { return 444; }\n"
            "    location = /away/status.json { alias " + files + "/status.json; }\n"
            "    location /away/ { return 302 http://example.org/; }\n" + archives);
    }
    static void TearDownTestSuite() {
        // The server goes before the folder, because its own files lie in it. Deleting a null
        // pointer does nothing, which covers a suite without nginx.
        delete nginx_;
        nginx_ = nullptr;
        // root_ is empty when the setup returned early, and then there is nothing to remove.
        if (!root_.empty())
            fs::remove_all(root_);
    }
    void SetUp() override {
        if (nginx_ == nullptr)
            ORVANTA_SKIP() << "nginx is not installed";
        // The server outlives a single test, and requestsTo() counts over the whole log, so lines
        // of earlier tests must go first.
        nginx_->clearLog();
    }
    // Some tests lower this static value to 1. Resetting it here also works when an assertion
    // ended such a test early.
    void TearDown() override { CloudSettings::statusTimeoutSeconds = 10; }

    /// One batch, polled until nothing is open; the failures it reported.
    std::vector<std::string> run(const std::vector<std::string>& servers) {
        // A new controller for each batch, so its peak starts afresh. The engine belongs to the
        // fixture and keeps its counts until a test replaces it.
        HttpDownloadController http(engine, servers);
        std::vector<std::string> failures;
        http.startDownloads([&failures](bool ok, const std::string& text) {
            // The callback is expected to hear of failures only; successes show up in the engine
            // alone.
            EXPECT_FALSE(ok);
            failures.push_back(text);
        });
        // The limit turns a batch that never ends into a failed test instead of a hanging one.
        if (!waitUntil([&] { return !http.poll(100); }, std::chrono::seconds(60)))
            ADD_FAILURE() << "the batch did not end";
        // Copied now, as the controller is gone once this method returns.
        peak = http.peakLoadingTasks();
        return failures;
    }

    // A plain text search over whole log lines, so the part may also span the range and the
    // status, as in the checks for "bytes=0-1023".
    int requestsTo(const std::string& part) const {
        int count = 0;
        for (const std::string& line : nginx_->accessLog())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    static inline fs::path root_;
    static inline fs::path archive_;
    // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline cloudtest::NginxServer* nginx_ = nullptr;
    TaskRecorder engine;
    int64_t peak = 0;
};

TEST_F(HttpDownloadCycleTest, FirstReadyServerServesAndLaterOnesAreNotAsked) {
    // One path comes without and one with a leading slash; both must end up as /ok/data.bin.
    engine.queue("data.bin", "0-1023");
    engine.queue("/data.bin");
    EXPECT_TRUE(run({nginx_->base("ok"), nginx_->base("html")}).empty());
    EXPECT_EQ(engine.inits, 1);
    // The second server would fail the check, but the first was accepted, so not even its status
    // is asked for.
    EXPECT_EQ(requestsTo("/html/"), 0);
    ASSERT_EQ(engine.succeeded.size(), 2u);
    EXPECT_EQ(engine.succeeded[1].status, 206);
    // Both ends of a range count: 0 to 1023 are 1024 bytes.
    EXPECT_EQ(engine.succeeded[1].bytes, 1024u);
    EXPECT_EQ(engine.succeeded[2].status, 200);
    EXPECT_EQ(engine.succeeded[2].bytes, 4096u);
    // The ranged task carries its Range header, the whole file none (nginx
    // logs a request once its answer is out: the lines may come later).
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/ok/data.bin") >= 2; }));
    // The quoted fields are the request line and the Range header, with "-" when there was none;
    // the status follows.
    EXPECT_EQ(requestsTo("\"GET /ok/data.bin HTTP/1.1\" \"bytes=0-1023\" 206"), 1);
    EXPECT_EQ(requestsTo("\"GET /ok/data.bin HTTP/1.1\" \"-\" 200"), 1);
}

TEST_F(HttpDownloadCycleTest, NoServerAcceptedEndsTheCycleByTheLastFailure) {
    // The three numbers say how often the engine must hear each kind of failure; in each case
    // exactly one of them is 1.
    struct Case {
        const char* name;
        std::vector<std::string> servers;
        int noInternet, cannotResolve, timedOut;
    };
    // The silent server costs its full time-out in two of the cases, so it is kept to one second.
    CloudSettings::statusTimeoutSeconds = 1;
    const MuteListener silent;
    // Nobody listens on a port that was just found free, so a connection to it is refused at once.
    const std::string closed = "http://127.0.0.1:" + std::to_string(cloudtest::freePort());
    // The last server tried decides. The second case meets a time-out and a bad status first, yet
    // only the refused connection counts; in the last case the time-out comes last and is what the
    // engine hears.
    const std::vector<Case> cases{
        {"no servers", {}, 1, 0, 0},
        {"time-out, not ready, unreachable", {silent.base(), nginx_->base("notready"), closed}, 1, 0, 0},
        {"all answer pages", {nginx_->base("html"), nginx_->base("html"), nginx_->base("html")}, 0, 1, 0},
        {"plain http beyond loopback", {"http://example.org"}, 1, 0, 0},
        {"not ready, then one that never answers", {nginx_->base("notready"), silent.base()}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts and queue start over, as the numbers expected are those of one case.
        engine = TaskRecorder{};
        engine.queue("data.bin");
        EXPECT_TRUE(run(c.servers).empty());
        EXPECT_EQ(engine.inits, 1);
        EXPECT_EQ(engine.noInternet, c.noInternet);
        EXPECT_EQ(engine.cannotResolve, c.cannotResolve);
        EXPECT_EQ(engine.timedOut, c.timedOut);
        // No task may leave the queue before a server is accepted, since it could not be fetched
        // and would be lost to the engine.
        EXPECT_EQ(engine.pops, 0);
    }
}

TEST_F(HttpDownloadCycleTest, SuccessesRefillAndFailuresStartNothing) {
    // Has to be larger than the first fill computed below; otherwise the failing batch could not
    // show that the rest stays queued.
    constexpr int kTasks = 40;
    for (int i = 0; i < kTasks; ++i)
        engine.queue("data.bin", "0-99");
    EXPECT_TRUE(run({nginx_->base("ok")}).empty());
    // All 40 are taken although far fewer may run at once: each success makes room for another
    // task.
    EXPECT_EQ(engine.pops, kTasks);
    EXPECT_EQ(static_cast<int>(engine.succeeded.size()), kTasks);
    EXPECT_LE(peak, HttpDownloadController::kMaxTransfers);

    // Every transfer fails: only those taken at the start are asked for.
    engine = TaskRecorder{};
    for (int i = 0; i < kTasks; ++i)
        engine.queue("data.bin", "0-99");
    const auto failures = run({nginx_->base("drop")});
    // The first fill is the running transfers plus the tasks held ready behind them. No failure
    // fetches a replacement, so the other tasks remain in the queue.
    const int first = HttpDownloadController::kMaxTransfers + HttpDownloadController::kTasksAhead;
    EXPECT_EQ(engine.pops, first);
    EXPECT_EQ(static_cast<int>(engine.failed.size()), first);
    EXPECT_TRUE(engine.succeeded.empty());
    ASSERT_EQ(static_cast<int>(failures.size()), first);
    // The engine and the batch hear the same text for each failure.
    for (const auto& [id, text] : engine.failed) {
        // rfind with position 0 tests the start only: the word "cdn", the full address and a
        // colon, before the reason.
        EXPECT_EQ(text.rfind("cdn " + nginx_->base("drop") + "/data.bin: ", 0), 0u) << text;
        EXPECT_NE(std::find(failures.begin(), failures.end(), text), failures.end()) << text;
    }
}

TEST_F(HttpDownloadCycleTest, ErrorStatusesAndRedirectsReachTheEngineUnfollowed) {
    // An error status is still a complete answer, so it goes to the engine as a success and the
    // batch reports no failure. It does not keep the second task from being served.
    engine.queue("missing.bin");
    engine.queue("data.bin");
    EXPECT_TRUE(run({nginx_->base("ok")}).empty());
    EXPECT_EQ(engine.succeeded[1].status, 404);
    EXPECT_EQ(engine.succeeded[2].status, 200);

    engine = TaskRecorder{};
    engine.queue("data.bin");
    // This server's status file is served directly, and only its other paths redirect, so the
    // check passes and the download meets the redirect.
    run({nginx_->base("away")});
    // The redirect is handed over as it came; nothing is fetched elsewhere.
    ASSERT_EQ(engine.succeeded.size(), 1u);
    EXPECT_EQ(engine.succeeded[1].status, 302);
    // nginx writes its access log once the answer is out: wait for the line.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/away/data.bin") >= 1; }));
    // The wait above accepts one line or more; this makes sure that the redirect did not lead to a
    // second request.
    EXPECT_EQ(requestsTo("/away/data.bin"), 1);
}

TEST_F(HttpDownloadCycleTest, ASecondAddressServesWhenTheFirstIsNotReady) {
    engine.queue("data.bin", "0-99");
    EXPECT_TRUE(run({nginx_->base("notready"), nginx_->base("ok")}).empty());
    // The refusal of one server is no event for the engine as long as a later one accepts.
    EXPECT_EQ(engine.cannotResolve, 0);
    ASSERT_EQ(engine.succeeded.size(), 1u);
    EXPECT_EQ(engine.succeeded[1].status, 206);
    // nginx writes its access log once the answer is out: wait for the line.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/ok/data.bin") >= 1; }));
    // The server that was not ready is asked once and not tried again.
    EXPECT_EQ(requestsTo("/notready/status.json"), 1);
    EXPECT_EQ(requestsTo("/ok/data.bin"), 1);
}

TEST_F(HttpDownloadCycleTest, TheServedAreasComeFromTheFirstReadyStatus) {
    if (!fs::exists(archive_))
        ORVANTA_SKIP() << "the content tree is missing";
    const auto servedAreas = [this](const std::vector<std::string>& servers) {
        HttpDownloadController http(engine, servers);
        std::optional<std::vector<HttpDownloadController::ServedArea>> answer;
        http.checkServedAreas([&answer](auto areas) { answer = std::move(areas); });
        // poll stands first in the condition, so it is called in every round, also while the
        // answer is still missing.
        if (!waitUntil([&] { return !http.poll(100) && answer; }, std::chrono::seconds(60)))
            ADD_FAILURE() << "no answer";
        // No answer becomes an empty list, so the checks below need not tell the two apart; the
        // failure is already recorded.
        return answer.value_or(std::vector<HttpDownloadController::ServedArea>{});
    };
    // The tree the tile builder wrote from the Liechtenstein and Khumbu data.
    const auto areas = servedAreas({nginx_->base("notready"), nginx_->base("tree")});
    ASSERT_EQ(areas.size(), 2u);
    // Counts the boxes strictly around a point. Exactly 1 therefore also shows that no two areas
    // overlap there.
    const auto holds = [&areas](double latitude, double longitude) {
        return std::count_if(areas.begin(), areas.end(), [&](const auto& a) {
            return a.west < longitude && longitude < a.east && a.south < latitude && latitude < a.north;
        });
    };
    EXPECT_EQ(holds(47.14, 9.52), 1) << "Vaduz";
    EXPECT_EQ(holds(27.988, 86.925), 1) << "Everest";
    EXPECT_EQ(holds(46.0, 7.0), 0) << "beyond the data";
    // A tree whose status names no areas, and no ready server at all: none,
    // and the engine hears of neither.
    EXPECT_TRUE(servedAreas({nginx_->base("ok")}).empty());
    // Lowered to one second, so that a server that fails to answer cannot hold up the test for
    // long.
    CloudSettings::statusTimeoutSeconds = 1;
    EXPECT_TRUE(servedAreas({nginx_->base("html"), "http://127.0.0.1:" +
                                                       std::to_string(cloudtest::freePort())})
                    .empty());
    // None of the counters can go below 0, so a sum of 0 proves that each of them is 0.
    EXPECT_EQ(engine.inits + engine.pops + engine.noInternet + engine.cannotResolve + engine.timedOut, 0);
}

// A whole file of the first ready server (the world base map): its bytes,
// or none for a file the server lacks, one too long, or no ready server;
// the engine hears of none of it.
TEST_F(HttpDownloadCycleTest, AFileComesWholeFromTheFirstReadyServer) {
    // Returns the bytes and the reason side by side, so one helper serves both the success and the
    // refusals.
    const auto fetch = [this](const std::vector<std::string>& servers, const std::string& path,
                              std::size_t maxBytes) {
        HttpDownloadController http(engine, servers);
        bool answered = false;
        std::optional<std::vector<uint8_t>> bytes;
        std::string why;
        http.fetchFile(path, maxBytes, [&](auto got, const std::string& reason) {
            answered = true;
            bytes = std::move(got);
            why = reason;
        });
        if (!waitUntil([&] { return !http.poll(100) && answered; }, std::chrono::seconds(60)))
            ADD_FAILURE() << "no answer for " << path;
        return std::make_pair(bytes, why);
    };
    // The first server is passed over as not ready. The limit of 1 MiB is far above the file's
    // 4096 bytes.
    const auto [data, none] = fetch({nginx_->base("notready"), nginx_->base("ok")}, "data.bin", 1 << 20);
    ASSERT_TRUE(data.has_value()) << none;
    EXPECT_EQ(std::string(data->begin(), data->end()), std::string(4096, 'd'));
    // One refusal for each cause: a missing file, 4096 bytes against a limit of 100, and no server
    // that passes the check.
    const struct {
        std::vector<std::string> servers;
        std::string path;
        std::size_t maxBytes;
        const char* why;
    } refusals[] = {
        {{nginx_->base("ok")}, "missing.bin", 1 << 20, "status 404"},
        {{nginx_->base("ok")}, "data.bin", 100, "longer than 100 bytes"},
        {{nginx_->base("notready")}, "data.bin", 1 << 20, "no content server is ready"},
    };
    for (const auto& r : refusals) {
        const auto [bytes, why] = fetch(r.servers, r.path, r.maxBytes);
        EXPECT_FALSE(bytes.has_value()) << r.path;
        // Only a part of the reason is compared, as the full text may say more.
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
    EXPECT_EQ(engine.inits + engine.pops + engine.noInternet + engine.cannotResolve + engine.timedOut, 0);
}

// The engine hears where the accepted server has data before it hands out
// a task: a place beyond it needs no request at all.
TEST_F(HttpDownloadCycleTest, ABatchTellsTheServedAreasBeforeTakingTasks) {
    if (!fs::exists(archive_))
        ORVANTA_SKIP() << "the content tree is missing";
    engine.queue("data.bin", "0-99");
    run({nginx_->base("notready"), nginx_->base("tree")});
    // One report only: the server that was refused before the accepted one names no areas.
    ASSERT_EQ(engine.served.size(), 1u);
    // 0 means that no task had been taken when the areas arrived, so the engine can still drop
    // tasks outside them.
    EXPECT_EQ(engine.served[0].popsBefore, 0);
    ASSERT_EQ(engine.served[0].areas.size(), 2u);
    const auto& first = engine.served[0].areas[0];
    EXPECT_TRUE(first.west < first.east && first.south < first.north);
    EXPECT_EQ(engine.pops, 1);

    // A status without areas names none; no ready server, nothing at all.
    engine = TaskRecorder{};
    engine.queue("data.bin", "0-99");
    run({nginx_->base("ok")});
    ASSERT_EQ(engine.served.size(), 1u);
    EXPECT_TRUE(engine.served[0].areas.empty());
    engine = TaskRecorder{};
    engine.queue("data.bin", "0-99");
    run({nginx_->base("notready")});
    EXPECT_TRUE(engine.served.empty());
}

TEST_F(HttpDownloadCycleTest, ArchiveRangesArriveWholeAtMostFourAtOnce) {
    if (!fs::exists(archive_))
        ORVANTA_SKIP() << "the content tree is missing";
    // The header, then the archive in ranges as the jobs ask for them.
    const std::string name = archive_.filename().string();
    const auto size = static_cast<std::size_t>(fs::file_size(archive_));
    std::ifstream in(archive_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The first range covers 256 bytes, the rest goes in pieces of 24 KiB. With 50000 bytes that
    // gives 256-24831, 24832-49407 and 49408-49999, the last one cut at the end of the file.
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, 255}};
    for (std::size_t first = 256; first < size; first += 24 * 1024)
        ranges.emplace_back(first, std::min(first + 24 * 1024, size) - 1);
    // With too few ranges the transfers could hardly overlap, and the check of the peak would mean
    // little.
    ASSERT_GE(ranges.size(), 8u);
    for (const auto& [first, last] : ranges)
        engine.queue(name, std::to_string(first) + "-" + std::to_string(last));
    EXPECT_TRUE(run({nginx_->base("good")}).empty());
    ASSERT_EQ(engine.succeeded.size(), ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto& [first, last] = ranges[i];
        // Ids start at 1, so the range at index i belongs to the task i + 1.
        const auto& answer = engine.succeeded[static_cast<int>(i + 1)];
        EXPECT_EQ(answer.status, 206) << first;
        // Comparing the content catches answers handed to the wrong task, which equal lengths
        // would hide.
        EXPECT_EQ(answer.body, bytes.substr(first, last - first + 1)) << first;
    }
    // Every range answered with its length, in nginx's own log; requests in
    // flight at once from it too, the exact bound the controller's peak.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/good/" + name) >= static_cast<int>(ranges.size()); }));
    // Groups 4 and 5 are the ends of the range, 6 is the status and 7 the number of bytes sent.
    // The status check has no range and therefore does not match.
    const std::regex line(
        R"re(^([0-9.]+) ([0-9.]+) "GET (\S+) HTTP/1.1" "bytes=(\d+)-(\d+)" (\d+) (\d+)$)re");
    int checked = 0;
    for (const auto& text : nginx_->accessLog()) {
        std::smatch m;
        if (!std::regex_match(text, m, line))
            continue;
        EXPECT_EQ(m[6], "206") << text;
        // A shorter count would mean that nginx broke off in the middle of the range.
        EXPECT_EQ(std::stoull(m[7]), std::stoull(m[5]) - std::stoull(m[4]) + 1) << text;
        ++checked;
    }
    // Lines that do not match are skipped, so without this count a changed log format would let
    // the loop pass with nothing checked.
    EXPECT_EQ(checked, static_cast<int>(ranges.size()));
    EXPECT_LE(cloudtest::mostAtOnce(nginx_->accessLog()), HttpDownloadController::kMaxTransfers);
    EXPECT_LE(peak, HttpDownloadController::kMaxTransfers);
    // The upper bound alone would also hold for a controller that loads one range after the other.
    EXPECT_GE(peak, 2);
}

TEST_F(HttpDownloadCycleTest, WhatEachServerFaultHandsTheEngine) {
    if (!fs::exists(archive_))
        ORVANTA_SKIP() << "the content tree is missing";
    const std::string name = archive_.filename().string();
    // The same integer division as in the setup, so this is the exact length of the truncated
    // copy.
    const auto half = fs::file_size(archive_) / 2;
    struct Case {
        const char* location;
        std::string file, range;
        int status;             // 0: a failed transfer
        std::size_t bytes;
        const char* error;      // part of the failure's text
        int curlCode = CURLE_OK;  // the failure's cause as a value
    };
    // The truncated copy ends at half. The range from half + 10 to half + 99 asks for 90 bytes
    // that all lie behind the end, while the one from half - 10 finds 10 bytes and gets them with
    // status 206. CURLE_GOT_NOTHING is curl's code for a server that closed without sending
    // anything.
    const std::vector<Case> cases{
        // An error page of exactly the header's length is an answer with its status.
        {"e400", name, "0-255", 400, 256, ""},
        // A server that ignores the range sends more than was asked: a failure.
        {"norange", name, "0-255", 0, 0, "answer longer than the 256", CURLE_WRITE_ERROR},
        // A truncated archive: a range past its end is refused with a page
        // longer than the range (a failure), one across the end is cut.
        {"trunc", "archive.ovtiles", std::to_string(half + 10) + "-" + std::to_string(half + 99), 0, 0,
         "answer longer than the 90", CURLE_WRITE_ERROR},
        {"trunc", "archive.ovtiles", std::to_string(half - 10) + "-" + std::to_string(half + 99), 206, 10, ""},
        // A dropped connection: a failure.
        {"drop", "data.bin", "0-255", 0, 0, "cdn ", CURLE_GOT_NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " " + c.range);
        // A new recorder for each case, so the task's id is 1 again.
        engine = TaskRecorder{};
        engine.queue(c.file, c.range);
        const auto failures = run({nginx_->base(c.location)});
        if (c.status == 0) {
            ASSERT_EQ(engine.failed.size(), 1u);
            EXPECT_NE(engine.failed[1].find(c.error), std::string::npos) << engine.failed[1];
            // The code is compared besides the text, since the engine receives both as separate
            // values.
            EXPECT_EQ(engine.causes[1].first, c.curlCode) << engine.failed[1];
            // The batch's callback must hear of the failure as well as the engine.
            EXPECT_EQ(failures.size(), 1u);
        } else {
            ASSERT_EQ(engine.succeeded.size(), 1u);
            EXPECT_EQ(engine.succeeded[1].status, c.status);
            // A case may leave the byte count at 0 to check the status alone.
            if (c.bytes > 0) {
                EXPECT_EQ(engine.succeeded[1].bytes, c.bytes);
            }
            EXPECT_TRUE(failures.empty());
        }
    }
}

/// Keeps the alerts shown.
struct Presenter : AlertPresenter {
    // Shared ownership keeps an alert alive after the controller that made it is gone, which the
    // end of the test relies on.
    std::vector<std::shared_ptr<Alert>> shown;
    void present(std::shared_ptr<Alert> alert, bool animated) override {
        EXPECT_TRUE(animated);
        shown.push_back(std::move(alert));
    }
};

TEST(NewDataQuestion, LaterChangesNothingOkStartsTheTileUpdateOnce) {
    TaskRecorder engine;
    // Held by pointer so that the test can destroy the controller while its alert lives on. No
    // servers are needed, as nothing is downloaded.
    auto http = std::make_unique<HttpDownloadController>(engine, std::vector<std::string>{});
    Presenter presenter;
    http->setAlertPresenter(&presenter);
    http->showNewDataPrompt();
    ASSERT_EQ(presenter.shown.size(), 1u);
    const auto alert = presenter.shown[0];
    // The controller names the very alert it handed to the presenter, not a copy.
    EXPECT_EQ(http->currentViewController(), alert);
    EXPECT_EQ(alert->title, cloudText("update"));
    EXPECT_EQ(alert->message, cloudText("download_new_data_available"));
    ASSERT_EQ(alert->actions.size(), 2u);
    EXPECT_EQ(alert->actions[0].title, cloudText("later"));
    EXPECT_EQ(alert->actions[0].style, Alert::ActionStyle::Default);
    EXPECT_EQ(alert->actions[1].title, cloudText("ok"));
    EXPECT_EQ(alert->actions[1].style, Alert::ActionStyle::Cancel);
    {
        // The capture lives only in this block, so it records nothing but what choosing "later"
        // logs.
        const LogCapture log;
        EXPECT_TRUE(alert->choose(cloudText("later")));
        EXPECT_TRUE(log.contains("[D] app: Cancel"));
    }
    // "later" asks nothing of the engine.
    EXPECT_EQ(engine.updates + engine.inits + engine.pops, 0);
    // Leaving the question open for later must not start a batch either.
    EXPECT_FALSE(http->busy());
    EXPECT_TRUE(alert->choose(cloudText("ok")));
    EXPECT_EQ(engine.updates, 1);

    // The shell may keep the alert longer than the controller: its "ok" then
    // does nothing (it once called through a dangling pointer).
    http->showNewDataPrompt();
    ASSERT_EQ(presenter.shown.size(), 2u);
    const auto late = presenter.shown[1];
    // Destroys the controller while the second alert is still held by the presenter.
    http.reset();
    // The choice is still found and reported as made, but the count stays at the 1 from before.
    EXPECT_TRUE(late->choose(cloudText("ok")));
    EXPECT_EQ(engine.updates, 1);
}

TEST(HttpDownloadController, BaseAddresses) {
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("https://cdn.example.org"));
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("http://127.0.0.1:8089/x"));
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("http://localhost:1"));
    EXPECT_TRUE(HttpDownloadController::isAllowedBaseAddress("http://[::1]:80/"));
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("http://example.org"));
    // The host has to match as a whole: this one merely begins with the loopback address and
    // belongs to another domain.
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("http://127.0.0.1.example.org/"));
    // An address with a user part is refused even though the host behind it is loopback.
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("http://user@127.0.0.1/"));
    EXPECT_FALSE(HttpDownloadController::isAllowedBaseAddress("ftp://127.0.0.1/"));
    // Exactly one slash joins the two parts, although both bring their own.
    EXPECT_EQ(HttpDownloadController::joinUrl("http://a/b/", "/c/d"), "http://a/b/c/d");
    using R = HttpDownloadController::CheckResult;
    EXPECT_EQ(HttpDownloadController::parseStatus(R"({"cdn":{"status":"ready"}})"), R::Accepted);
    EXPECT_EQ(HttpDownloadController::parseStatus(R"({"cdn":{"status":"down"}})"), R::BadStatus);
    // The status must sit inside a "cdn" object; the right word in its place is not enough.
    EXPECT_EQ(HttpDownloadController::parseStatus(R"({"cdn":"ready"})"), R::BadStatus);
    EXPECT_EQ(HttpDownloadController::parseStatus("<html>"), R::BadStatus);
}

TEST(HttpDownloadController, ServedAreasAreBoxesOnTheGlobe) {
    using Area = HttpDownloadController::ServedArea;
    // A box is west, south, east, north in degrees. Bad boxes are dropped one by one: swapped
    // sides, values beyond 180 or 90, a wrong number of entries, or something that is no number.
    // Of [1,2,3,4,5] and [0,0,1,1] the second remains.
    const struct {
        const char* body;
        std::vector<Area> areas;
    } cases[] = {
        {R"({"cdn":{"status":"ready"}})", {}},
        {R"({"cdn":{"status":"ready"},"areas":[[8.4375,45.0890,11.25,47.9899]]})",
         {{8.4375, 45.0890, 11.25, 47.9899}}},
        {R"({"areas":[[1,2,3,4],[5,6,7,8]]})", {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {R"({"areas":[[3,2,1,4],[1,4,3,2],[-181,0,1,1],[0,-91,1,1],[0,0,181,1],[1,2,3],[1,2,3,"4"],null,{}]})", {}},
        {R"({"areas":[[1,2,3,4,5],[0,0,1,1]]})", {{0, 0, 1, 1}}},
        {R"({"areas":{"west":1}})", {}},
        {R"({"areas":"1,2,3,4"})", {}},
        {R"([[1,2,3,4]])", {}},
        {"<html>", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpDownloadController::parseServedAreas(c.body), c.areas) << c.body;
}

TEST(HttpDownloadController, RangeLength) {
    // The length is last - first + 1, as both ends belong to the range.
    EXPECT_EQ(HttpDownloadController::rangeLength("0-1023"), 1024u);
    EXPECT_EQ(HttpDownloadController::rangeLength("5-5"), 1u);
    // 0 means that no length can be told: no range, reversed ends, a missing start, a stray
    // letter, or a number too large for 64 bits.
    EXPECT_EQ(HttpDownloadController::rangeLength(""), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("9-3"), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("-5"), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("1-x"), 0u);
    EXPECT_EQ(HttpDownloadController::rangeLength("99999999999999999999-1"), 0u);
}

}  // namespace
