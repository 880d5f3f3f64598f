#pragma once

// nginx on a loopback port for the end-to-end download tests: its own
// prefix folder, an access log that records each request with its range
// and status, and server locations given by the test.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/WaitUntil.h"

namespace cloudtest {

/// A loopback port that nobody listened on a moment ago.
inline int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

inline bool portOpen(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

inline bool nginxInstalled() {
    return std::filesystem::exists("/usr/sbin/nginx");
}

/// The most requests nginx was serving at once, from the end time and
/// duration that start each access-log line. nginx stamps times from a clock
/// it caches once per event-loop pass, in whole milliseconds, so a request
/// that follows another on a freed slot can appear to start a few
/// milliseconds before the previous one ended: overlaps shorter than `slack`
/// seconds say nothing and are not counted.
inline int mostAtOnce(const std::vector<std::string>& accessLog, double slack = 0.005) {
    std::vector<std::pair<double, int>> events;
    for (const std::string& line : accessLog) {
        std::istringstream in(line);
        double end = 0, duration = 0;
        if (!(in >> end >> duration)) {
            continue;
        }
        const double start = end - duration + slack;
        if (start < end) {
            events.emplace_back(start, 1);
            events.emplace_back(end, -1);
        }
    }
    std::sort(events.begin(), events.end());
    int now = 0, most = 0;
    for (const auto& [when, step] : events) {
        now += step;
        most = std::max(most, now);
    }
    return most;
}

/// Runs until destroyed. Each access-log line reads
/// `<msec> <request time> "<request>" "<range header>" <status> <body bytes>`.
class NginxServer {
public:
    /// `locations`: the `location` blocks of the one server, as nginx text.
    NginxServer(const std::filesystem::path& prefix, const std::string& locations)
        : prefix_(prefix), port_(freePort()) {
        std::filesystem::create_directories(prefix / "logs");
        std::ofstream conf(prefix / "nginx.conf");
        conf << "daemon off;\nworker_processes 1;\npid nginx.pid;\n"
             << "error_log logs/error.log warn;\nevents { worker_connections 64; }\n"
             << "http {\n"
             << "  log_format dl '$msec $request_time \"$request\" \"$http_range\" $status "
                "$body_bytes_sent';\n"
             << "  access_log logs/access.log dl;\n"
             << "  client_body_temp_path body; proxy_temp_path proxy; fastcgi_temp_path fcgi;\n"
             << "  uwsgi_temp_path uwsgi; scgi_temp_path scgi;\n"
             << "  types { application/json json; application/octet-stream ovtiles; }\n"
             << "  default_type application/octet-stream;\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
             << locations << "\n  }\n}\n";
        conf.close();
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/nginx", "nginx", "-p", prefix.c_str(), "-c",
                  (prefix / "nginx.conf").c_str(), "-e", (prefix / "logs/stderr.log").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        waitUntil([this] { return portOpen(port_); }, std::chrono::seconds(2));
    }
    ~NginxServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool running() const { return pid_ > 0 && portOpen(port_); }
    int port() const { return port_; }
    std::string base(const std::string& location) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + location;
    }
    /// The access log; nginx writes a line once its response is sent.
    std::vector<std::string> accessLog() const {
        std::ifstream in(prefix_ / "logs/access.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    void clearLog() const { std::ofstream(prefix_ / "logs/access.log", std::ios::trunc); }

private:
    std::filesystem::path prefix_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace cloudtest
