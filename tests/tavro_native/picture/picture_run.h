#pragma once

// Headless runs of the program for the fixture-title tests: Vulkan on lavapipe with validation on,
// the dummy audio driver, the private X server and runtime folder of the test script, and the
// checks every run must pass.

#include <filesystem>
#include <string>
#include <vector>

#include "vorn_test_support.h"

namespace picture_run {

// The bound on a run (times the machine's scale, see tavro_test::MachineBoundSeconds); the test's own
// wait is a little longer, so `timeout` ends the run first.
constexpr int kRunSeconds = 300;

// The environment a headless run adds; dataHome becomes XDG_DATA_HOME.
std::vector<std::string> HeadlessEnvironment(const std::filesystem::path& dataHome);

// The one command line between the README's run-command markers; empty when the markers or the
// line are missing.
std::string ReadmeRunCommand(const std::filesystem::path& readme);

// Runs the shell line from the folder under `timeout` with the scaled kRunSeconds, headless, after removing a launch
// marker an earlier run left in the folder; `extraEnvironment` ("NAME=value") is added to the headless one.
vorn_test::ProgramRun RunShellLine(const std::filesystem::path& folder, const std::string& line,
                                   const std::filesystem::path& dataHome,
                                   const std::vector<std::string>& extraEnvironment = {});

// Exit 0 inside the time, no validation message, no failure or unserved-request line, and the
// launch marker beside the configuration file (in the run's folder) gone.
void ExpectCleanExit(const vorn_test::ProgramRun& run, const std::filesystem::path& runFolder);

// The argument quoted for the shell.
std::string ShellQuoted(const std::string& argument);

}  // namespace picture_run
