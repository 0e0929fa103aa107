/*
 * Turns calls on a window into lines of text that a test can compare, and answers queries from
 * public fields the test may change at any time. An override first passes its name and arguments
 * to Record, which formats them and appends an entry under a mutex, and then gives its answer. A
 * few setters write back into the answer fields, so later queries see the change; the others leave
 * only their entry.
 */
#pragma once

// A window backend that records every call with its arguments and answers as a test sets it up.
// Header-only, like the recording rendering API it is used with.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "fast/gfx_window_backend.h"
#include "tavro_test/recording_gfx_rendering_api.h"

namespace tavro_test {

struct RecordedWindowCall {
    std::string text;                  // name(arguments)
    // With 3 calls already in the API's list this holds 3, so the window call falls after the
    // API's third call and before its fourth. It stays 0 when no API is linked.
    std::size_t api_calls_before = 0;  // calls the linked rendering API had recorded before this one
};

class RecordingGfxWindowBackend : public Fast::GfxWindowBackend {
public:
    // Answers.
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::int32_t posX = 0;
    std::int32_t posY = 0;
    bool frameReady = true;
    bool running = true;
    bool fullscreen = false;
    std::int32_t targetFps = 60;
    // Stands still unless the test moves it, since GetTime returns it unchanged.
    double time = 0.0;

    // With a linked API, every call notes where it falls among the API's calls.
    explicit RecordingGfxWindowBackend(const RecordingGfxRenderingAPI* api = nullptr) : mApi(api) {}

    const std::vector<RecordedWindowCall>& Calls() const { return mCalls; }
    // Copies the texts while holding the lock, so the result stays as it is when another thread
    // records more calls.
    std::vector<std::string> CallTexts() const {
        const std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::string> texts;
        for (const RecordedWindowCall& call : mCalls) texts.push_back(call.text);
        return texts;
    }
    void ClearCalls() { mCalls.clear(); }

    // The size, position and full-screen flag are only recorded: GetDimensions and IsFullscreen go
    // on answering from the fields.
    void Init(const char* gameName, const char* apiName, bool startFullScreen, std::uint32_t w, std::uint32_t h,
              std::int32_t x, std::int32_t y) override {
        Record("Init", Text(gameName), Text(apiName), startFullScreen, w, h, x, y);
    }
    void Close() override {
        Record("Close");
        // Ends a loop that polls IsRunning. Destroy, by contrast, leaves this flag alone.
        running = false;
    }
    // The callback pointers are dropped and do not appear in the text, which reads
    // "SetKeyboardCallbacks()", so this backend never calls them.
    void SetKeyboardCallbacks(bool (*)(int), bool (*)(int), void (*)()) override { Record("SetKeyboardCallbacks"); }
    void SetMouseCallbacks(bool (*)(int), bool (*)(int)) override { Record("SetMouseCallbacks"); }
    void SetFullscreenChangedCallback(void (*)(bool)) override { Record("SetFullscreenChangedCallback"); }
    void SetFullscreen(bool value) override {
        Record("SetFullscreen", value);
        fullscreen = value;
    }
    void GetActiveWindowRefreshRate(std::uint32_t* rate) override {
        Record("GetActiveWindowRefreshRate");
        // A fixed answer, independent of targetFps. As in the other getters with out-parameters, a
        // null pointer is skipped and the call is still recorded.
        if (rate != nullptr) *rate = 60;
    }
    void SetCursorVisibility(bool visible) override { Record("SetCursorVisibility", visible); }
    void SetMousePos(std::int32_t x, std::int32_t y) override { Record("SetMousePos", x, y); }
    void GetMousePos(std::int32_t* x, std::int32_t* y) override {
        Record("GetMousePos");
        if (x != nullptr) *x = 0;
        if (y != nullptr) *y = 0;
    }
    void GetMouseDelta(std::int32_t* dx, std::int32_t* dy) override {
        Record("GetMouseDelta");
        if (dx != nullptr) *dx = 0;
        if (dy != nullptr) *dy = 0;
    }
    void GetMouseWheel(float* x, float* y) override {
        Record("GetMouseWheel");
        if (x != nullptr) *x = 0.0f;
        if (y != nullptr) *y = 0.0f;
    }
    bool GetMouseState(std::uint32_t button) override {
        Record("GetMouseState", button);
        return false;
    }
    void SetMouseCapture(bool capture) override { Record("SetMouseCapture", capture); }
    bool IsMouseCaptured() override {
        Record("IsMouseCaptured");
        return false;
    }
    void GetDimensions(std::uint32_t* w, std::uint32_t* h, std::int32_t* x, std::int32_t* y) override {
        Record("GetDimensions");
        if (w != nullptr) *w = width;
        if (h != nullptr) *h = height;
        if (x != nullptr) *x = posX;
        if (y != nullptr) *y = posY;
    }
    // Does not touch width, height, posX or posY; a test that wants GetDimensions to follow a
    // resize sets those fields itself.
    void SetDimensions(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) override {
        Record("SetDimensions", w, h, x, y);
    }
    Vorn::Rect GetPrimaryMonitorRect() override {
        Record("GetPrimaryMonitorRect");
        return {};
    }
    void HandleEvents() override { Record("HandleEvents"); }
    void RequestFocus() override { Record("RequestFocus"); }
    bool IsFrameReady() override {
        Record("IsFrameReady");
        return frameReady;
    }
    void SwapBuffersBegin() override { Record("SwapBuffersBegin"); }
    void SwapBuffersEnd() override { Record("SwapBuffersEnd"); }
    double GetTime() override {
        Record("GetTime");
        return time;
    }
    std::int32_t GetTargetFps() override {
        Record("GetTargetFps");
        return targetFps;
    }
    void SetTargetFps(std::int32_t fps) override {
        Record("SetTargetFps", fps);
        // Kept so that GetTargetFps returns the last value set, without any clamping.
        targetFps = fps;
    }
    void SetMaxFrameLatency(std::int32_t latency) override { Record("SetMaxFrameLatency", latency); }
    const char* GetKeyName(std::int32_t key) override {
        Record("GetKeyName", key);
        return "";
    }
    bool CanDisableVsync() override {
        Record("CanDisableVsync");
        return true;
    }
    bool IsRunning() override {
        Record("IsRunning");
        return running;
    }
    void Destroy() override { Record("Destroy"); }
    bool IsFullscreen() override {
        Record("IsFullscreen");
        return fullscreen;
    }

private:
    // Needed because building a std::string from a null pointer is undefined; a null name is
    // recorded as the word null.
    static std::string Text(const char* text) { return text == nullptr ? "null" : text; }

    // Joins the arguments with a fold over the comma operator, which runs left to right, so they
    // keep the order of the call. SetMousePos(4, 7) gives "SetMousePos(4, 7)"; strings get no
    // quotes.
    template <typename... Arguments>
    void Record(const char* call, const Arguments&... arguments) {
        std::ostringstream text;
        text << call << "(";
        // Empty before the first argument and ", " after it. With no arguments the fold expands to
        // nothing and the variable goes unused, hence the attribute.
        [[maybe_unused]] const char* separator = "";
        ((text << separator << Describe(arguments), separator = ", "), ...);
        text << ")";
        // The presentation worker of a session calls the window too.
        const std::lock_guard<std::mutex> lock(mMutex);
        // The API's count is read under the same lock as the append, so no other window call can
        // slip in between the two.
        mCalls.push_back({text.str(), mApi != nullptr ? mApi->Calls().size() : 0});
    }
    template <typename Value>
    static std::string Describe(const Value& value) {
        std::ostringstream text;
        // A plain stream would print a bool as 1 or 0, which could not be told from a number in
        // the recorded text.
        if constexpr (std::is_same_v<Value, bool>) {
            text << (value ? "true" : "false");
        } else {
            text << value;
        }
        return text.str();
    }

    // Not owned: a linked API has to outlive the calls made on this backend, because Record reads
    // it each time.
    const RecordingGfxRenderingAPI* mApi;
    // Mutable so that the const CallTexts can lock it.
    mutable std::mutex mMutex;
    std::vector<RecordedWindowCall> mCalls;
};

}  // namespace tavro_test
