#pragma once

// The test backend (PostgreSQL and Parse Server on loopback, started by
// app/cloud/server/backend-ctl) and small helpers of the account tests.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CloudFakes.h"
#include "base/BuildTree.h"
#include "cloud/BackendClient.h"
#include "testsupport/WaitUntil.h"

extern char** environ;

namespace cloudtest {

/// Runs a program with its arguments (no shell); its standard output goes to
/// `out` when given. Returns the exit status, -1 when it could not run.
inline int run(const std::vector<std::string>& argv, std::string* out = nullptr) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {  // servers it starts must not hold the pipe open
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) {
        *out = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::filesystem::path scratch(const std::string& name) {
    const std::string binary = buildtree::binaryDir();
    const auto dir = binary.empty() ? std::filesystem::temp_directory_path() /
                                          ("orvanta-scratch-" + std::to_string(getpid())) / name
                                    : std::filesystem::path(binary) / "test-scratch/cloud" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

/// Runs the UI queue until `done` holds or the time is up.
inline bool pumpUntil(cloudtest::ManualScheduler& queue, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return waitUntil([&] {
        // Work the queue still holds runs before the next look.
        while (!done() && queue.drain() > 0) {
        }
        return done();
    }, limit);
}

/// The test backend of this program: started on first use, stopped when
/// the program ends. Tests that wear its limits out (login lockout, rate
/// limits) start one of their own with `startOwn`.
class BackendServer {
public:
    /// The shared backend. Its per-address limits are far above what the
    /// tests that share it ask in a minute, all from loopback.
    static BackendServer* get() {
        static std::unique_ptr<BackendServer> server = startOwn({{"ORVANTA_LOGINS_PER_WINDOW", "100000"},
                                                                 {"ORVANTA_LOOKUPS_PER_WINDOW", "100000"},
                                                                 {"ORVANTA_RESET_MAILS_PER_WINDOW", "100000"}});
        return server.get();
    }
    /// A backend for the caller alone, with these settings (environment
    /// variables of the server); none when it cannot run here.
    static std::unique_ptr<BackendServer> startOwn(const std::map<std::string, std::string>& settings = {}) {
        for (const auto& [key, value] : settings) {
            setenv(key.c_str(), value.c_str(), 1);
        }
        auto made = std::unique_ptr<BackendServer>(new BackendServer());
        for (const auto& [key, value] : settings) {
            unsetenv(key.c_str());
        }
        return made->started_ ? std::move(made) : nullptr;
    }

    ~BackendServer() {
        if (!state_.empty()) {
            run({ctl(), "stop", state_.string()});
        }
    }

    std::string value(const std::string& key) const {
        const auto it = env_.find(key);
        return it == env_.end() ? std::string() : it->second;
    }
    std::string url() const { return value("ORVANTA_BACKEND_URL"); }
    std::string appId() const { return value("ORVANTA_APP_ID"); }
    std::string mailFile() const { return value("ORVANTA_MAIL_FILE"); }

    bool stopServer() { return run({ctl(), "stop-server", state_.string()}) == 0; }
    const std::filesystem::path& stateFolder() const { return state_; }

    /// Runs SQL on the backend's database (psql, unaligned, tuples only).
    bool sql(const std::string& statement, std::string* out = nullptr) const {
        setenv("PGPASSWORD", value("ORVANTA_DATABASE_PASSWORD").c_str(), 1);
        const int status = run({"/usr/lib/postgresql/15/bin/psql", "-h", "127.0.0.1", "-p",
                                value("ORVANTA_DATABASE_PORT"), "-U", "orvanta", "-d", "orvanta", "-v",
                                "ON_ERROR_STOP=1", "-At", "-c", statement},
                               out);
        unsetenv("PGPASSWORD");
        return status == 0;
    }
    bool startServer() { return run({ctl(), "start-server", state_.string()}) == 0; }

    /// An identity token signed by the test key, as a provider hands it out.
    std::string signToken(const std::string& provider, const std::string& subject, const std::string& audience,
                          const std::string& email = "", int seconds = 3600) const {
        setenv("ORVANTA_TEST_AUTH_KEY", value("ORVANTA_TEST_AUTH_KEY").c_str(), 1);
        std::string token;
        run({"node", buildtree::sourceDir() + "/app/cloud/server/sign-test-token.js", provider,
             subject, audience, email, std::to_string(seconds)},
            &token);
        unsetenv("ORVANTA_TEST_AUTH_KEY");
        return token;
    }

    BackendConfig config(const std::filesystem::path& sessionFile = {}) const {
        BackendConfig config;
        config.appId = appId();
        config.serverUrl = url();
        config.timeoutSeconds = 20;
        config.sessionFile = sessionFile;
        return config;
    }

private:
    BackendServer() {
        // A private folder of its own: several test programs run backends
        // at once, and the folder holds the master key.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-backend-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        state_ = pattern;
        const int status = run({ctl(), "start", state_.string()});
        if (status != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(state_, ignored);
            state_.clear();
            return;
        }
        std::ifstream in(state_ / "backend.env");
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                env_[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        started_ = true;
    }

    static std::string ctl() { return buildtree::sourceDir() + "/app/cloud/server/backend-ctl"; }

    std::filesystem::path state_;
    std::map<std::string, std::string> env_;
    bool started_ = false;
};

/// A unique e-mail address for one test.
inline std::string uniqueEmail(const std::string& stem) {
    static int counter = 0;
    return stem + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + "@example.org";
}

}  // namespace cloudtest
