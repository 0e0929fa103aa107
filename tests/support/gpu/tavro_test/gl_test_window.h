#pragma once

// A hidden SDL2 window with an OpenGL context made as the program makes its own (24-bit depth, 8-bit
// stencil, double buffered, no profile requested), on SDL's x11 driver and a private Xvfb display,
// with GLEW loaded. A synchronous debug callback fails the running test on every GL error message,
// unless an ExpectGlErrors scope is open, which collects them instead.

#include <memory>
#include <string>
#include <vector>

namespace tavro_test {

class VirtualDisplay;

class GlTestWindow {
 public:
  // Throws std::runtime_error when the display, window, context or GLEW cannot be set up.
  GlTestWindow(int width = 64, int height = 64);
  ~GlTestWindow();
  GlTestWindow(const GlTestWindow&) = delete;
  GlTestWindow& operator=(const GlTestWindow&) = delete;

  void MakeCurrent();
  void Swap();
  int Width() const { return width_; }
  int Height() const { return height_; }

  // While alive, GL error messages are collected here instead of failing the test.
  class ExpectGlErrors {
   public:
    explicit ExpectGlErrors(GlTestWindow& window);
    ~ExpectGlErrors();
    std::vector<std::string> Take();

   private:
    GlTestWindow& window_;
  };

  // Called by the debug callback.
  void OnError(const std::string& message);

 private:
  std::unique_ptr<VirtualDisplay> display_;
  void* window_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool collecting_ = false;
  std::vector<std::string> collected_;
};

}  // namespace tavro_test
