/*
 * Hands calls from posting threads to the one thread that drains them. Posted tasks collect in one
 * vector under the lock; a drain swaps it with an empty second one and runs the batch unlocked.
 * The atomic count changes only under the lock, together with the vector, so it can be read
 * without it.
 */
#include "core/TaskQueue.h"

#include <iterator>
#include <utility>

#include "core/Exceptions.h"

void TaskQueue::post(Task task) {
    if (!task)
        throw ArgumentException("taskqueue: empty task posted");
    std::lock_guard lock(mutex_);
    lockAcquisitions_.fetch_add(1, std::memory_order_relaxed);
    queue_.push_back(std::move(task));
    count_.fetch_add(1, std::memory_order_release);
}

std::size_t TaskQueue::drain() {
    // A post that arrives just after this check is left for the next drain.
    if (count_.load(std::memory_order_acquire) == 0)
        return 0;
    {
        std::lock_guard lock(mutex_);
        lockAcquisitions_.fetch_add(1, std::memory_order_relaxed);
        // Swapping keeps both vectors' capacity, so steady posting and
        // draining settle into no allocation at all.
        batch_.swap(queue_);
        count_.fetch_sub(batch_.size(), std::memory_order_release);
    }
    std::size_t ran = 0;
    try {
        for (; ran < batch_.size(); ++ran) {
            // Moved into a local so that the task and what it captured are destroyed before the
            // next one runs.
            Task task = std::move(batch_[ran]);
            task();
        }
    } catch (...) {
        // The failed task is gone; the ones behind it go back to the front.
        const std::size_t next = ran + 1;
        if (next < batch_.size()) {
            std::lock_guard lock(mutex_);
            lockAcquisitions_.fetch_add(1, std::memory_order_relaxed);
            // If the third of five tasks throws, ran is 2 and next is 3, so the last two return to
            // the queue.
            const std::size_t rest = batch_.size() - next;
            queue_.insert(queue_.begin(), std::make_move_iterator(batch_.begin() + next),
                          std::make_move_iterator(batch_.end()));
            count_.fetch_add(rest, std::memory_order_release);
        }
        batch_.clear();
        throw;
    }
    batch_.clear();
    return ran;
}

void TaskQueue::clear() {
    // Declared outside the locked block, so the dropped tasks are destroyed after the lock is
    // released and their destructors may post.
    std::vector<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        lockAcquisitions_.fetch_add(1, std::memory_order_relaxed);
        dropped.swap(queue_);
        count_.store(0, std::memory_order_release);
    }
}
