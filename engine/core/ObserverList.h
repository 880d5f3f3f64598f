#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/// A list of function objects of one signature. Firing calls every entry in
/// the order of registration, synchronously, on the firing thread. Lists only
/// grow while the engine runs.
///
/// Workers fire their lists from their own threads while the engine thread may
/// still be wiring them, so the list guards its entries with a mutex. Firing
/// takes a snapshot of the entries and calls them outside the lock: a callback
/// may register further observers, and a slow callback does not block the
/// other threads.
template <typename... Args>
class ObserverList {
public:
    using Function = std::function<void(Args...)>;

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    /// Appends an observer; empty function objects are ignored.
    void add(Function function) {
        if (!function)
            return;
        auto entry = std::make_shared<const Function>(std::move(function));
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }

    /// Same as add: `list += [](...) {...}` reads like the event wiring it is.
    ObserverList& operator+=(Function function) {
        add(std::move(function));
        return *this;
    }

    /// Calls every observer in registration order with the arguments.
    void fire(const Args&... args) const {
        std::vector<std::shared_ptr<const Function>> snapshot;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty())
                return;
            snapshot = entries_;
        }
        for (const auto& entry : snapshot)
            (*entry)(args...);
    }

    void operator()(const Args&... args) const { fire(args...); }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const Function>> entries_;
};
