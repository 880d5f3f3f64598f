/*
 * Runs the hand-over of a link from a second start to the first through a Unix socket, all within
 * one process. The first instance becomes primary and calls the test's notifier when a line
 * arrives; the test waits for the count and then collects the lines with takeReceived. Other cases
 * prepare the folder or the socket file beforehand and check which role start returns. The length
 * cases hold the sending and the listening side to the same limit.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "shell/SingleInstance.h"
#include "testsupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty private folder and a counter of arrived lines. The mutex guards the
// counter, because the notifier may run on another thread while the test waits.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart. Tests within one process share the name, so
        // leftovers are removed first.
        dir = fs::temp_directory_path() / ("orvanta-instance-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all);
        // The inner "orvanta" folder is left uncreated on purpose: start has to make it, and the
        // first test checks its mode.
        path = (dir / "orvanta" / "instance.socket").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The count runs from the start of the test and is not reset by takeReceived, so a test that
    // has already collected one line waits for 2 next.
    bool waitForLines(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30) * testTimeScale(),
                                [&] { return received >= count; });
    }
    std::function<void()> notifier() {
        // The callback holds a pointer to the fixture. The instances are locals of the test body
        // and are gone before the fixture is.
        return [this] {
            std::lock_guard<std::mutex> guard(mutex);
            ++received;
            arrived.notify_all();
        };
    }

    fs::path dir;
    std::string path;
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t received = 0;
};

TEST_F(SingleInstanceTest, TheSecondStartHandsItsLinkOverToTheFirst) {
    SingleInstance first(path);
    ASSERT_EQ(first.start("", notifier()), SingleInstance::Role::Primary) << first.error();
    // The mask drops the file type bits and leaves the permissions: socket and folder are open to
    // their owner alone.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "orvanta").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SingleInstance second(path);
    EXPECT_EQ(second.start("orvanta://?lat=47.1&lng=9.5", {}), SingleInstance::Role::HandedOver);
    // The line must have been announced before it is collected; takeReceived also empties the
    // list, as the second call shows.
    ASSERT_TRUE(waitForLines(1));
    EXPECT_EQ(first.takeReceived(), std::vector<std::string>{"orvanta://?lat=47.1&lng=9.5"});
    EXPECT_TRUE(first.takeReceived().empty());
}

TEST_F(SingleInstanceTest, AStaleSocketOfACrashedRunIsReplaced) {
    fs::create_directories(dir / "orvanta");
    // Without owner-only permissions, start would refuse the folder before it came to the stale
    // socket.
    fs::permissions(dir / "orvanta", fs::perms::owner_all);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // bound but never listening: what a crash leaves
    // Closing the descriptor leaves the socket file in place, and a plain bind to that path would
    // fail with "address in use".
    SingleInstance instance(path);
    EXPECT_EQ(instance.start("", {}), SingleInstance::Role::Primary) << instance.error();
}

TEST_F(SingleInstanceTest, AFolderOthersCanEnterIsRefused) {
    fs::create_directories(dir / "orvanta");
    // Mode 0701: the right to enter is enough for a refusal, even without read or write.
    fs::permissions(dir / "orvanta", fs::perms::owner_all | fs::perms::others_exec);
    SingleInstance instance(path);
    EXPECT_EQ(instance.start("", {}), SingleInstance::Role::Failed);
    EXPECT_NE(instance.error().find("not a private folder"), std::string::npos);
}

TEST_F(SingleInstanceTest, LinksOverEightKilobytesOrWithNewlinesAreNotSent) {
    SingleInstance first(path);
    ASSERT_EQ(first.start("", notifier()), SingleInstance::Role::Primary);
    SingleInstance second(path);
    // A newline ends a line on the socket, so a link that contains one would arrive as two. The
    // start fails and does not become primary.
    EXPECT_EQ(second.start("orvanta://?a\nb", {}), SingleInstance::Role::Failed);
    std::string error;
    EXPECT_FALSE(SingleInstance::handOver(path, std::string(9000, 'a'), error));
    EXPECT_TRUE(first.takeReceived().empty());
    // The listener still serves after the over-long line.
    EXPECT_TRUE(SingleInstance::handOver(path, "orvanta://?lat=1.0&lng=2.0", error)) << error;
    ASSERT_TRUE(waitForLines(1));
}

TEST_F(SingleInstanceTest, TheListenerTakesLinesOfExactlyEightKibibytes) {
    // The bound was once checked only before each 512-byte read, letting
    // lines of up to 8,703 bytes through.
    SingleInstance first(path);
    ASSERT_EQ(first.start("", notifier()), SingleInstance::Role::Primary);
    std::string error;
    // 8192 is the longest length allowed. The sizes refused below are one byte more, and 8703,
    // which is 8191 plus one full read of 512.
    const std::string longest(8192, 'a');
    EXPECT_TRUE(SingleInstance::handOver(path, longest, error)) << error;
    ASSERT_TRUE(waitForLines(1));
    EXPECT_EQ(first.takeReceived(), std::vector<std::string>{longest});
    for (const std::size_t size : {8193u, 8703u}) {
        EXPECT_FALSE(SingleInstance::handOver(path, std::string(size, 'b'), error)) << size;
    }
    EXPECT_TRUE(SingleInstance::handOver(path, "orvanta://?lat=1.0&lng=2.0", error)) << error;
    ASSERT_TRUE(waitForLines(2));
    EXPECT_EQ(first.takeReceived(), std::vector<std::string>{"orvanta://?lat=1.0&lng=2.0"});
    // The starting side refuses the same lengths before it connects.
    SingleInstance second(path);
    EXPECT_EQ(second.start(std::string(8193, 'c'), {}), SingleInstance::Role::Failed);
}

}  // namespace
