#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Fast::Tavro {

// One short notice for the player in the corner of the screen, replaced by the next: an error stays
// 8 seconds, any other 3. The overloads with a time take "now" from the caller (tests).
using HostNoticeClock = std::chrono::steady_clock;

// Where the overloads without a time read "now": the steady clock, or the installed source. A run
// under a fixed host step installs its host frame clock, so that a notice lasts as many host frames
// in every run of it.
using HostNoticeTimeSource = std::function<HostNoticeClock::time_point()>;

// Installs `source` (empty: the steady clock) while it lives, and gives the one before it back.
class ScopedHostNoticeTimeSource {
public:
    explicit ScopedHostNoticeTimeSource(HostNoticeTimeSource source);
    ScopedHostNoticeTimeSource(const ScopedHostNoticeTimeSource&) = delete;
    ScopedHostNoticeTimeSource& operator=(const ScopedHostNoticeTimeSource&) = delete;
    ~ScopedHostNoticeTimeSource();

private:
    HostNoticeTimeSource previous_;
};

void PostHostNotice(std::string text, bool isError);
void PostHostNotice(std::string text, bool isError, HostNoticeClock::time_point now);
bool HostNoticeActive();
bool HostNoticeActive(HostNoticeClock::time_point now);
// Draws the notice in its own window while it is active; main thread.
void DrawHostNotice();
void DrawHostNotice(HostNoticeClock::time_point now);

}  // namespace Fast::Tavro
