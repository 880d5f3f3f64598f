/*
 * Checks that queued commands leave as plain texts in the order they were pushed, with or without
 * the unique flag. The tests fill a queue through push, or through pushText, which joins a command
 * and its argument with one blank, and then read it back with drain or dequeue. Uniqueness
 * concerns only texts still waiting, so emptying the queue makes a command acceptable again.
 */
#include "core/CommandQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Empties the caller's queue, so a test can push to the same object again afterwards.
std::vector<std::string> drain(CommandQueue& queue) {
    std::vector<std::string> out;
    while (!queue.isEmpty()) {
        out.push_back(queue.dequeue());
    }
    return out;
}

TEST(CommandQueueTest, UniquePushComparesWholeWaitingTexts) {
    CommandQueue queue;
    queue.push("download handletasks", true);
    queue.push("download handletasks", true);
    // A prefix, an extension or a different case is a different command.
    queue.push("download handle", true);
    // The trailing blank alone makes this a separate entry; nothing is trimmed before comparing.
    queue.push("download handletasks ", true);
    queue.push("Download handletasks", true);
    queue.pushText("labeltexture redraw", "2", true);
    queue.pushText("labeltexture redraw", "2", true);
    queue.pushText("labeltexture redraw", "3", true);
    EXPECT_EQ(drain(queue),
              (std::vector<std::string>{"download handletasks", "download handle",
                                        "download handletasks ", "Download handletasks",
                                        "labeltexture redraw 2", "labeltexture redraw 3"}));
    // Once drained, the same unique command is appended again.
    queue.push("download handletasks", true);
    EXPECT_EQ(queue.size(), 1u);
}

TEST(CommandQueueTest, PlainPushKeepsDuplicatesInOrder) {
    CommandQueue queue;
    queue.push("app pause");
    // An empty argument still gets its separating blank, hence the expected text ends in one.
    queue.pushText("snapshot textureload", "");
    queue.push("app pause");
    queue.pushText("mark edit", "abc123");
    queue.push("initialized");
    EXPECT_EQ(drain(queue),
              (std::vector<std::string>{"app pause", "snapshot textureload ", "app pause",
                                        "mark edit abc123", "initialized"}));
}

TEST(CommandQueueTest, ArgumentsPassUnchangedAfterOneBlank) {
    CommandQueue queue;
    const std::string gpx =
        "<?xml version=\"1.0\"?>\n<gpx>\n  <wpt lat=\"46.5\" lon=\"8.1\"> </wpt>\n</gpx>\n";
    queue.pushText("share gpx", gpx);
    // The explicit length keeps the NUL and the b; built from the bare literal, the string would
    // end after a.
    const std::string withNul("a\0b", 3);
    queue.pushText("share copy", withNul);
    EXPECT_EQ(queue.dequeue(), "share gpx " + gpx);
    EXPECT_EQ(queue.dequeue(), "share copy " + withNul);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.dequeue(), "");  // tolerated, though callers test isEmpty first
}

}  // namespace
