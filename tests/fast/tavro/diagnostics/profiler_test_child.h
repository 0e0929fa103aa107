#pragma once

// Runs one test of this program in a child process with extra environment variables, for the trace
// switches and their standard-error reports.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"

extern char** environ;

namespace diagnostics_test {

struct ChildOutput {
    bool passed = false;  // exited with 0 and the one test passed
    std::string text;     // standard output and error together
};

// The child inherits this environment without GTEST_ and CORVANE_GPU_ variables, plus `added`.
inline ChildOutput RunChild(const std::string& filter, const std::vector<std::string>& added) {
    tavro_test::TempDir dir;
    const std::string output = (dir.Path() / "child.txt").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (text.rfind("GTEST_", 0) != 0 && text.rfind("CORVANE_GPU_", 0) != 0) environment.push_back(text);
    }
    environment.insert(environment.end(), added.begin(), added.end());
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filterArgument = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildOutput result;
    if (spawned != 0) return result;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return result;
    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    result.text = text.str();
    result.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                    result.text.find("[  PASSED  ] 1 test") != std::string::npos &&
                    result.text.find("SKIPPED") == std::string::npos;
    return result;
}

}  // namespace diagnostics_test
