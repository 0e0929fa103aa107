/*
 * Starts a program with posix_spawn and later collects how it ended. The two halves are joined
 * only by the process id: an ended child normally stays a zombie until WaitForChildProcess reaps
 * it, so wait once for each id.
 */
#include "platform/child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tavro_platform {

std::optional<pid_t> StartChildProcess(const std::vector<std::string>& arguments, std::string* error) {
    if (arguments.empty() || arguments.front().empty()) {
        if (error) *error = "no program to start";
        return std::nullopt;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow the caller's strings, and the array needs its closing null.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing the program holds open (windows, sockets, log files) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and need not set errno.
    if (result != 0) {
        if (error) *error = arguments.front() + ": " + std::strerror(result);
        return std::nullopt;
    }
    return pid;
}

std::optional<ChildProcessExit> WaitForChildProcess(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t waited = waitpid(pid, &status, 0);
        if (waited == pid) break;
        if (waited < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
    // A program returning 3 gives {true, 3}; one killed by SIGKILL gives {false, 9}.
    if (WIFEXITED(status)) return ChildProcessExit{true, WEXITSTATUS(status)};
    return ChildProcessExit{false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace tavro_platform
