#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cloud/CloudPlatform.h"

/// The machine's network state from its routing tables: connected while a
/// default route (IPv4 or IPv6) exists. A thread named "Monitor" reads
/// /proc/net/route and /proc/net/ipv6_route every couple of seconds and
/// reports the first state and every change.
class RouteMonitor final : public NetworkMonitor {
public:
    explicit RouteMonitor(std::chrono::milliseconds period = std::chrono::milliseconds(2000));
    ~RouteMonitor() override;

    void start(Handler handler) override;

    /// The interface of a default route in the tables' text, or empty (for
    /// tests: the IPv4 table's text and the IPv6 table's text).
    static std::string defaultRouteInterface(const std::string& ipv4Table, const std::string& ipv6Table);

private:
    void run(Handler handler);

    std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
