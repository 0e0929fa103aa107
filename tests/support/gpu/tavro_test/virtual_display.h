#pragma once

// An X display for tests that open windows: the one DISPLAY names (for example under xvfb-run), or else
// a private Xvfb server started for this object and stopped with it.

#include <sys/types.h>

#include <optional>
#include <string>

namespace tavro_test {

class VirtualDisplay {
 public:
  // Throws std::runtime_error when there is no DISPLAY and Xvfb cannot be started.
  VirtualDisplay();
  // A private server with this screen ("WIDTHxHEIGHTxDEPTH") whatever DISPLAY names; DISPLAY is given
  // back its previous value when it stops.
  explicit VirtualDisplay(const std::string& screen);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& Name() const { return name_; }

 private:
  void Start(const std::string& screen);

  pid_t server_ = -1;
  std::optional<std::string> previous_;
  std::string name_;
};

}  // namespace tavro_test
