/*
 * Starts programs through posix_spawnp and collects their exit status. The three public functions
 * share one spawn helper and one wait helper, and differ in who waits: a background thread, the
 * caller, or the caller after reading the child's output.
 */
#include "shell/ProcessStarter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace process {
namespace {

/// Spawns the program; the child's id, or none (errno set).
std::optional<pid_t> spawn(const std::vector<std::string>& argv,
                           const posix_spawn_file_actions_t* actions = nullptr) {
    if (argv.empty() || argv.front().empty()) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which must outlive the spawn call; the list has to
    // end in a null pointer.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (const int result = ::posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ);
        result != 0) {
        errno = result;
        return std::nullopt;
    }
    return pid;
}

// Blocks until the child ends, repeating waits that a signal interrupted. A child killed by a
// signal has no exit status and gives none.
std::optional<int> exitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace

bool startDetached(const std::vector<std::string>& argv) {
    const auto pid = spawn(argv);
    if (!pid)
        return false;
    std::thread([pid = *pid] { exitStatus(pid); }).detach();
    return true;
}

std::optional<int> run(const std::vector<std::string>& argv) {
    const auto pid = spawn(argv);
    return pid ? exitStatus(*pid) : std::nullopt;
}

std::optional<std::string> output(const std::vector<std::string>& argv) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the copy made as descriptor 1 does not, so the child keeps
    // just its standard output.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    const auto pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string text;
    if (pid) {
        char buffer[4096];
        ssize_t n;
        // Reads to end of file, which comes only after the parent has closed its own write end
        // too. Draining before waiting matters: a child facing a full pipe would block and never
        // exit.
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    if (!pid || exitStatus(*pid) != 0)
        return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace process
