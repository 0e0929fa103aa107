#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"

namespace spdlog {
class logger;
}

namespace vorn_test {

// Runs each test in a fresh working directory (the framework's application directory) and destroys
// any framework context the test left behind.
class AppDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Dir() const { return dir_.Path(); }

private:
    tavro_test::TempDir dir_;
    std::filesystem::path previous_;
};

class CapturedLines;

// Makes a capturing logger the library's default while alive; lines read "<level> <message>". Other
// threads may log while the lines are read.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const;
    // Lines that contain the text.
    std::size_t Count(const std::string& part) const;

private:
    std::shared_ptr<CapturedLines> lines_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::logger> previous_;
};

// File-system events in one folder, in the order they happened.
struct FileEvent {
    enum Kind { Created, MovedFrom, MovedTo, Deleted } kind;
    std::string name;
};

class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Every event since the last call.
    std::vector<FileEvent> Take();

private:
    int fd_ = -1;
};

// What standard error shows when `say` runs twice under a log whose file takes nothing (/dev/full): the
// first record the file loses sends the log there, and the second time says it as a later start would.
// Fails the test when the log did not fall back or did not say so once.
std::string StandardErrorOfSayingTwiceIntoAFullLog(const std::function<void()>& say);

// How often `part` stands in `text`.
std::size_t CountOf(const std::string& text, const std::string& part);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Runs python3 with the script text and arguments; returns its standard output (and error).
std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* exitCode = nullptr);

// How a program run by RunProgram ended.
struct ProgramRun {
    bool exited = false;    // through exit; else killed by a signal
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;  // killed, with its process group, after the time allowed
    std::string output;     // standard output
    std::string errors;     // standard error
    long peakResidentKib = 0;  // the largest resident size the program reached
};

// Runs args[0] with the arguments in the working directory, with the extra environment entries
// ("NAME=value") over the test's own environment. The program is killed after timeoutSeconds times the
// machine's scale (tavro_test::MachineBoundSeconds).
ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
                      int timeoutSeconds);

}  // namespace vorn_test
