#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/BuildTree.h"
#include "cloud/tests/NginxServer.h"

namespace devices_test {

/// NMEA sentences of one fix: GGA (with HDOP when given) and RMC at that time.
inline std::string nmeaFix(std::chrono::system_clock::time_point when, double lat, double lng,
                           double hdop) {
    const auto checksummed = [](const std::string& body) {
        unsigned char sum = 0;
        for (char c : body)
            sum ^= static_cast<unsigned char>(c);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X", sum);
        return "$" + body + tail + "\r\n";
    };
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char time[16], date[8], latText[16], lngText[16];
    std::strftime(time, sizeof time, "%H%M%S.00", &utc);
    std::strftime(date, sizeof date, "%d%m%y", &utc);
    std::snprintf(latText, sizeof latText, "%02d%07.4f", static_cast<int>(lat),
                  (lat - static_cast<int>(lat)) * 60);
    std::snprintf(lngText, sizeof lngText, "%03d%07.4f", static_cast<int>(lng),
                  (lng - static_cast<int>(lng)) * 60);
    std::string text;
    if (hdop > 0) {
        char gga[128];
        std::snprintf(gga, sizeof gga, "GPGGA,%s,%s,N,%s,E,1,08,%.1f,450.0,M,48.0,M,,", time, latText,
                      lngText, hdop);
        text += checksummed(gga);
    }
    char rmc[128];
    std::snprintf(rmc, sizeof rmc, "GPRMC,%s,A,%s,N,%s,E,0.0,0.0,%s,,,A", time, latText, lngText, date);
    return text + checksummed(rmc);
}

/// gpsd on a loopback port with a fake receiver (app/devices/tests/
/// gps_replay.py): it writes the sentences once `release` is called, and
/// stops with this object.
class GpsdReplay {
public:
    /// Debian's Python, which has gpsd's module (another python3 may come first in PATH).
    static constexpr const char* kPython = "/usr/bin/python3";

    /// Whether gpsd and its Python module are installed.
    static bool available() {
        return std::filesystem::exists("/usr/sbin/gpsd") &&
               std::system((std::string(kPython) + " -c 'import gps.fake' 2>/dev/null").c_str()) == 0;
    }

    GpsdReplay(const std::filesystem::path& folder, const std::string& sentences)
        : port_(std::to_string(cloudtest::freePort())), ready_(folder / "ready"), done_(folder / "done") {
        std::filesystem::remove(ready_);
        std::filesystem::remove(done_);
        std::ofstream(folder / "fixes.nmea") << sentences;
        pid_ = fork();
        if (pid_ == 0) {
            const auto script =
                std::filesystem::path(buildtree::sourceDir()) / "app/devices/tests/gps_replay.py";
            execl(kPython, kPython, script.c_str(), port_.c_str(), (folder / "fixes.nmea").c_str(),
                  ready_.c_str(), done_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~GpsdReplay() {
        std::ofstream(done_).close();
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    GpsdReplay(const GpsdReplay&) = delete;
    GpsdReplay& operator=(const GpsdReplay&) = delete;

    const std::string& port() const { return port_; }
    /// Whether gpsd takes connections yet.
    bool listening() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port_)));
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }
    /// The receiver writes its sentences now.
    void release() { std::ofstream(ready_).close(); }

private:
    std::string port_;
    std::filesystem::path ready_, done_;
    pid_t pid_ = -1;
};

}  // namespace devices_test
