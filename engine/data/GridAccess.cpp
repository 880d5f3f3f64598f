/*
 * Builds a shared lock from counters guarded by one mutex, with one condition variable for readers
 * and writers alike. The mutex is held only while the counters are tested or changed, not while a
 * grid is in use.
 */
#include "data/GridAccess.h"

void GridAccess::lock() {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so new readers hold back while the present ones finish.
    ++writersWaiting_;
    released_.wait(lock, [this] { return !writing_ && readers_ == 0; });
    --writersWaiting_;
    writing_ = true;
}

bool GridAccess::try_lock() {
    std::lock_guard lock(mutex_);
    if (writing_ || readers_ > 0) {
        return false;
    }
    writing_ = true;
    return true;
}

void GridAccess::unlock() {
    {
        std::lock_guard lock(mutex_);
        writing_ = false;
    }
    // Wakes all, since a single wake could reach a reader that must still yield to a waiting
    // writer.
    released_.notify_all();
}

void GridAccess::lock_shared() {
    std::unique_lock lock(mutex_);
    ++readersWaiting_;
    released_.wait(lock, [this] { return !writing_ && writersWaiting_ == 0; });
    --readersWaiting_;
    ++readers_;
}

int GridAccess::waitingReaders() const {
    std::lock_guard lock(mutex_);
    return readersWaiting_;
}

bool GridAccess::try_lock_shared() {
    std::lock_guard lock(mutex_);
    if (writing_ || writersWaiting_ > 0) {
        return false;
    }
    ++readers_;
    return true;
}

void GridAccess::unlock_shared() {
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        last = --readers_ == 0;
    }
    if (last) {
        released_.notify_all();
    }
}
