#pragma once

// A loopback port that never answers and only notes who connected: tests
// show with it that a refused address was never contacted.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace cloudtest {

class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    /// Whether a connection made before now waits in the queue; `received`
    /// gets what that client had sent by then.
    bool contacted(std::string* received = nullptr) const {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            return false;
        if (received) {
            char buffer[4096];
            pollfd ready{client, POLLIN, 0};
            while (::poll(&ready, 1, 0) > 0) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0)
                    break;
                received->append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(client);
        return true;
    }

    /// Connects to the port itself (shows that `contacted` sees a client).
    void probe() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<unsigned short>(port_));
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace cloudtest
