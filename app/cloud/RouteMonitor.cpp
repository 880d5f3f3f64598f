#include "cloud/RouteMonitor.h"

#include <pthread.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

RouteMonitor::RouteMonitor(std::chrono::milliseconds period) : period_(period) {}

RouteMonitor::~RouteMonitor() {
    {
        std::lock_guard lock(mutex_);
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
    // IPv4: "Iface Destination Gateway Flags ..." with hexadecimal fields; a
    // default route has destination and mask 0 and is up (flag 1).
    std::istringstream v4(ipv4Table);
    std::string line;
    std::getline(v4, line);  // header
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) {
            continue;
        }
        const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == "00000000" && mask == "00000000" && (flagBits & 1) != 0 && iface != "lo") {
            return iface;
        }
    }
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

void RouteMonitor::run(Handler handler) {
    pthread_setname_np(pthread_self(), "Monitor");
    std::optional<std::string> last;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        const std::string iface =
            defaultRouteInterface(readFile("/proc/net/route"), readFile("/proc/net/ipv6_route"));
        if (!last || *last != iface) {
            last = iface;
            handler(!iface.empty(), iface.empty() ? "no default route" : "default route via " + iface);
        }
        lock.lock();
        wake_.wait_for(lock, period_, [this] { return stop_; });
    }
}
