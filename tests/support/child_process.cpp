/*
 * Runs a test body apart from the test process and hands its text back through a pipe, together
 * with the exit code or the signal that ended it. RunInChild forks and runs the body in the copy,
 * and RunUnprivilegedInChild does the same after giving up root. RunInFreshChild instead starts
 * the test program again, filtered to the running test, so that the body meets a process without
 * the parent's state. That second process replays the test from its start and recognises the right
 * call by counting. In each case the parent reads the pipe to its end before it waits for the
 * child.
 */
#include "tavro_test/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace tavro_test {
namespace {

void WriteAll(int fd, const std::string& text) {
    // A write to a pipe may take only part of the text, so the loop goes on from the first unsent
    // byte.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Runs body, reports its text on fd and ends the process.
[[noreturn]] void RunBodyAndExit(const std::function<std::string()>& body, int fd) {
    int code = 0;
    std::string text;
    try {
        text = body();
    } catch (const std::exception& e) {
        text = std::string("exception: ") + e.what();
        // Code 3 separates a body that threw from one that returned, which ends with 0.
        code = 3;
    }
    WriteAll(fd, text);
    close(fd);
    // Plain exit would run the static destructors and flush stdio buffers copied from the parent,
    // printing the parent's pending output twice.
    _exit(code);
}

ChildOutcome ReadAndWait(pid_t pid, int fds[2]) {
    // The parent's copy of the write end must go first: read reports the end only once no process
    // holds that end open.
    close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    // Reading comes before waitpid, because a child whose text overfills the pipe blocks in write
    // and would never end.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

// "<call>:<fd>" in the new process of RunInFreshChild: which call of the test runs its body, and where
// the text goes.
constexpr char kFreshChildVariable[] = "TAVRO_TEST_FRESH_CHILD";

// The index of this RunInFreshChild call within the running test.
int NextFreshChildCall() {
    // Both processes count from 0 at the start of a test, so the third call gets index 2 in the
    // parent and in the replay. This holds only if the test makes its calls in the same order each
    // time.
    static const ::testing::TestInfo* test = nullptr;
    static int calls = 0;
    const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
    if (current != test) {
        test = current;
        calls = 0;
    }
    return calls++;
}

}  // namespace

ChildOutcome RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("child process: cannot create a pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("child process: fork failed");
    if (pid == 0) {
        close(fds[0]);
        RunBodyAndExit(body, fds[1]);
    }
    return ReadAndWait(pid, fds);
}

std::string RunUnprivilegedInChild(const std::function<std::string()>& body) {
    const ChildOutcome outcome = RunInChild([&] {
        constexpr uid_t kNobody = 65534;
        // The group goes first, since a process that has given up root may no longer change it.
        // The parent keeps its rights, as this runs in the child.
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return std::string("cannot drop root");
        return body();
    });
    return outcome.exited ? outcome.output : "child ended by signal " + std::to_string(outcome.signal);
}

ChildOutcome RunInFreshChild(const std::function<std::string()>& body) {
    const int call = NextFreshChildCall();
    // The variable is set only in the replaying process. With "2:7", calls 0 and 1 return an empty
    // success at once, and call 2 runs the body, writes to descriptor 7 and never returns.
    if (const char* given = std::getenv(kFreshChildVariable)) {
        int wanted = -1;
        int fd = -1;
        if (std::sscanf(given, "%d:%d", &wanted, &fd) != 2 || fd < 0) {
            throw std::runtime_error(std::string("child process: bad ") + kFreshChildVariable + " " + given);
        }
        // An earlier call of the test ran in a process of its own; its result is the parent's to check.
        if (call != wanted) return ChildOutcome{true, 0, 0, {}};
        RunBodyAndExit(body, fd);
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) throw std::runtime_error("child process: no test is running");
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("child process: cannot create a pipe");
    // Everything the new process needs is made before the fork.
    std::string program = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The descriptor number stays valid in the new program because pipe leaves close-on-exec
    // unset.
    std::string marker = std::string(kFreshChildVariable) + "=" + std::to_string(call) + ":" + std::to_string(fds[1]);
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Drops an inherited marker, so that getenv in the new process finds only the one added
        // below.
        if (std::string_view(*entry).rfind(kFreshChildVariable, 0) != 0) environment.push_back(*entry);
    }
    environment.push_back(marker.data());
    environment.push_back(nullptr);
    char* argv[] = {program.data(), filter.data(), nullptr};
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("child process: fork failed");
    // Only system calls follow in the child: a lock that another thread held at the fork, such as
    // the allocator's, would stay locked here.
    if (pid == 0) {
        close(fds[0]);
        // The test framework's own lines stay out of the parent's output.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execve(program.c_str(), argv, environment.data());
        // Reached only when execve fails; the parent then sees exit code 127 and no text.
        _exit(127);
    }
    return ReadAndWait(pid, fds);
}

}  // namespace tavro_test
