/*
 * Crashes child processes on purpose and checks which handlers ran, in what order, and how the
 * child ended. Handlers append letters to a global buffer, and whichever runs last writes the
 * buffer to standard output, which RunWithOutput has pointed at a temporary file that the parent
 * reads afterwards. The buffer is filled only inside a child, so each test starts with it empty.
 */
#include "platform/fatal_signal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "tavro_test/child_process.h"

namespace {

using tavro_platform::FatalSignal;
using tavro_platform::InstallFatalSignalHandler;

constexpr int kPreviousHandlerExit = 42;

// Handlers append their letter here; the previous handler ends the process with the sequence.
char gOrder[16];
std::size_t gOrderLength = 0;

void Record(char letter) {
    // Stops at 15 letters, so a handler that ran repeatedly could not write past the buffer.
    if (gOrderLength + 1 < sizeof(gOrder)) gOrder[gOrderLength++] = letter;
}

void HandlerA(const FatalSignal&) { Record('A'); }
void HandlerB(const FatalSignal&) { Record('B'); }
void HandlerC(const FatalSignal&) { Record('C'); }

// Writes the order to standard output (the child's pipe is not reachable from here) and exits.
void PreviousHandler(int, siginfo_t*, void*) {
    Record('P');
    (void)!write(STDOUT_FILENO, gOrder, gOrderLength);
    // _exit skips atexit handlers and stdio flushing, which must not run inside a signal handler.
    _exit(kPreviousHandlerExit);
}

void InstallPrevious() {
    struct sigaction action {};
    action.sa_sigaction = PreviousHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

[[gnu::noinline]] void Fault() {
    // The volatile address keeps the compiler from seeing a constant invalid pointer and dropping
    // or rearranging the store that must raise SIGSEGV.
    volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}

void MustInstall(tavro_platform::FatalSignalHandler handler) {
    std::string error;
    // 99 differs from kPreviousHandlerExit, so a failed installation cannot pass for a completed
    // chain.
    if (!InstallFatalSignalHandler(handler, &error)) _exit(99);
}

// Runs body in a child whose standard output goes to a file; returns the outcome and that output.
tavro_test::ChildOutcome RunWithOutput(const std::function<void()>& body, std::string* output) {
    char path[] = "/tmp/fatal_signal_test_XXXXXX";
    const int fd = mkstemp(path);
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        dup2(fd, STDOUT_FILENO);
        body();
        return std::string("survived");
    });
    output->clear();
    char buffer[64];
    // The child's writes moved the file offset that both processes share, so without the rewind
    // the parent would read nothing.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) output->append(buffer, static_cast<std::size_t>(n));
    close(fd);
    unlink(path);
    return outcome;
}

TEST(FatalSignalHandlers, RunNewestFirstThenChainToThePreviousHandler) {
    std::string order;
    const tavro_test::ChildOutcome outcome = RunWithOutput(
        [] {
            InstallPrevious();
            MustInstall(HandlerA);
            MustInstall(HandlerB);
            // The table stays A, B and then gains C, so the newest-first run gives C, B, A before
            // P. Had the repeat moved A to the end, the order would be CABP.
            MustInstall(HandlerA);  // already there: keeps its place
            MustInstall(HandlerC);
            Fault();
        },
        &order);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, kPreviousHandlerExit);
    EXPECT_EQ(order, "CBAP");
}

TEST(FatalSignalHandlers, WithoutAPreviousHandlerTheSignalEndsTheProcessAfterAllHandlers) {
    std::string order;
    const tavro_test::ChildOutcome outcome = RunWithOutput(
        [] {
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            // Resets the signal to its default action, so that nothing is left to chain to and
            // SIGSEGV itself must end the child.
            std::signal(SIGSEGV, SIG_DFL);
            // The oldest handler runs last: it reports what ran before it.
            MustInstall(+[](const FatalSignal&) {
                Record('W');
                (void)!write(STDOUT_FILENO, gOrder, gOrderLength);
            });
            MustInstall(HandlerB);
            Fault();
        },
        &order);
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, SIGSEGV);
    EXPECT_EQ(order, "BW");
}

TEST(FatalSignalHandlers, TheTableIsFixedAndRefusesOneTooMany) {
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        // Eight distinct handlers: one function per table slot.
        const tavro_platform::FatalSignalHandler handlers[] = {
            +[](const FatalSignal&) {}, +[](const FatalSignal&) {}, +[](const FatalSignal&) {},
            +[](const FatalSignal&) {}, +[](const FatalSignal&) {}, +[](const FatalSignal&) {},
            +[](const FatalSignal&) {}, +[](const FatalSignal&) {}};
        static_assert(sizeof(handlers) / sizeof(handlers[0]) == tavro_platform::kMaxFatalSignalHandlers);
        std::string result;
        for (auto handler : handlers) result += InstallFatalSignalHandler(handler, nullptr) ? "1" : "0";
        std::string error;
        // The table is full by now, so a ninth distinct handler gives the 0 after eight 1s.
        result += InstallFatalSignalHandler(HandlerA, &error) ? "1" : "0";
        result += "|" + error + "|";
        result += InstallFatalSignalHandler(handlers[3], nullptr) ? "1" : "0";  // present: still fine
        return result;
    });
    EXPECT_EQ(outcome.output, "111111110|the fatal-signal handler table is full|1");
}

}  // namespace
