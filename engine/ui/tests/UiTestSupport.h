#pragma once

// Helpers shared by the ui tests: running a reference command, a log capture.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/LogCapture.h"

namespace uitest {

/// Output of a shell command, or nullopt-like empty with ok=false.
struct CommandResult {
    bool ok = false;
    std::string output;
};

inline CommandResult run(const std::string& command) {
    CommandResult result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        result.output.append(buffer, n);
    result.ok = pclose(pipe.release()) == 0;
    return result;
}

inline bool haveCommand(const std::string& name) {
    return run("command -v " + name + " >/dev/null 2>&1").ok;
}

/// Debian's interpreter (it has scipy); a shim earlier on PATH may not.
inline std::string python() {
    return run("test -x /usr/bin/python3").ok ? "/usr/bin/python3" : "python3";
}

/// The one log capture of the tests.
using LogCapture = ::LogCapture;

}  // namespace uitest
