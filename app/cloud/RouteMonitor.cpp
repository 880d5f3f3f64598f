/*
 * Watches the Linux routing tables from one polling thread and reports connection changes to a
 * handler, which runs on that thread. Each round run() reads the tables as text, lets the static
 * parsers reduce them to an interface name, and compares the resulting state with the last. A
 * default route is looked for first; the backend's own route counts only without one. stop_ is
 * guarded by mutex_, and wake_ lets the destructor end the pause early.
 */
#include "cloud/RouteMonitor.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "shell/WebAddress.h"

namespace {

// A file that cannot be opened gives empty text, which the parsers read as no routes.
std::string readFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Ipv4Route {
    std::string iface;
    uint32_t destination = 0;
    uint32_t mask = 0;
    bool up = false;  // flag 1
};

/// The routes of the IPv4 table's text: "Iface Destination Gateway Flags
/// RefCnt Use Metric Mask ..." after a header, with hexadecimal fields.
std::vector<Ipv4Route> ipv4Routes(const std::string& table) {
    std::vector<Ipv4Route> routes;
    std::istringstream v4(table);
    std::string line;
    // The header has enough words to pass the field check below and would become a route.
    std::getline(v4, line);  // header
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) {
            continue;
        }
        const auto bits = [](const std::string& hex) {
            return static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        };
        routes.push_back({iface, bits(destination), bits(mask), (bits(flags) & 1) != 0});
    }
    return routes;
}

}  // namespace

RouteMonitor::RouteMonitor(std::string backendHost, std::chrono::milliseconds period)
    : backendHost_(std::move(backendHost)), period_(period) {}

RouteMonitor::~RouteMonitor() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so it cannot slip in between the waiting thread's check of stop_
        // and its sleep, where the notification would be lost.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void RouteMonitor::start(Handler handler) {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::thread([this, handler = std::move(handler)] { run(handler); });
}

std::string RouteMonitor::defaultRouteInterface(const std::string& ipv4Table, const std::string& ipv6Table) {
    // A default IPv4 route has destination and mask 0 and is up.
    for (const Ipv4Route& route : ipv4Routes(ipv4Table)) {
        if (route.destination == 0 && route.mask == 0 && route.up && route.iface != "lo") {
            return route.iface;
        }
    }
    std::string line;
    // IPv6: destination, prefix length, source, source length, next hop,
    // metric, refcnt, use, flags, interface; the default route is ::/0.
    std::istringstream v6(ipv6Table);
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, hop, metric, refcnt, use, flags, iface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> hop >> metric >> refcnt >> use >> flags >>
              iface)) {
            continue;
        }
        const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        // Up (1) and not a reject route (0x200).
        if (destination == std::string(32, '0') && prefix == "00" && (flagBits & 1) != 0 &&
            (flagBits & 0x200) == 0 && iface != "lo") {
            return iface;
        }
    }
    return {};
}

std::string RouteMonitor::backendRouteInterface(const std::string& ipv4Table, const std::string& backendHost) {
    WebAddress backend;
    backend.host = backendHost;
    if (backend.hasLoopbackHost()) {
        return "lo";
    }
    in_addr address{};
    if (inet_pton(AF_INET, backendHost.c_str(), &address) != 1) {
        return {};
    }
    // The table's addresses are kept as the machine keeps them, as
    // inet_pton's are: compared as they are.
    for (const Ipv4Route& route : ipv4Routes(ipv4Table)) {
        // An address of 0x1401A8C0 with mask 0x00FFFFFF gives 0x0001A8C0, which matches a
        // destination of that value. The first match in table order wins. A default route, with
        // mask 0, would match every host, but run() asks only when it found none.
        if (route.up && (address.s_addr & route.mask) == route.destination) {
            return route.iface;
        }
    }
    return {};
}

void RouteMonitor::run(Handler handler) {
    pthread_setname_np(pthread_self(), "Monitor");
    // Unset until the first round, so the first state is reported even if it is the empty,
    // disconnected one.
    std::optional<std::string> last;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Files are read and the handler runs without the lock, so the destructor can set stop_
        // meanwhile; its join still waits for the handler to return.
        lock.unlock();
        const std::string ipv4 = readFile("/proc/net/route");
        std::string state = defaultRouteInterface(ipv4, readFile("/proc/net/ipv6_route"));
        std::string description = "default route via " + state;
        if (state.empty() && !backendHost_.empty()) {
            const std::string iface = backendRouteInterface(ipv4, backendHost_);
            // The prefix keeps "backend eth0" apart from "eth0", so losing the default route on
            // the same interface is still a change.
            state = iface.empty() ? "" : "backend " + iface;
            description = "no default route; the backend is reached via " + iface;
        }
        if (!last || *last != state) {
            last = state;
            handler(!state.empty(), state.empty() ? "no default route and no route to the backend" : description);
        }
        lock.lock();
        wake_.wait_for(lock, period_, [this] { return stop_; });
    }
}
