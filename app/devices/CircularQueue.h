#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

/// A ring of a fixed number of nullable slots. The cameras keep the plane
/// textures of the last frames they handed out here, so those stay alive
/// while the engine may still sample them. `enqueue` writes the slot after
/// the last one written (the first write after creation or `clear` is slot
/// 1), replacing what was there; `dequeue` advances its own index and empties
/// that slot. `enqueue`, `dequeue` and `peek` take the queue's lock.
template <typename T>
class CircularQueue {
public:
    explicit CircularQueue(std::size_t maxElements = 3)
        : maxElements_(maxElements == 0 ? 1 : maxElements), array_(maxElements_) {}

    void enqueue(T element) {
        std::lock_guard<std::mutex> guard(mutex_);
        end_ = (end_ + 1) % maxElements_;
        array_[end_] = std::move(element);
    }

    std::optional<T> dequeue() {
        std::lock_guard<std::mutex> guard(mutex_);
        start_ = (start_ + 1) % maxElements_;
        std::optional<T> element = std::move(array_[start_]);
        array_[start_].reset();
        return element;
    }

    /// The newest element, left in place.
    std::optional<T> peek() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return array_[end_];
    }

    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        start_ = end_ = 0;
        full_ = false;
        array_.assign(maxElements_, std::nullopt);
    }

    std::size_t maxElements() const noexcept { return maxElements_; }
    std::size_t start() const noexcept { return start_; }
    std::size_t end() const noexcept { return end_; }
    /// Kept for the queue's readers; false at creation and after `clear`,
    /// and no operation sets it (a write replaces the oldest slot).
    bool full() const noexcept { return full_; }
    /// What slot `index` holds (tests).
    std::optional<T> slot(std::size_t index) const {
        std::lock_guard<std::mutex> guard(mutex_);
        return array_.at(index);
    }

private:
    std::size_t maxElements_;
    std::vector<std::optional<T>> array_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool full_ = false;
    mutable std::mutex mutex_;
};
