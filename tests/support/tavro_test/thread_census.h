#pragma once

// Counts the threads that the code under test starts. A count of all the process's threads depends on
// what ran before in the same process: a thread that an earlier test joined can stay listed for a
// moment after the join returns, while the kernel finishes its exit. A census records which threads are
// there when it is made and counts only those that came later, by id (ids are handed out in turn, so
// one does not come back within a test).

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "tavro_test/machine_wait.h"

namespace tavro_test {

class ThreadCensus {
public:
    ThreadCensus() : before_(ThreadIds()) {}

    // Whether exactly `expected` threads started since the census are listed now; for a check after code
    // that has joined none of them.
    ::testing::AssertionResult Started(std::size_t expected) const { return Compare(StartedIds(), expected); }

    // The same once the threads the code has just joined are gone: a joined thread can stay listed for a
    // moment after the join returns, so a count above `expected` is given time to come down. A thread
    // that stays, or one that never started, still fails.
    ::testing::AssertionResult StartedOnceJoinedLeft(std::size_t expected) const {
        std::set<pid_t> started;
        tavro_test::WaitUntil([&] { return (started = StartedIds()).size() <= expected; }, std::chrono::seconds(5));
        return Compare(started, expected);
    }

private:
    static ::testing::AssertionResult Compare(const std::set<pid_t>& started, std::size_t expected) {
        if (started.size() == expected) return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << started.size() << " threads started, not " << expected << ":";
        for (const pid_t id : started) failure << " " << id << " (" << Name(id) << ")";
        return failure;
    }

    // The kernel lists a thread group by walking it, and a walk that meets a thread being dropped ends
    // early or skips the next thread. A listing counts once a second one agrees with it.
    static std::set<pid_t> ThreadIds() {
        std::set<pid_t> ids = ListThreads();
        for (std::set<pid_t> again = ListThreads(); again != ids; again = ListThreads()) ids = std::move(again);
        return ids;
    }

    static std::set<pid_t> ListThreads() {
        std::set<pid_t> ids;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            ids.insert(static_cast<pid_t>(std::strtol(entry.path().filename().c_str(), nullptr, 10)));
        }
        return ids;
    }

    static std::string Name(pid_t id) {
        std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
        std::string name;
        std::getline(comm, name);
        return name.empty() ? "gone" : name;
    }

    std::set<pid_t> StartedIds() const {
        std::set<pid_t> started;
        for (const pid_t id : ThreadIds()) {
            if (!before_.contains(id)) started.insert(id);
        }
        return started;
    }

    std::set<pid_t> before_;
};

}  // namespace tavro_test
