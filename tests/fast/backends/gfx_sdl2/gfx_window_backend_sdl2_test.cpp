/*
 * Drives the SDL2 window backend against a real X server: windows are opened, inspected through
 * SDL and the xprop tool, and fed with input. Input comes either from xdotool, which passes
 * through the server and needs focus and waiting, or from SDL_PushEvent, which is handled in the
 * next HandleEvents call. The callbacks write into the static lists of Received, which the fixture
 * clears before each test. The fixture prepares the application context first, a test then calls
 * Open, and TearDown destroys the window only if Open succeeded. Expected coordinates rest on a
 * 1920 x 1080 screen without a window manager.
 */
#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "tavro_test/machine_wait.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/window/FileDropMgr.h"
#include "vorn_test_support.h"

// Handed to the spawned tools so that they inherit this process's environment, DISPLAY included,
// and talk to the same X server as SDL.
extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// SDL's X11 start-up leaves allocations of the system's D-Bus library behind on purpose, and Mesa's
// software OpenGL driver a small one of its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:swrast_dri.so\n"; }

namespace {
// SDL unloads the OpenGL driver when it quits, and the leak report cannot name an unloaded library:
// the driver stays loaded for the whole process so that its suppression applies.
const bool kOpenGlDriverPinned =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}  // namespace
#endif

namespace {

// Runs an X tool (found on PATH) and returns its standard output; the exit status goes to *status.
std::string RunTool(std::vector<std::string> args, int* status = nullptr) {
    // fds[0] is the reading end and fds[1] the writing end. If the pipe cannot be made, the result
    // is empty and *status keeps the caller's value, so callers start it at a failing value such
    // as -1.
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::vector<char*> argv;
    // argv borrows the buffers of args, which is why args is taken by value: data() is writable
    // and the strings outlive the spawn call. The list must end with a null pointer.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's writing end, and the reading end, which
    // only the parent uses, is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own writing end before reading. While it stays open, read() never
    // reports the end of the output and the loop below would hang after the tool has exited.
    close(fds[1]);
    std::string output;
    char buffer[256];
    // Reads until the tool closes its output (0) or read fails (-1). A failed spawn skips the
    // loop, and the result stays empty.
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof(buffer))) > 0;) output.append(buffer, n);
    close(fds[0]);
    int exitStatus = -1;
    // Reaps the child so that no zombie is left. The value is the raw wait status, not the exit
    // code: an exit code of 1 arrives as 256, while 0 means a normal exit with code 0. It stays -1
    // when nothing was spawned.
    if (spawned == 0) waitpid(pid, &exitStatus, 0);
    if (status != nullptr) *status = exitStatus;
    return output;
}

// What the backend's callbacks received, in order.
struct Received {
    // The callbacks are static functions without an object to write to, so the lists are static
    // too and outlive a single test. Without Clear, one test would see the events of the one
    // before.
    static inline std::vector<int> keyDowns, keyUps, buttonDowns, buttonUps;
    static inline std::vector<bool> fullscreenChanges;
    static inline std::vector<std::string> drops;

    static void Clear() {
        keyDowns.clear();
        keyUps.clear();
        buttonDowns.clear();
        buttonUps.clear();
        fullscreenChanges.clear();
        drops.clear();
    }
    // The comma operator records the key first and then yields true as the callback's answer; the
    // other bool callbacks work the same way.
    static bool KeyDown(int key) { return keyDowns.push_back(key), true; }
    static bool KeyUp(int key) { return keyUps.push_back(key), true; }
    static bool ButtonDown(int button) { return buttonDowns.push_back(button), true; }
    static bool ButtonUp(int button) { return buttonUps.push_back(button), true; }
    static void FullscreenChanged(bool on) { fullscreenChanges.push_back(on); }
    // The path is copied into a std::string, so the record does not depend on how long the
    // caller's buffer lives.
    static bool TakeDrop(char* path) { return drops.emplace_back(path), true; }
};

// Owns one backend for a test together with the context parts it works with: configuration,
// console variables and the file drop manager. Tests that need other backends create them locally
// and must dispose of their windows themselves.
class GfxWindowBackendSDL2Test : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        Received::Clear();
        context_ = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        // A failed ASSERT here keeps the test body from running, but TearDown still runs; that is
        // one case in which opened_ is false there.
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        ASSERT_TRUE(context_->InitFileDropMgr());
    }
    void TearDown() override {
        // The window goes before the base class tears down its part. Tests that never call Open,
        // such as the one on swap pacing, leave nothing to destroy.
        if (opened_) backend_.Destroy();
        AppDirectoryTest::TearDown();
    }

    void Open(const char* api = "OpenGL", uint32_t width = 1280, uint32_t height = 720, int32_t x = 200,
              int32_t y = 100) {
        // The window title is built from both strings: "Vellum" and "OpenGL" give "Vellum
        // (OpenGL)".
        backend_.Init("Vellum", api, false, width, height, x, y);
        // Set only after Init has returned, so an Init that throws does not lead to Destroy in
        // TearDown.
        opened_ = true;
        backend_.SetKeyboardCallbacks(Received::KeyDown, Received::KeyUp, nullptr);
        backend_.SetMouseCallbacks(Received::ButtonDown, Received::ButtonUp);
        backend_.SetFullscreenChangedCallback(Received::FullscreenChanged);
    }

    // Handles events until the condition holds (bounded by tavro_test::WaitUntil).
    template <typename Condition>
    bool PumpUntil(Condition condition) {
        return tavro_test::WaitUntil(
            [&] {
                // The condition is checked before events are handled, so one that already holds
                // leaves the queue untouched. The effect of a HandleEvents call is seen in the
                // next round.
                if (condition()) return true;
                backend_.HandleEvents();
                return false;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(5));
    }

    // SDL's own window number as text, not the X server's window id.
    std::string WindowId() { return std::to_string(SDL_GetWindowID(backend_.GetNativeWindow())); }

    Vorn::Context* context_ = nullptr;
    Fast::GfxWindowBackendSDL2 backend_;
    bool opened_ = false;
};

// Turns codes into text so that a mismatch between two long lists reads in hexadecimal: {0x1,
// 0x11C} becomes " 1 11C".
std::string HexList(const std::vector<int>& codes) {
    std::string text;
    char item[16];
    // snprintf returns the number of characters written, which append takes as its length. The
    // longest item, a space and eight digits, fits the 16 bytes with its terminator.
    for (const int code : codes) text.append(item, std::snprintf(item, sizeof(item), " %X", code));
    return text;
}

// The WM_NAME property of the X window named so, as xprop prints it.
std::string WindowNameProperty(const std::string& name) { return RunTool({"xprop", "-name", name, "WM_NAME"}); }

TEST_F(GfxWindowBackendSDL2Test, OpensTitledWithAnOpenGLContextOnTheVisibleDisplay) {
    // (5000, 5000) lies off the screen, so the backend has to choose a place itself: centred, x =
    // (1920 - 1280) / 2 = 320 and y = (1080 - 720) / 2 = 180, as checked below.
    Open("OpenGL", 1280, 720, 5000, 5000);
    SDL_Window* window = backend_.GetNativeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(backend_.UsesVulkan());
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL, 0u);

    // Asks the X server rather than SDL, which proves that the title really reached the window.
    // xprop finds the window by this same name, so a wrong title yields no property at all.
    const std::string property = WindowNameProperty("Vellum (OpenGL)");
    EXPECT_NE(property.find("WM_NAME(STRING) = \"Vellum (OpenGL)\""), std::string::npos) << property;

    // No window manager here: the usable area is the whole 1920 x 1080 screen.
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    backend_.GetDimensions(&width, &height, &x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 180);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);
    const Vorn::Rect monitor = backend_.GetPrimaryMonitorRect();
    EXPECT_EQ(monitor.width, 1920);
    EXPECT_EQ(monitor.height, 1080);
    // Starts at 0 so that a call that leaves the output untouched fails the check.
    uint32_t rate = 0;
    backend_.GetActiveWindowRefreshRate(&rate);
    EXPECT_GT(rate, 0u);
}

TEST_F(GfxWindowBackendSDL2Test, VulkanWindowsCarryTheVulkanFlagAndNoContext) {
    // x is SDL's marker for "centred", not a coordinate, while y is a plain position. The two axes
    // are checked separately below.
    Open("Vulkan", 640, 480, static_cast<int32_t>(SDL_WINDOWPOS_CENTERED), 40);
    SDL_Window* window = backend_.GetNativeWindow();
    EXPECT_TRUE(backend_.UsesVulkan());
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    const std::string property = WindowNameProperty("Vellum (Vulkan)");
    EXPECT_NE(property.find("= \"Vellum (Vulkan)\""), std::string::npos) << property;
    // The centred position went to SDL unchanged.
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, (1920 - 640) / 2);
    EXPECT_EQ(y, 40);

    // A second Init on an open backend throws, and the first window must survive the refusal.
    EXPECT_THROW(backend_.Init("Again", "Vulkan", false, 640, 480, 0, 0), std::runtime_error);
    EXPECT_EQ(backend_.GetNativeWindow(), window);
}

TEST_F(GfxWindowBackendSDL2Test, InjectedKeysArriveAsSetOneCodes) {
    Open();
    backend_.RequestFocus();
    // The X server sends key events to the focused window. Keys injected before the focus arrives
    // would be lost, and the count awaited below would never be reached.
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == backend_.GetNativeWindow(); }));

    // X key codes are the kernel's input codes + 8; for 0x01-0x53 and 0x56-0x58 the kernel codes are
    // the set-1 codes themselves.
    std::vector<int> expected;
    // 0x01 to 0x58 are 88 codes; leaving out 0x54 and 0x55 gives 86, and the seven extended keys
    // below bring the list to 93.
    for (int code = 0x01; code <= 0x58; ++code) {
        if (code == 0x54 || code == 0x55) continue;
        expected.push_back(code);
    }
    // Extended keys: the kernel numbers these apart from their set-1 codes (X key code, set-1 code).
    const std::pair<int, int> extended[] = {
        {104, 0x11C},  // keypad Enter
        {111, 0x148},  // Up
        {107, 0x137},  // Print Screen
        {105, 0x11D},  // right Ctrl
        {108, 0x138},  // right Alt
        {106, 0x135},  // keypad divide
        {119, 0x153},  // Delete
    };
    // One xdotool call sends all keys one after another, which fixes the order in which they
    // arrive.
    std::vector<std::string> args{"xdotool", "key", "--delay", "0"};
    for (const int code : expected) {
        // "9" alone would name the keysym 9: Escape goes by name.
        args.push_back(code == 0x01 ? "Escape" : std::to_string(code + 8));
    }
    // Each extended key is appended to the arguments and to the expected codes in the same step,
    // so both lists keep the same order.
    for (const auto& [keycode, code] : extended) {
        args.push_back(std::to_string(keycode));
        expected.push_back(code);
    }
    int status = -1;
    RunTool(args, &status);
    // Without this check a missing or failing xdotool would show up only as a timeout in the wait
    // below.
    ASSERT_EQ(status, 0);

    // Waiting for the releases is enough: each key's release follows its press, so by then the
    // presses have been recorded as well.
    ASSERT_TRUE(PumpUntil([&] { return Received::keyUps.size() >= expected.size(); }))
        << Received::keyUps.size() << " of " << expected.size() << " keys released";
    // Compares order as well as content, so a swapped, doubled or missing key fails too.
    EXPECT_EQ(HexList(Received::keyDowns), HexList(expected));
    EXPECT_EQ(HexList(Received::keyUps), HexList(expected));

    // The key names invert the table.
    EXPECT_STREQ(backend_.GetKeyName(0x1C), "Return");
    EXPECT_STREQ(backend_.GetKeyName(0x11C), "Keypad Enter");
    EXPECT_STREQ(backend_.GetKeyName(0x148), "Up");
    EXPECT_STREQ(backend_.GetKeyName(0x48), "Keypad 8");
    // 0x7F is the code that scancode 0 translates to; it stands for no real key and therefore has
    // an empty name. Unknown codes such as 0x3000 also give an empty string, not a null pointer.
    EXPECT_STREQ(backend_.GetKeyName(0x7F), "");
    EXPECT_STREQ(backend_.GetKeyName(0x3000), "");
    // Translating to a code and back must return the same scancode. Scancodes with code 0 are
    // skipped, because many of them share that value and it has no inverse.
    for (int scancode = 1; scancode < Fast::kSdlScancodeCount; ++scancode) {
        const int key = backend_.TranslateScancode(scancode);
        if (key == 0) continue;
        EXPECT_EQ(backend_.UntranslateScancode(key), scancode);
    }
    EXPECT_EQ(backend_.TranslateScancode(0), 0x7F);
    // SDL numbers its scancodes from 0 to 511. The last one has no code, and values outside the
    // range on either side must give 0 as well instead of indexing past the table.
    EXPECT_EQ(backend_.TranslateScancode(511), 0);
    EXPECT_EQ(backend_.TranslateScancode(512), 0);
    EXPECT_EQ(backend_.TranslateScancode(-1), 0);
}

SDL_Event MakeEvent(Uint32 type) {
    SDL_Event event;
    // SDL_Event is a union, so the whole of it is zeroed before the type is set. Fields a test
    // leaves alone, such as repeat or windowID, then have the known value 0.
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    return event;
}

TEST_F(GfxWindowBackendSDL2Test, HandleEventsDrainsAllButControllerHotPlug) {
    Open();
    // Opening the window queues events of its own. They are handled and their records cleared
    // first, so the lists below hold only what the pushed events caused.
    backend_.HandleEvents();
    Received::Clear();

    SDL_Event added = MakeEvent(SDL_CONTROLLERDEVICEADDED);
    SDL_Event removed = MakeEvent(SDL_CONTROLLERDEVICEREMOVED);
    SDL_Event keyDown = MakeEvent(SDL_KEYDOWN);
    keyDown.key.keysym.scancode = SDL_SCANCODE_A;
    // Auto-repeat is the same event with the repeat flag set. It is pushed twice after the first
    // press, and repeats are forwarded, hence three key-downs against one key-up.
    SDL_Event repeat = keyDown;
    repeat.key.repeat = 1;
    SDL_Event keyUp = MakeEvent(SDL_KEYUP);
    keyUp.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_Event button8Down = MakeEvent(SDL_MOUSEBUTTONDOWN);
    button8Down.button.button = 8;
    SDL_Event button8Up = MakeEvent(SDL_MOUSEBUTTONUP);
    button8Up.button.button = 8;
    SDL_Event leftDown = MakeEvent(SDL_MOUSEBUTTONDOWN);
    leftDown.button.button = SDL_BUTTON_LEFT;
    SDL_Event x2Down = MakeEvent(SDL_MOUSEBUTTONDOWN);
    x2Down.button.button = SDL_BUTTON_X2;
    // Two wheel events arrive in one drain. The later one replaces the earlier instead of adding
    // to it: x is 3, then -1, and reads -1, not 2.
    SDL_Event wheel1 = MakeEvent(SDL_MOUSEWHEEL);
    wheel1.wheel.x = 3;
    wheel1.wheel.y = -2;
    SDL_Event wheel2 = MakeEvent(SDL_MOUSEWHEEL);
    wheel2.wheel.x = -1;
    wheel2.wheel.y = 4;
    SDL_Event remapped = MakeEvent(SDL_CONTROLLERDEVICEREMAPPED);
    SDL_Event user = MakeEvent(SDL_USEREVENT);
    // The order matters: a hot-plug event stands first and another between the two wheel events,
    // so a drain that stopped at either would miss what follows.
    for (SDL_Event* event : {&added, &keyDown, &repeat, &repeat, &keyUp, &button8Down, &button8Up, &leftDown, &x2Down,
                             &wheel1, &removed, &wheel2, &remapped, &user}) {
        // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a
        // negative value on error.
        ASSERT_EQ(SDL_PushEvent(event), 1);
    }
    backend_.HandleEvents();

    EXPECT_EQ(Received::keyDowns, (std::vector<int>{0x1E, 0x1E, 0x1E}));
    EXPECT_EQ(Received::keyUps, (std::vector<int>{0x1E}));
    // The backend counts buttons from 0 and SDL from 1: left is 1 and becomes 0, X2 is 5 and
    // becomes 4. The press of button 8 is not reported, but its release is, as 7.
    EXPECT_EQ(Received::buttonDowns, (std::vector<int>{0, 4}));
    EXPECT_EQ(Received::buttonUps, (std::vector<int>{7}));
    float wheelX = 0, wheelY = 0;
    backend_.GetMouseWheel(&wheelX, &wheelY);
    EXPECT_EQ(wheelX, -1.0f);
    EXPECT_EQ(wheelY, 4.0f);
    // Reading the wheel also resets it, so the same movement is not counted twice.
    backend_.GetMouseWheel(&wheelX, &wheelY);
    EXPECT_EQ(wheelX, 0.0f);
    EXPECT_EQ(wheelY, 0.0f);

    // Only the two hot-plug events are left, in order.
    SDL_Event left[4];
    // SDL_GETEVENT takes the events out of the queue. The array has room for four, so that an
    // unexpected leftover shows in the count.
    const int count = SDL_PeepEvents(left, 4, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(left[0].type, static_cast<Uint32>(SDL_CONTROLLERDEVICEADDED));
    EXPECT_EQ(left[1].type, static_cast<Uint32>(SDL_CONTROLLERDEVICEREMOVED));
    EXPECT_TRUE(backend_.IsRunning());
}

TEST_F(GfxWindowBackendSDL2Test, QuitAndClosingThisWindowEndTheRun) {
    Open();
    SDL_Event otherClose = MakeEvent(SDL_WINDOWEVENT);
    otherClose.window.event = SDL_WINDOWEVENT_CLOSE;
    // An id that differs from this window's: closing some other window must not end the run.
    otherClose.window.windowID = SDL_GetWindowID(backend_.GetNativeWindow()) + 100;
    SDL_PushEvent(&otherClose);
    backend_.HandleEvents();
    EXPECT_TRUE(backend_.IsRunning());

    // The same event with only the window id changed, so the id alone decides the outcome.
    SDL_Event close = otherClose;
    close.window.windowID = SDL_GetWindowID(backend_.GetNativeWindow());
    SDL_PushEvent(&close);
    backend_.HandleEvents();
    EXPECT_FALSE(backend_.IsRunning());

    // A fresh backend is needed because backend_ has already stopped running; the flag belongs to
    // each object.
    Fast::GfxWindowBackendSDL2 second;
    second.Init("Second", "Vulkan", false, 320, 240, 0, 0);
    SDL_Event quit = MakeEvent(SDL_QUIT);
    SDL_PushEvent(&quit);
    second.HandleEvents();
    EXPECT_FALSE(second.IsRunning());
    // A quit is final: nothing turns the flag back on.
    second.HandleEvents();
    EXPECT_FALSE(second.IsRunning());
    // Only the second window is removed here. backend_ is still open and is destroyed in TearDown.
    SDL_DestroyWindow(second.GetNativeWindow());

    Fast::GfxWindowBackendSDL2 closed;
    // Close works on a backend that was never initialised: it clears the running flag.
    closed.Close();
    EXPECT_FALSE(closed.IsRunning());
}

TEST_F(GfxWindowBackendSDL2Test, ResizeEventsUpdateTheStoredSize) {
    Open("OpenGL", 640, 480);
    // The size is changed through SDL, behind the backend's back. The new size travels through the
    // X server, so the test pumps events until the backend reports it.
    SDL_SetWindowSize(backend_.GetNativeWindow(), 800, 600);
    ASSERT_TRUE(PumpUntil([&] {
        uint32_t w = 0, h = 0;
        int32_t x = 0, y = 0;
        backend_.GetDimensions(&w, &h, &x, &y);
        return w == 800 && h == 600;
    }));
}

TEST_F(GfxWindowBackendSDL2Test, DroppedFilesReachTheManager) {
    Open();
    context_->GetFileDropMgr()->RegisterDropHandler(Received::TakeDrop);
    SDL_Event drop = MakeEvent(SDL_DROPFILE);
    // SDL's contract is that whoever handles a drop event frees the name with SDL_free, so the
    // string must come from SDL's allocator; a literal would break that.
    drop.drop.file = SDL_strdup("/tmp/some pack.zip");
    drop.drop.windowID = SDL_GetWindowID(backend_.GetNativeWindow());
    // Dropped text uses the same event structure as a dropped file but must not reach the file
    // drop manager.
    SDL_Event text = MakeEvent(SDL_DROPTEXT);
    text.drop.file = SDL_strdup("not a file");
    SDL_PushEvent(&drop);
    SDL_PushEvent(&text);
    backend_.HandleEvents();
    EXPECT_EQ(Received::drops, (std::vector<std::string>{"/tmp/some pack.zip"}));
    EXPECT_STREQ(context_->GetFileDropMgr()->GetDroppedFile(), "/tmp/some pack.zip");
}

TEST_F(GfxWindowBackendSDL2Test, FullscreenSwitchesOnceAndRestoresTheConfiguredGeometry) {
    // The configured geometry differs on purpose from the one the window opens with (1280 x 720 at
    // (200, 100)). Leaving fullscreen must then yield 900 x 500 at (30, 60), which can only come
    // from the configuration.
    context_->GetConfig()->SetInt("Window.Width", 900);
    context_->GetConfig()->SetInt("Window.Height", 500);
    context_->GetConfig()->SetInt("Window.PositionX", 30);
    context_->GetConfig()->SetInt("Window.PositionY", 60);
    Open("OpenGL", 1280, 720);
    SDL_Window* window = backend_.GetNativeWindow();

    backend_.SetFullscreen(true);
    EXPECT_TRUE(backend_.IsFullscreen());
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_FALSE(backend_.IsWindowedFullscreen());
    EXPECT_EQ(Received::fullscreenChanges, (std::vector<bool>{true}));

    // Asking for the state that already holds must not call the callback again, so the list keeps
    // its single entry.
    backend_.SetFullscreen(true);
    EXPECT_EQ(Received::fullscreenChanges, (std::vector<bool>{true}));

    backend_.SetFullscreen(false);
    EXPECT_FALSE(backend_.IsFullscreen());
    EXPECT_EQ(Received::fullscreenChanges, (std::vector<bool>{true, false}));
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 500);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 60);

    // The start-up switch tells nobody.
    Received::Clear();
    // The second argument decides whether the callback is told: with false the window switches but
    // the list stays empty.
    backend_.SetFullscreenImpl(true, false);
    EXPECT_TRUE(backend_.IsFullscreen());
    EXPECT_TRUE(Received::fullscreenChanges.empty());
}

TEST_F(GfxWindowBackendSDL2Test, WindowedFullscreenWinsOverAChosenExclusiveMode) {
    Open();
    // A mode with a zero width or height is refused, and the caller learns it from the return
    // value.
    EXPECT_FALSE(backend_.SetExclusiveFullscreenDisplayMode(0, 720));
    EXPECT_FALSE(backend_.SetExclusiveFullscreenDisplayMode(1280, 0));

    backend_.SetWindowedFullscreen(true);
    // The choice is kept in a console variable. The default passed here is 0, so reading 1 proves
    // that it was stored.
    EXPECT_EQ(context_->GetConsoleVariables()->GetInteger(".SdlWindowedFullscreen", 0), 1);
    ASSERT_TRUE(backend_.SetExclusiveFullscreenDisplayMode(1280, 720));
    backend_.SetFullscreen(true);
    EXPECT_TRUE(backend_.IsWindowedFullscreen());
    SDL_DisplayMode mode, desktop;
    ASSERT_EQ(SDL_GetWindowDisplayMode(backend_.GetNativeWindow(), &mode), 0);
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // The window must use the desktop's mode, not the 1280 x 720 chosen just before, because
    // windowed fullscreen takes precedence.
    EXPECT_EQ(mode.w, desktop.w);
    EXPECT_EQ(mode.h, desktop.h);
    backend_.SetFullscreen(false);

    // With the windowed setting off, the same chosen mode leads to exclusive fullscreen.
    // Fullscreen was left first, so the setting is changed while the window is in its normal
    // state.
    backend_.SetWindowedFullscreen(false);
    ASSERT_TRUE(backend_.SetExclusiveFullscreenDisplayMode(1280, 720));
    backend_.SetFullscreen(true);
    EXPECT_TRUE(backend_.IsFullscreen());
    EXPECT_FALSE(backend_.IsWindowedFullscreen());
}

TEST_F(GfxWindowBackendSDL2Test, CaptureConfinesTheMouseToTheWindowCentre) {
    Open("OpenGL", 641, 480);
    backend_.SetMouseCapture(true);
    EXPECT_TRUE(backend_.IsMouseCaptured());
    const SDL_Rect* confinement = SDL_GetWindowMouseRect(backend_.GetNativeWindow());
    ASSERT_NE(confinement, nullptr);
    // The odd width shows the rounding: 641 / 2 = 320, less 1 is 319; 480 / 2 = 240, less 1 is
    // 239. The mouse is held in a box of 2 x 2 pixels around the centre.
    EXPECT_EQ(confinement->x, 319);
    EXPECT_EQ(confinement->y, 239);
    EXPECT_EQ(confinement->w, 2);
    EXPECT_EQ(confinement->h, 2);
    backend_.SetMouseCapture(false);
    EXPECT_FALSE(backend_.IsMouseCaptured());
    // SDL returns null when a window has no confinement, so releasing the mouse must remove the
    // rectangle, not widen it.
    EXPECT_EQ(SDL_GetWindowMouseRect(backend_.GetNativeWindow()), nullptr);
}

TEST_F(GfxWindowBackendSDL2Test, LeftButtonStateFollowsTheMouse) {
    // SDL drops a click that comes within 10 ms of a focus change; the focus events of this server
    // can arrive late enough to meet the injected click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    Open();
    backend_.RequestFocus();
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == backend_.GetNativeWindow(); }));
    // The window opened at (200, 100) on the screen.
    // The pointer enters first, so the press never races the window's mouse focus.
    RunTool({"xdotool", "mousemove", "250", "150"});
    // The screen point (250, 150) is (50, 50) inside the window.
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetMouseFocus() == backend_.GetNativeWindow(); }));
    // X numbers the left button 1, and the backend reports it as 0.
    RunTool({"xdotool", "mousedown", "1"});
    EXPECT_TRUE(PumpUntil([&] { return backend_.GetMouseState(0); }));
    EXPECT_FALSE(backend_.GetMouseState(2));
    RunTool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(PumpUntil([&] { return !backend_.GetMouseState(0); }));
    EXPECT_EQ(Received::buttonDowns, (std::vector<int>{0}));
    EXPECT_EQ(Received::buttonUps, (std::vector<int>{0}));
    // An index that belongs to no button reads as not pressed.
    EXPECT_FALSE(backend_.GetMouseState(99));
}

// The pacing clock of the swap tests: reads advance it by 10 us, sleeps by the time asked for.
struct SwapClock {
    // One unit is 100 ns, so the 100 units added per read are 10 us. The values are static and run
    // on across the backends of the test, which is why later checks compare with a saved value.
    static inline uint64_t now = 1'000'000'000;
    static inline int reads = 0;
    static inline int sleeps = 0;
    static uint64_t Now() { return ++reads, now += 100; }
    static void SleepFor(uint64_t duration) { ++sleeps, now += duration; }
};

TEST_F(GfxWindowBackendSDL2Test, SwapPacesOnlyWithATargetRate) {
    // The backend gets its clock and its sleep from outside, so pacing can be checked exactly and
    // without real waiting.
    Fast::GfxWindowBackendSDL2 backend({SwapClock::Now, SwapClock::SleepFor});
    backend.Init("Paced", "OpenGL", false, 320, 240, 0, 0);
    backend.SetTargetFps(0);
    backend.SwapBuffersBegin();
    backend.SwapBuffersBegin();
    // With a target of 0 the clock is not even read.
    EXPECT_EQ(SwapClock::reads, 0);

    backend.SetTargetFps(60);
    backend.SwapBuffersBegin();  // the first frame goes at once and sets the grid
    EXPECT_EQ(SwapClock::sleeps, 0);
    const uint64_t gridStart = SwapClock::now;
    backend.SwapBuffersBegin();
    EXPECT_EQ(SwapClock::sleeps, 1);
    // One frame at 60 per second lasts 10,000,000 / 60 = 166,666 units. The upper bound leaves 200
    // units, the cost of two clock reads.
    EXPECT_GE(SwapClock::now, gridStart + 166'666);
    EXPECT_LT(SwapClock::now, gridStart + 166'666 + 200);
    backend.Destroy();

    // Vulkan presents by itself: no pacing, whatever the target.
    Fast::GfxWindowBackendSDL2 vulkan({SwapClock::Now, SwapClock::SleepFor});
    vulkan.Init("Paced", "Vulkan", false, 320, 240, 0, 0);
    // The OpenGL part has already read the clock, so the count is saved and must simply not move.
    const int reads = SwapClock::reads;
    vulkan.SwapBuffersBegin();
    vulkan.SwapBuffersBegin();
    EXPECT_EQ(SwapClock::reads, reads);
    vulkan.Destroy();
}

}  // namespace
