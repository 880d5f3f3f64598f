#pragma once

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/Skip.h"

/// Runs one of GeographicLib's command-line tools (CartConvert, GeodSolve)
/// on input lines and returns the numbers of each output line. The tools are
/// an independent reference for the engine's geodesy.
class GeographicLibTool {
public:
    static bool available(const std::string& tool) {
        return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
    }

    /// One vector of numbers per input line; empty on failure.
    static std::vector<std::vector<double>> run(const std::string& command,
                                                const std::vector<std::string>& lines) {
        char path[] = "/tmp/orvanta_geolib_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return {};
        close(fd);
        {
            std::ofstream input(path);
            for (const auto& line : lines)
                input << line << '\n';
        }
        std::vector<std::vector<double>> rows;
        if (FILE* pipe = popen((command + " -p 9 < " + path).c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe)) {
                std::istringstream in(buffer);
                std::vector<double> row;
                double v;
                while (in >> v)
                    row.push_back(v);
                rows.push_back(row);
            }
            pclose(pipe);
        }
        unlink(path);
        if (rows.size() != lines.size())
            return {};
        return rows;
    }
};

#define REQUIRE_GEOGRAPHICLIB(tool)                                                    \
    if (!GeographicLibTool::available(tool)) {                                         \
        ORVANTA_SKIP() << tool << " not installed (Debian package geographiclib-tools)"; \
    }
