/*
 * Faults on purpose in a child process, two known calls deep, and has the fatal-signal handler
 * walk the stack from the signal's machine context. The handler writes the frames as text into a
 * pipe; the parent parses them and compares the two innermost with the recorded line numbers, its
 * own executable path and its own load address. Globals carry the line numbers and the pipe's
 * write end to the handler, which is handed nothing but the signal.
 */
#include "platform/stack_walk.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "platform/fatal_signal.h"
#include "tavro_test/child_process.h"

namespace {

// Set in the child, so the parent learns the values from the first line of the text; its own
// copies stay 0. Being volatile, the store happens before the faulting access.
volatile int gFaultLine = 0;
volatile int gCallLine = 0;
int gOutput = -1;

[[gnu::noinline]] void WalkInner() {
    // Volatile hides the constant from the optimizer, which could otherwise drop or replace a
    // store through a known bad pointer.
    volatile std::uintptr_t address = 0x10;
    // Names the line right after this one, so nothing may come between it and the faulting store.
    gFaultLine = __LINE__ + 1;
    *reinterpret_cast<volatile int*>(address) = 1;
}

[[gnu::noinline]] void WalkOuter() {
    gCallLine = __LINE__ + 1;
    WalkInner();
    asm volatile("" ::: "memory");  // keeps the call from becoming a jump
}

// One line per frame: symbol, file name, line, module path, module offset, pc.
void WalkAndExit(const tavro_platform::FatalSignal& signal) {
    std::ostringstream out;
    out << gFaultLine << " " << gCallLine << "\n";
    tavro_platform::WalkStack(signal.machine_context, [&out](const tavro_platform::StackFrame& frame) {
        out << frame.symbol << "|" << std::filesystem::path(frame.source_file).filename().string() << "|"
            << frame.line << "|" << frame.module_path << "|" << frame.module_offset << "|" << frame.pc << "\n";
        // True keeps the walk going, which the parent's search for main depends on.
        return true;
    });
    const std::string text = out.str();
    (void)!write(gOutput, text.data(), text.size());
    // Skips exit handlers and stream flushing in the faulted child; the 0 tells the parent that
    // the handler got to its end.
    _exit(0);
}

struct Frame {
    std::string symbol, file, module;
    int line = 0;
    std::uint64_t offset = 0, pc = 0;
};

// Empty parts in the middle are kept, so a frame without a source file still gives six fields.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

TEST(StackWalk, NamesEachFrameWithItsModuleSymbolAndSourceLine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        close(fds[0]);
        gOutput = fds[1];
        std::signal(SIGSEGV, SIG_DFL);
        if (!tavro_platform::InstallFatalSignalHandler(WalkAndExit, nullptr)) return std::string("not installed");
        WalkOuter();
        return std::string("survived");
    });
    // With this end still open, read would wait for more data and never return 0. Reading starts
    // after the child has ended, so the whole text must fit in the pipe's buffer.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    ASSERT_TRUE(outcome.exited) << outcome.output;
    ASSERT_EQ(outcome.exit_code, 0) << outcome.output;

    const std::vector<std::string> lines = Split(text, '\n');
    ASSERT_GE(lines.size(), 3u) << text;
    int faultLine = 0, callLine = 0;
    std::istringstream(lines[0]) >> faultLine >> callLine;
    std::vector<Frame> frames;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i], '|');
        ASSERT_EQ(f.size(), 6u) << lines[i];
        // Frame puts the module before the line, while the text has the line first, hence f[3]
        // ahead of f[2].
        frames.push_back({f[0], f[1], f[3], std::stoi(f[2]), std::stoull(f[4]), std::stoull(f[5])});
    }

    Dl_info self {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&WalkInner), &self), 0);
    // Taken in the parent, so the offset check needs the child to have the module at the same
    // address.
    const std::uint64_t base = reinterpret_cast<std::uintptr_t>(self.dli_fbase);
    const std::string executable = tavro_platform::ExecutablePath()->string();

    EXPECT_NE(frames[0].symbol.find("WalkInner"), std::string::npos) << frames[0].symbol;
    EXPECT_EQ(frames[0].file, "stack_walk_test.cpp");
    EXPECT_EQ(frames[0].line, faultLine);
    EXPECT_NE(frames[1].symbol.find("WalkOuter"), std::string::npos) << frames[1].symbol;
    EXPECT_EQ(frames[1].file, "stack_walk_test.cpp");
    EXPECT_EQ(frames[1].line, callLine);  // the call, not the instruction after it
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(frames[i].module, executable);
        EXPECT_EQ(frames[i].offset, frames[i].pc - base);
    }
    // The walk goes on through the callers to the program's entry.
    bool reachedMain = false;
    for (const Frame& frame : frames) reachedMain = reachedMain || frame.symbol == "main";
    EXPECT_TRUE(reachedMain) << text;
}

TEST(StackWalk, WithoutAContextThereIsNothingToWalk) {
    bool visited = false;
    EXPECT_FALSE(tavro_platform::WalkStack(nullptr, [&](const tavro_platform::StackFrame&) { return visited = true; }));
    EXPECT_FALSE(visited);
}

}  // namespace
