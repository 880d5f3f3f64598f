#pragma once

#include <deque>
#include <string>
#include <string_view>

/// The engine's one channel to the platform shell: a first-in, first-out list
/// of short text commands ("download handletasks", "share gpx <document>").
/// The engine appends, the shell drains at the start of every frame. Both run
/// on the UI thread, so the queue has no lock; workers reach it only through
/// the main-thread task queue.
class CommandQueue {
public:
    /// Appends the text. With unique set, nothing is appended when an entry
    /// equal to it byte for byte is still waiting.
    void push(std::string text, bool unique = false);
    /// Appends "<command> <text>" as one entry (the blank stays for an empty
    /// text). With unique set, only an identical composed entry suppresses it.
    void pushText(std::string_view command, std::string_view text, bool unique = false);

    bool isEmpty() const noexcept { return commands_.empty(); }
    std::size_t size() const noexcept { return commands_.size(); }
    /// Removes and returns the oldest command; an empty text when nothing
    /// waits (callers test isEmpty first).
    std::string dequeue();

private:
    bool contains(std::string_view text) const noexcept;

    std::deque<std::string> commands_;
};
