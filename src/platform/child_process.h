#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tavro_platform {

// How a child process ended.
struct ChildProcessExit {
    // True when the process returned or called exit; false when a signal ended it.
    bool Exited = false;
    // The exit status (Exited) or the signal number.
    int Code = 0;
};

// Starts the program named by arguments[0] (a path; no search, no shell) with the whole vector as its
// argument list, the caller's environment and working folder. The child inherits only standard input,
// output and error. Returns the process id, or nullopt with the reason in *error when the program
// could not be started (also when it exists but cannot be executed).
std::optional<pid_t> StartChildProcess(const std::vector<std::string>& arguments, std::string* error);

// Waits without a time-out until the child ends and reaps it; nullopt when pid is no child of ours.
std::optional<ChildProcessExit> WaitForChildProcess(pid_t pid);

}  // namespace tavro_platform
