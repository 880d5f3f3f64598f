#include "core/CommandQueue.h"

#include <algorithm>
#include <utility>

bool CommandQueue::contains(std::string_view text) const noexcept {
    return std::any_of(commands_.begin(), commands_.end(),
                       [text](const std::string& waiting) { return waiting == text; });
}

void CommandQueue::push(std::string text, bool unique) {
    if (unique && contains(text)) {
        return;
    }
    commands_.push_back(std::move(text));
}

void CommandQueue::pushText(std::string_view command, std::string_view text, bool unique) {
    std::string entry;
    entry.reserve(command.size() + 1 + text.size());
    entry.append(command).append(1, ' ').append(text);
    push(std::move(entry), unique);
}

std::string CommandQueue::dequeue() {
    if (commands_.empty()) {
        return {};
    }
    std::string front = std::move(commands_.front());
    commands_.pop_front();
    return front;
}
