#pragma once

// Runs one test of this program in a child process, for switches read once per process and for
// what a test prints to standard error.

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

namespace tavro_test {

struct ChildResult {
    bool passed = false;  // exited with 0, ran a test and skipped none
    std::string output;   // standard output and error together
};

// The child gets this process's environment without the GTEST_ variables and without any variable
// starting with one of `removed`, plus `added` ("NAME=value" each).
inline ChildResult RunTestChild(const std::string& filter, const std::vector<std::string>& added,
                                const std::vector<std::string>& removed) {
    tavro_test::TempDir dir;
    const std::string output = (dir.Path() / "child.txt").string();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool keep = text.rfind("GTEST_", 0) != 0;
        for (const std::string& prefix : removed) keep = keep && text.rfind(prefix, 0) != 0;
        if (keep) environment.push_back(text);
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
    ChildResult result;
    if (spawned != 0) return result;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return result;
    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    result.output = text.str();
    result.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                    result.output.find("[  PASSED  ] 1 test") != std::string::npos &&
                    result.output.find("SKIPPED") == std::string::npos;
    return result;
}

}  // namespace tavro_test
