/*
 * Runs real programs through the child process functions and checks what comes back: exit codes
 * and signals, arguments passed on unchanged, and refusals with a reason. Most cases go through
 * RunChild, which starts a program and waits for it, while the refusals call the two functions
 * directly.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "tavro_test/temp_dir.h"

namespace {

using tavro_platform::StartChildProcess;
using tavro_platform::WaitForChildProcess;

// Gives no value both when the start fails and when the wait does; the error text is dropped.
std::optional<tavro_platform::ChildProcessExit> RunChild(const std::vector<std::string>& arguments) {
    std::string error;
    const auto pid = StartChildProcess(arguments, &error);
    if (!pid) return std::nullopt;
    return WaitForChildProcess(*pid);
}

TEST(ChildProcessTest, ExitStatusesAndSignalsAreReported) {
    const auto zero = RunChild({"/bin/sh", "-c", "exit 0"});
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->Exited);
    EXPECT_EQ(zero->Code, 0);

    const auto three = RunChild({"/bin/sh", "-c", "exit 3"});
    ASSERT_TRUE(three);
    EXPECT_TRUE(three->Exited);
    EXPECT_EQ(three->Code, 3);

    // The shell signals itself through $$, so it ends by signal and Code holds the signal number
    // instead of an exit code.
    const auto killed = RunChild({"/bin/sh", "-c", "kill -TERM $$"});
    ASSERT_TRUE(killed);
    EXPECT_FALSE(killed->Exited);
    EXPECT_EQ(killed->Code, SIGTERM);
}

TEST(ChildProcessTest, ElementsArriveVerbatimWithoutAShell) {
    tavro_test::TempDir dir;
    const std::string out = (dir.Path() / "args").string();
    // printf's format repeats for every argument, one per line.
    const std::vector<std::string> tricky{"a b", "$(touch x)", "\"quoted\"", "", "back\\slash\\", "*"};
    // After -c and its script, sh takes the next argument as $0 and the rest as "$@". The output
    // path therefore becomes the redirect target and only the tricky elements are printed.
    std::vector<std::string> arguments{"/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    const auto exit = RunChild(arguments);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->Code, 0);
    std::ifstream in(out);
    std::string expected;
    for (const std::string& element : tricky) expected += element + "\n";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), expected);
    // Would exist in the working directory had a shell expanded $(touch x).
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(ChildProcessTest, AProgramThatCannotStartIsRefusedWithItsReason) {
    tavro_test::TempDir dir;
    std::ofstream(dir.Path() / "not-executable") << "#!/bin/sh\n";
    // The bare "sh" is refused too, so a program is not looked up on PATH.
    for (const std::string& program : {(dir.Path() / "absent").string(), (dir.Path() / "not-executable").string(),
                                       std::string("sh")}) {
        std::string error;
        EXPECT_FALSE(StartChildProcess({program}, &error)) << program;
        EXPECT_NE(error.find(program), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(StartChildProcess({}, &error));
    // Process 1 is not a child of this test, so there is no exit to collect.
    EXPECT_FALSE(WaitForChildProcess(1));
}

}  // namespace
