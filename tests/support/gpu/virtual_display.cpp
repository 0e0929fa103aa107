#include "tavro_test/virtual_display.h"

#include "tavro_test/machine_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tavro_test {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr std::chrono::milliseconds kStartTimeout = std::chrono::seconds(20);

// Xvfb can miss a terminate signal that arrives just before it goes back to waiting for clients, and
// then waits for ever: the signal is repeated until it exits, and after five seconds it is killed.
void StopServer(pid_t server) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    kill(server, attempt < 50 ? SIGTERM : SIGKILL);
    for (int poll = 0; poll < 10; ++poll) {
      if (waitpid(server, nullptr, WNOHANG) != 0) return;
      usleep(10000);
    }
  }
  waitpid(server, nullptr, 0);
}

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd) {
  std::string text;
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(MachineBound(kStartTimeout).count())) <= 0) return {};
    char c = 0;
    if (read(fd, &c, 1) != 1) return {};
    if (c == '\n') return text;
    text.push_back(c);
  }
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  if (const char* existing = std::getenv("DISPLAY"); existing != nullptr && existing[0] != '\0') {
    name_ = existing;
    return;
  }
  Start("640x480x24");
}

VirtualDisplay::VirtualDisplay(const std::string& screen) {
  if (const char* existing = std::getenv("DISPLAY"); existing != nullptr) previous_ = existing;
  Start(screen);
}

void VirtualDisplay::Start(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("virtual display: pipe failed");
  const std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args = {kXvfb, "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The server must not hold the test's output: a test that aborts leaves it running, and a test
  // runner waiting for the end of that output would wait for ever.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&server_, kXvfb, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    server_ = -1;
    throw std::runtime_error("virtual display: cannot start " + std::string(kXvfb));
  }
  const std::string number = ReadDisplayNumber(fds[0]);
  close(fds[0]);
  if (number.empty()) {
    StopServer(server_);
    server_ = -1;
    throw std::runtime_error("virtual display: Xvfb did not report a display");
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  if (server_ <= 0) return;
  if (previous_.has_value()) {
    setenv("DISPLAY", previous_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  StopServer(server_);
}

}  // namespace tavro_test
