#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace sharetest {

/// Runs a program by argv and waits; its exit status, -1 when it could not start.
inline int run(const std::vector<std::string>& argv, const std::string& outputFile = "") {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string sink = outputFile.empty() ? "/dev/null" : outputFile;
    posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// While it lives, this process is the child subreaper: a program started
/// by a child that has ended becomes this process's child (running or
/// ended), so a test sees every start its children made.
class ChildSubreaper {
public:
    ChildSubreaper() : active_(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}
    ~ChildSubreaper() {
        orphans();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    ChildSubreaper(const ChildSubreaper&) = delete;
    ChildSubreaper& operator=(const ChildSubreaper&) = delete;
    bool active() const { return active_; }
    /// The orphaned programs taken over since the last call, each waited
    /// for (call it after the children that started them were waited for).
    int orphans() const {
        int count = 0;
        while (::waitpid(-1, nullptr, 0) > 0)
            ++count;
        return count;
    }

private:
    bool active_;
};

inline bool have(const std::string& tool) {
    return run({"sh", "-c", "command -v " + tool}) == 0;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A small grey JPEG with the exiftool arguments applied (none: no metadata).
inline bool makePhoto(const std::filesystem::path& path, const std::vector<std::string>& tags,
                      const std::string& size = "32x24") {
    if (run({"convert", "-size", size, "xc:#808080", "-strip", path.string()}) != 0)
        return false;
    if (tags.empty())
        return true;
    std::vector<std::string> argv{"exiftool", "-q", "-overwrite_original"};
    argv.insert(argv.end(), tags.begin(), tags.end());
    argv.push_back(path.string());
    return run(argv) == 0;
}

}  // namespace sharetest
