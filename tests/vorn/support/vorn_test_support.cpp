/*
 * Gives the tests a private working directory, captured log text, file-system events and child
 * processes whose end can be examined. The fixture and LogCapture both swap process-wide state,
 * the current directory and spdlog's default logger, and put the earlier value back, so nested
 * uses must end in reverse order. FolderWatch queues events in the kernel until Take drains them.
 * RunProgram builds on ReadFile: the child writes to scratch files, which are read back once it
 * has been reaped.
 */
#include "vorn_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "tavro_test/machine_wait.h"
#include "vorn/Context.h"
#include "vorn/debug/LogFileSink.h"

namespace vorn_test {

// The current directory belongs to the whole process, so the old one is saved before the change
// for TearDown to return to.
void AppDirectoryTest::SetUp() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
}

// The context goes first, while relative paths still resolve inside the test's directory. The
// working directory is then restored before dir_ is destroyed, since members outlive TearDown.
void AppDirectoryTest::TearDown() {
    Vorn::Context::DestroyInstance();
    std::filesystem::current_path(previous_);
}

// The formatted lines, read under the sink's own lock.
class CapturedLines final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // mutex_ is the lock base_sink holds around sink_it_, so the copy returned here cannot contain
    // half a record.
    std::string Text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    // base_sink calls this with mutex_ already held; locking it again here would deadlock. The
    // formatter ends each record with a newline, which LogCapture::Count needs to tell lines
    // apart.
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(message, formatted);
        text_.append(formatted.data(), formatted.size());
    }
    void flush_() override {}

private:
    std::string text_;
};

LogCapture::LogCapture() : lines_(std::make_shared<CapturedLines>()) {
    logger_ = std::make_shared<spdlog::logger>("vorn_test_capture", lines_);
    // A warning "x" is stored as "warning x".
    logger_->set_pattern("%l %v");
    // A new logger starts at info level, which would drop debug and trace records.
    logger_->set_level(spdlog::level::trace);
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(logger_);
}

LogCapture::~LogCapture() {
    // Restores only if this capture is still the default; a logger installed since then stays in
    // place.
    if (spdlog::default_logger_raw() == logger_.get()) spdlog::set_default_logger(previous_);
}

std::string LogCapture::Text() const { return lines_->Text(); }

// Counts lines, not occurrences: a line holding the part twice adds one, while a message with a
// line break inside is searched as two lines.
std::size_t LogCapture::Count(const std::string& part) const {
    std::istringstream lines(Text());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos) ++count;
    }
    return count;
}

FolderWatch::FolderWatch(const std::filesystem::path& folder) {
    // Non-blocking, so Take can stop when the queue is empty instead of waiting; close-on-exec
    // keeps the descriptor out of programs the tests start.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A rename inside the folder shows as MovedFrom followed by MovedTo. Writes to an existing
    // file are not in the mask and give no event.
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0) {
        throw std::runtime_error("cannot watch " + folder.string());
    }
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

std::vector<FileEvent> FolderWatch::Take() {
    std::vector<FileEvent> events;
    // The bytes are read as inotify_event records in place, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        // An empty queue makes read fail with EAGAIN, the usual way out of the loop.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            FileEvent::Kind kind = FileEvent::Created;
            if (event->mask & IN_MOVED_FROM) kind = FileEvent::MovedFrom;
            if (event->mask & IN_MOVED_TO) kind = FileEvent::MovedTo;
            if (event->mask & IN_DELETE) kind = FileEvent::Deleted;
            // The kernel pads names with NULs; building the string from a char pointer drops the
            // padding.
            events.push_back(FileEvent{kind, event->len > 0 ? std::string(event->name) : std::string()});
            // Records vary in size: a 16-byte header with len 16 moves at by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return events;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* exitCode) {
    tavro_test::TempDir scratch;
    const std::filesystem::path scriptPath = scratch.Path() / "script.py";
    WriteFile(scriptPath, script);
    std::string command = std::string(TAVRO_PYTHON3) + " '" + scriptPath.string() + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run python3");
    std::string output;
    char chunk[4096];
    // Reads to end of file before pclose, so a script with much output is not left blocked on a
    // full pipe.
    for (std::size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, n);
    const int status = pclose(pipe);
    if (exitCode != nullptr) *exitCode = WEXITSTATUS(status);
    return output;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
                      int timeoutSeconds) {
    tavro_test::TempDir scratch;
    const std::filesystem::path out = scratch.Path() / "out", err = scratch.Path() / "err";
    // argv needs writable char pointers. They point into these strings, so neither arguments nor
    // environment may change once its pointers are taken.
    std::vector<std::string> arguments = args;
    std::vector<char*> argv;
    for (std::string& arg : arguments) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so an extra "AB=2" replaces AB but leaves an inherited "A=1"
        // alone. Dropping replaced entries avoids duplicate names in the child.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool overridden = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                            [&name](const std::string& extra) { return extra.rfind(name, 0) == 0; });
        if (!overridden) environment.push_back(text);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes: the child can write any amount without this process having to read
    // meanwhile.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its own group, so a timeout ends all of it
    // Group 0 means the child's own pid becomes the group id, which is why kill below takes -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));

    ProgramRun run;
    int status = 0;
    struct rusage usage {};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(tavro_test::MachineBoundSeconds(timeoutSeconds));
    for (;;) {
        // Returns 0 while the child runs. wait4 is used because it also fills usage, the source of
        // the peak memory figure.
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("cannot wait for " + args[0]);
        // The kill is sent once; the loop then goes on until wait4 has reaped the child.
        if (std::chrono::steady_clock::now() >= deadline && !run.timedOut) {
            run.timedOut = true;
            kill(-pid, SIGKILL);
        }
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    run.exited = WIFEXITED(status);
    // After a timeout kill this gives exited false, exitCode -1 and signal 9.
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peakResidentKib = usage.ru_maxrss;
    run.output = ReadFile(out);
    run.errors = ReadFile(err);
    return run;
}

// Advances by one character, so overlapping matches count: "aa" stands twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string StandardErrorOfSayingTwiceIntoAFullLog(const std::function<void()>& say) {
    const std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
    auto sink = std::make_shared<Vorn::LogFileSink>(std::make_shared<spdlog::sinks::basic_file_sink_st>("/dev/full"));
    auto logger = std::make_shared<spdlog::logger>("full disk", sink);
    logger->set_level(spdlog::level::warn);
    // The level admits warnings and above, so each admitted record is flushed at once. The flush
    // is what makes the buffered write to /dev/full fail during say.
    logger->flush_on(spdlog::level::info);
    logger->set_pattern(Vorn::kStandardErrorLogPattern);
    spdlog::set_default_logger(logger);
    testing::internal::CaptureStderr();
    say();
    say();
    const std::string printed = testing::internal::GetCapturedStderr();
    // The earlier logger returns before the checks below; sink stays alive through its own pointer
    // for FellBack.
    spdlog::set_default_logger(previous);
    logger.reset();
    EXPECT_TRUE(sink->FellBack());
    EXPECT_EQ(CountOf(printed, "The log file could not be written, running on without it (warnings and errors go "
                               "here): Failed flush to file /dev/full: No space left on device\n"),
              1u)
        << printed;
    return printed;
}

}  // namespace vorn_test
