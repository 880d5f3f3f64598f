#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// The few platform services the account code needs, as interfaces the
/// application binds to its own (tests bind fakes).

/// The user's defaults (the application's settings store).
class CloudDefaults {
public:
    virtual ~CloudDefaults() = default;
    virtual std::optional<bool> boolean(const std::string& key) const = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual std::optional<int64_t> integer(const std::string& key) const = 0;
    virtual void setInteger(const std::string& key, int64_t value) = 0;
};

/// Runs calls on the UI thread: as soon as it is free, or after a delay.
class UiScheduler {
public:
    virtual ~UiScheduler() = default;
    /// Any thread may post; the calls run in the order posted.
    virtual void post(std::function<void()> call) = 0;
    /// Returns a handle for `cancel`.
    virtual uint64_t after(std::chrono::milliseconds delay, std::function<void()> call) = 0;
    /// A cancelled call does not run; an unknown handle is ignored.
    virtual void cancel(uint64_t handle) = 0;
};

/// Reports whether the machine can reach a network. The handler runs on the
/// monitor's own thread ("Monitor"), once at start and on every change.
class NetworkMonitor {
public:
    using Handler = std::function<void(bool satisfied, const std::string& description)>;
    virtual ~NetworkMonitor() = default;
    /// Starting a started monitor again changes nothing.
    virtual void start(Handler handler) = 0;
};
