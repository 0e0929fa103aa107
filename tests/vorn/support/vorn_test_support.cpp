#include "vorn_test_support.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "vorn/Context.h"

namespace vorn_test {

void AppDirectoryTest::SetUp() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
}

void AppDirectoryTest::TearDown() {
    Vorn::Context::DestroyInstance();
    std::filesystem::current_path(previous_);
}

LogCapture::LogCapture() : stream_(std::make_shared<std::ostringstream>()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream_, true);
    logger_ = std::make_shared<spdlog::logger>("vorn_test_capture", sink);
    logger_->set_pattern("%l %v");
    logger_->set_level(spdlog::level::trace);
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(logger_);
}

LogCapture::~LogCapture() {
    if (spdlog::default_logger_raw() == logger_.get()) spdlog::set_default_logger(previous_);
}

std::string LogCapture::Text() const {
    logger_->flush();
    return stream_->str();
}

std::size_t LogCapture::Count(const std::string& part) const {
    std::istringstream lines(Text());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos) ++count;
    }
    return count;
}

FolderWatch::FolderWatch(const std::filesystem::path& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0) {
        throw std::runtime_error("cannot watch " + folder.string());
    }
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

std::vector<FileEvent> FolderWatch::Take() {
    std::vector<FileEvent> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            FileEvent::Kind kind = FileEvent::Created;
            if (event->mask & IN_MOVED_FROM) kind = FileEvent::MovedFrom;
            if (event->mask & IN_MOVED_TO) kind = FileEvent::MovedTo;
            if (event->mask & IN_DELETE) kind = FileEvent::Deleted;
            events.push_back(FileEvent{kind, event->len > 0 ? std::string(event->name) : std::string()});
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return events;
}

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
    for (std::size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) output.append(chunk, n);
    const int status = pclose(pipe);
    if (exitCode != nullptr) *exitCode = WEXITSTATUS(status);
    return output;
}

}  // namespace vorn_test
