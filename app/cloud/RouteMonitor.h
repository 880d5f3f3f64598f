#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cloud/CloudPlatform.h"

/// The machine's network state from its routing tables: connected while a
/// default route (IPv4 or IPv6) exists, or a route reaches the backend's host
/// without one (a backend on this machine, or on the local network named by
/// its IPv4 address). A thread named "Monitor" reads /proc/net/route and
/// /proc/net/ipv6_route every couple of seconds and reports the first state
/// and every change. The main table is all it reads: a backend it does not
/// see (an address of the machine's own interface, a host name on the local
/// network) is judged by its answers (BackendController).
class RouteMonitor final : public NetworkMonitor {
public:
    /// `backendHost` as WebAddress reads it; empty: a default route only.
    explicit RouteMonitor(std::string backendHost = "",
                          std::chrono::milliseconds period = std::chrono::milliseconds(2000));
    ~RouteMonitor() override;

    void start(Handler handler) override;

    /// The interface of a default route in the tables' text, or empty (for
    /// tests: the IPv4 table's text and the IPv6 table's text).
    static std::string defaultRouteInterface(const std::string& ipv4Table, const std::string& ipv6Table);
    /// The interface of a route that reaches `backendHost` when no default
    /// route does: "lo" for a loopback host, that of an IPv4 route holding
    /// an IPv4 host; empty for none (and for a host name).
    static std::string backendRouteInterface(const std::string& ipv4Table, const std::string& backendHost);

private:
    void run(Handler handler);

    std::string backendHost_;
    std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
