/*
 * Opens a hidden SDL window with an OpenGL context on a virtual X display and turns GL errors
 * reported by the driver into test failures. The constructor brings up display, SDL video, window,
 * context and GLEW in that order, as each step needs the one before, then registers a debug
 * callback that carries the window's own pointer. The callback hands error texts to OnError, which
 * fails the running test or, while an ExpectGlErrors scope is alive, stores them for Take.
 */
#include "tavro_test/gl_test_window.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "tavro_test/opengl_libraries.h"
#include "tavro_test/virtual_display.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak check's walk of dynamic thread-local blocks crashes once Mesa's software driver has
// compiled its scaled-blit shaders, so thread-local blocks are not taken as roots; what only they
// hold (the loader's, SDL's and the driver's per-thread blocks) is suppressed instead, with the
// D-Bus allocations SDL's X11 start-up leaves behind on purpose. (A program using the window takes
// these settings.)
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:add_to_global_resize\nleak:_dl_map_object_deps\n"
         "leak:libSDL2-2.0.so\n";
}
#endif

namespace tavro_test {
namespace {

void GLAPIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                               const void* user) {
  // Drivers also send performance hints and other notices through this callback; those must not
  // fail a test.
  if (type != GL_DEBUG_TYPE_ERROR) return;
  // A negative length means the text runs to its null terminator.
  const std::string text = length >= 0 ? std::string(message, static_cast<std::size_t>(length)) : std::string(message);
  static_cast<GlTestWindow*>(const_cast<void*>(user))->OnError(text);
}

}  // namespace

GlTestWindow::GlTestWindow(int width, int height) : width_(width), height_(height) {
  // A function-local static runs the pinning once per process, ahead of the first SDL or GL call
  // made here.
  static const bool pinned = PinOpenGlLibraries();
  (void)pinned;
  display_ = std::make_unique<VirtualDisplay>("640x480x24");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("GL test window: SDL video failed: ") + SDL_GetError());
  }
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("gl test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error(std::string("GL test window: window failed: ") + SDL_GetError());
  }
  window_ = window;
  context_ = SDL_GL_CreateContext(window);
  if (context_ == nullptr) {
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error(std::string("GL test window: context failed: ") + SDL_GetError());
  }
  SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_));
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) throw std::runtime_error("GL test window: GLEW failed");
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output runs the callback inside the GL call that raised the error, on the same
  // thread, so the failure lands in the test that made the call and collected_ needs no lock.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(OnDebugMessage, this);
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

GlTestWindow::~GlTestWindow() {
  // Another context may be current by now, and clearing the callback acts on the current one.
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
  glDebugMessageCallback(nullptr, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlTestWindow::MakeCurrent() {
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
}

void GlTestWindow::Swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

void GlTestWindow::OnError(const std::string& message) {
  if (collecting_) {
    collected_.push_back(message);
    return;
  }
  ADD_FAILURE() << "GL error: " << message;
}

GlTestWindow::ExpectGlErrors::ExpectGlErrors(GlTestWindow& window) : window_(window) {
  window_.collecting_ = true;
  // Drops errors an earlier scope collected but did not take.
  window_.collected_.clear();
}

GlTestWindow::ExpectGlErrors::~ExpectGlErrors() { window_.collecting_ = false; }

std::vector<std::string> GlTestWindow::ExpectGlErrors::Take() {
  std::vector<std::string> taken = std::move(window_.collected_);
  // A moved-from vector has unspecified contents, so it is cleared before more errors arrive.
  window_.collected_.clear();
  return taken;
}

}  // namespace tavro_test
