#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using State = tavro_platform::FileLock::State;

class FileLockTest : public ::testing::Test {
protected:
    tavro_test::TempDir temp_;
    const fs::path& dir_ = temp_.Path();
};

// Each lock stands for one running copy: the second sees the first, and sees the file free once the
// first has ended; the file itself stays.
TEST_F(FileLockTest, ASecondHolderIsToldUntilTheFirstLetsGo) {
    const fs::path path = dir_ / "config.json.lock";
    auto first = std::make_unique<tavro_platform::FileLock>(path);
    EXPECT_EQ(first->GetState(), State::Held);
    {
        const tavro_platform::FileLock second(path);
        EXPECT_EQ(second.GetState(), State::HeldElsewhere);
        EXPECT_TRUE(second.Error().empty());
    }
    first.reset();
    EXPECT_TRUE(fs::exists(path));
    const tavro_platform::FileLock third(path);
    EXPECT_EQ(third.GetState(), State::Held);
}

// A look sees a running copy's lock and takes nothing: the copy that starts next takes it.
TEST_F(FileLockTest, ALookSeesAHeldLockAndLeavesAFreeOneFree) {
    const fs::path path = dir_ / "other.json.lock";
    EXPECT_FALSE(tavro_platform::FileLock::HeldElsewhere(path));
    EXPECT_FALSE(fs::exists(path));
    {
        const tavro_platform::FileLock running(path);
        ASSERT_EQ(running.GetState(), State::Held);
        EXPECT_TRUE(tavro_platform::FileLock::HeldElsewhere(path));
    }
    EXPECT_FALSE(tavro_platform::FileLock::HeldElsewhere(path));
    const tavro_platform::FileLock next(path);
    EXPECT_EQ(next.GetState(), State::Held);
}

TEST_F(FileLockTest, AFileThatCannotBeMadeFailsWithTheSystemsReason) {
    // A regular file where the folder should be: refused even for root.
    std::FILE* file = std::fopen((dir_ / "plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const tavro_platform::FileLock lock(dir_ / "plain" / "config.json.lock");
    EXPECT_EQ(lock.GetState(), State::Failed);
    EXPECT_EQ(lock.Error(), "Not a directory");
}

// Writes text to a file of /proc; false when it cannot.
bool WriteProcFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// Makes this (child) process a mount namespace of its own, in a user namespace of its own when it may
// not make one otherwise; empty on success, else why not.
std::string EnterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) == 0) return {};
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "the user namespace's identity maps cannot be written";
    }
    return {};
}

// `view` shows the folder `writable` read-only, as a read-only mount would, for root as for anyone.
std::string ShowReadOnly(const fs::path& writable, const fs::path& view) {
    if (const std::string failure = EnterOwnMountNamespace(); !failure.empty()) return failure;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(writable.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, view.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return std::string("mount: ") + std::strerror(errno);
    }
    return {};
}

std::string StateName(State state) {
    switch (state) {
        case State::Held:
            return "Held";
        case State::HeldElsewhere:
            return "HeldElsewhere";
        case State::Failed:
            return "Failed";
    }
    return "?";
}

// Record locks off for the test's span (the fault a file system without OFD record locks gives); a
// child started meanwhile inherits them off.
struct NoRecordLocks {
    explicit NoRecordLocks(bool on) : on_(on) { tavro_platform::SimulateNoRecordLocks(on_); }
    ~NoRecordLocks() { tavro_platform::SimulateNoRecordLocks(false); }
    bool on_;
};

// A holder whose record is missing (record locks unavailable, or an older build that takes the lock
// alone) is still seen by another copy's look, through the system's lock list, and the look says what
// it fell back on; a free lock stays free.
TEST_F(FileLockTest, ALookFindsAHolderWithoutItsRecordInTheSystemsLockList) {
    const fs::path path = dir_ / "other.json.lock";
    const std::string list = "; the system's lock list shows it held";
    struct Case {
        const char* what;
        bool noRecordLocks;
        enum { Lock, FlockAlone, Nobody } holder;
        std::string expected;  // the child's look: "seen" or "free", then what it fell back on
    };
    const std::vector<Case> cases{
        {"no record locks", true, Case::Lock,
         "seen: the lock " + path.string() + " shows no record (record locks: Invalid argument)" + list},
        {"an older build's lock", false, Case::FlockAlone,
         "seen: the lock " + path.string() + " shows no record of its holder" + list},
        {"a free lock without record locks", true, Case::Nobody,
         "free: the lock " + path.string() +
             " was looked at in the system's lock list (record locks: Invalid argument): it is free"},
        {"a running copy's lock", false, Case::Lock, "seen: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NoRecordLocks fault(c.noRecordLocks);
        std::unique_ptr<tavro_platform::FileLock> running;
        int alone = -1;
        if (c.holder == Case::Lock) {
            running = std::make_unique<tavro_platform::FileLock>(path);
            ASSERT_EQ(running->GetState(), State::Held);
            EXPECT_EQ(running->RecordError(), c.noRecordLocks ? "Invalid argument" : "");
        } else if (c.holder == Case::FlockAlone) {
            alone = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(alone, 0);
            ASSERT_EQ(::flock(alone, LOCK_EX | LOCK_NB), 0);
        } else {
            std::ofstream(path).put('\n');
        }
        const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
            std::string fallback;
            const bool held = tavro_platform::FileLock::HeldElsewhere(path, &fallback);
            return std::string(held ? "seen: " : "free: ") + fallback;
        });
        EXPECT_EQ(outcome.output, c.expected);
        if (alone >= 0) ::close(alone);
    }
}

// A lock file in a folder this copy cannot write: one that exists locks (another copy is seen), one
// that does not fails with the system's reason.
TEST_F(FileLockTest, AFolderThatCannotBeWrittenLocksAnExistingFileAndSaysWhyItCannotMakeOne) {
    struct Case {
        const char* what;
        bool fileExists;
        bool heldThroughTheWritableFolder;
        std::string expected;  // "<state>:<error>"
    };
    const std::vector<Case> cases{
        {"an existing lock file", true, false, "Held: seen"},
        {"an existing lock file another copy holds", true, true, "HeldElsewhere: seen"},
        {"no lock file", false, false, "Failed:Read-only file system"},
    };
    for (const Case& c : cases) {
        const fs::path writable = dir_ / "writable";
        const fs::path view = dir_ / "view";
        fs::remove_all(writable);
        fs::create_directories(writable);
        fs::create_directories(view);
        if (c.fileExists) std::ofstream(writable / "config.json.lock").put('\n');
        const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
            if (const std::string failure = ShowReadOnly(writable, view); !failure.empty()) return "setup: " + failure;
            std::unique_ptr<tavro_platform::FileLock> other;
            if (c.heldThroughTheWritableFolder) {
                other = std::make_unique<tavro_platform::FileLock>(writable / "config.json.lock");
                if (other->GetState() != State::Held) return "setup: the writable folder's lock is " + StateName(other->GetState());
            }
            const tavro_platform::FileLock lock(view / "config.json.lock");
            // A lock taken through a read-only descriptor is seen by a look all the same.
            const bool seen = tavro_platform::FileLock::HeldElsewhere(writable / "config.json.lock");
            return StateName(lock.GetState()) + ":" + lock.Error() + (seen ? " seen" : "");
        });
        EXPECT_TRUE(outcome.exited) << c.what << ": signal " << outcome.signal;
        EXPECT_EQ(outcome.output, c.expected) << c.what;
    }
}

}  // namespace
