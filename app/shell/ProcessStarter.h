#pragma once

#include <optional>
#include <string>
#include <vector>

/// The one way this application starts another program: by its argument
/// list, never through a shell, looked up on PATH when the name has no
/// slash, and always reaped.
namespace process {

/// Starts the program and returns at once; a thread reaps it when it ends.
/// False (errno set) when it could not be started.
bool startDetached(const std::vector<std::string>& argv);

/// Runs the program to its end: its exit status, or none when it could
/// not be started or did not exit by itself (a signal).
std::optional<int> run(const std::vector<std::string>& argv);

/// Runs the program and gives what it wrote to its standard output, with
/// the trailing line breaks taken off; none when it could not be started
/// or did not end with status 0 (a cancelled dialog).
std::optional<std::string> output(const std::vector<std::string>& argv);

}  // namespace process
