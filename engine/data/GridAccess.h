#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

/// Orders the writes of one terrain grid against its readers on other
/// threads. A reload (the elevation loader's thread with the pools it waits
/// for) writes a grid only while it holds the write side; a reader (the
/// silhouette worker, the engine thread's texture uploads, the POI worker)
/// reads samples only while it holds the read side. Readers share; a writer
/// waits until the last reader has let go.
///
/// Writers come first: once a writer waits, `try_lock_shared` fails and
/// `lock_shared` waits, so a reader that takes the grid step after step cannot
/// hold a reload off. Hence a thread must not take the read side of a grid it
/// already reads (a writer waiting in between would deadlock it).
///
/// Meets the standard lockable and shared-lockable requirements, so
/// `std::unique_lock` and `std::shared_lock` (the guards below) work on it.
class GridAccess {
public:
    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();
    /// Threads waiting in `lock_shared` (a reader held back by a writer).
    int waitingReaders() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    int readers_ = 0;
    int writersWaiting_ = 0;
    int readersWaiting_ = 0;
    bool writing_ = false;
};

/// Held while reading a grid's samples; `owns_lock()` tells whether a tried
/// guard got the grid.
using GridReadGuard = std::shared_lock<GridAccess>;
/// Held while a reload writes a grid.
using GridWriteGuard = std::unique_lock<GridAccess>;
