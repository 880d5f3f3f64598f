// The transfer thread against nginx on loopback: answers come back whole, at
// most the allowed number are on the network at once (nginx's own log says
// when each one ran), failures come back as failures, and open transfers do
// not keep the thread from ending.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "NginxServer.h"
#include "cloud/CurlTransferThread.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

class CurlTransferThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!cloudtest::nginxInstalled()) {
            return;
        }
        root_ = fs::temp_directory_path() / ("orvanta-transfers-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "files");
        for (int i = 0; i < kFiles; ++i) {
            std::ofstream out(root_ / "files" / std::to_string(i), std::ios::binary);
            out << content(i);
        }
        // Slow answers, so that transfers overlap when they are allowed to.
        nginx_ = new cloudtest::NginxServer(root_ / "nginx", "    location /files/ { alias " +
                                                                 (root_ / "files").string() +
                                                                 "/; limit_rate 400k; }\n");
    }
    static void TearDownTestSuite() {
        delete nginx_;
        nginx_ = nullptr;
        fs::remove_all(root_);
    }
    void SetUp() override {
        if (nginx_ == nullptr || !nginx_->running()) {
            ORVANTA_SKIP() << "nginx is missing";
        }
        nginx_->clearLog();
    }

    static std::string content(int i) {
        std::string text(20000 + 3000 * i, '\0');
        for (std::size_t k = 0; k < text.size(); ++k) {
            text[k] = static_cast<char>((k * 31 + i * 7) & 0xff);
        }
        return text;
    }
    static std::unique_ptr<CurlTransfer> get(const std::string& path) {
        auto t = std::make_unique<CurlTransfer>();
        t->url = nginx_->base(path);
        return t;
    }
    /// Waits until every submitted transfer came back.
    static std::vector<std::unique_ptr<CurlTransfer>> collect(CurlTransferThread& thread) {
        std::vector<std::unique_ptr<CurlTransfer>> all;
        waitUntil([&] {
            for (auto& t : thread.wait(100)) {
                all.push_back(std::move(t));
            }
            return thread.open() == 0;
        }, std::chrono::seconds(60));
        return all;
    }
    static constexpr int kFiles = 8;
    static inline fs::path root_;
    static inline cloudtest::NginxServer* nginx_ = nullptr;
};

TEST_F(CurlTransferThreadTest, AnswersComeBackWholeWithAtMostTheAllowedNumberRunning) {
    CurlTransferThread thread(2);
    for (int i = 0; i < kFiles; ++i) {
        thread.submit(get("files/" + std::to_string(i)));
    }
    EXPECT_EQ(thread.open(), static_cast<std::size_t>(kFiles));
    const auto all = collect(thread);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kFiles));
    for (const auto& t : all) {
        EXPECT_TRUE(t->ok) << t->url << ": " << t->error;
        EXPECT_EQ(t->status, 200);
        const int i = std::stoi(t->url.substr(t->url.rfind('/') + 1));
        EXPECT_TRUE(std::string(t->body.begin(), t->body.end()) == content(i)) << t->url;
    }
    EXPECT_EQ(thread.peakRunning(), 2u);
    // nginx writes a request's line after its answer is out: the last line
    // may still be on its way when the last answer has arrived.
    EXPECT_TRUE(waitUntil([] { return nginx_->accessLog().size() >= static_cast<std::size_t>(kFiles); }));
    EXPECT_EQ(nginx_->accessLog().size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(cloudtest::mostAtOnce(nginx_->accessLog()), 2);
    EXPECT_TRUE(thread.wait(0).empty());
}

TEST_F(CurlTransferThreadTest, FailuresComeBackAsFailures) {
    CurlTransferThread thread(4);
    thread.submit(get("files/missing"));
    auto refused = std::make_unique<CurlTransfer>();
    refused->url = "http://127.0.0.1:" + std::to_string(cloudtest::freePort()) + "/x";
    thread.submit(std::move(refused));
    auto all = collect(thread);
    ASSERT_EQ(all.size(), 2u);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->ok > b->ok; });
    // The server answered: the transfer worked, its status tells the rest.
    EXPECT_TRUE(all[0]->ok);
    EXPECT_EQ(all[0]->status, 404);
    EXPECT_FALSE(all[1]->ok);
    EXPECT_FALSE(all[1]->error.empty());
    EXPECT_EQ(all[1]->status, 0);
}

TEST_F(CurlTransferThreadTest, AnswersLongerThanAskedForEndTheTransfer) {
    // Bodies were once buffered without a bound: a server that ignores the
    // range sends the whole archive. Here the whole file comes for a range
    // of 1000 bytes that was never sent.
    CurlTransferThread thread(2);
    auto bounded = get("files/3");
    bounded->maxBody = 1000;
    thread.submit(std::move(bounded));
    auto exact = get("files/0");
    exact->maxBody = content(0).size();
    thread.submit(std::move(exact));
    auto all = collect(thread);
    ASSERT_EQ(all.size(), 2u);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->ok > b->ok; });
    EXPECT_TRUE(all[0]->ok) << all[0]->error;
    EXPECT_EQ(all[0]->body.size(), content(0).size());
    EXPECT_FALSE(all[1]->ok);
    EXPECT_TRUE(all[1]->bodyTooLong);
    EXPECT_EQ(all[1]->error, "answer longer than the 1000 bytes asked for");
    EXPECT_LE(all[1]->body.size(), 1000u);
}

TEST_F(CurlTransferThreadTest, EndsWithTransfersStillOpen) {
    {
        CurlTransferThread thread(2);
        for (int i = 0; i < kFiles; ++i) {
            thread.submit(get("files/" + std::to_string(i)));
        }
        // Nothing has finished yet at this rate; the destructor ends them.
        EXPECT_TRUE(thread.wait(0).size() < static_cast<std::size_t>(kFiles));
    }
    CurlTransferThread idle(1);
    EXPECT_EQ(idle.open(), 0u);
    EXPECT_TRUE(idle.wait(1000).empty());  // returns at once: nothing is open
}

}  // namespace
