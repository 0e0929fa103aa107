#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Fast::Tavro {

// Short notices for the player in the corner of the screen: an error stays 8 seconds, any other 3,
// counted from when it is first shown. Up to four show together, oldest first; one posted while four
// show waits for the first of them to go, so none is lost unseen. Posting a text that is already shown
// or waiting shows it anew in its place at the end. The overloads with a time take "now" from the
// caller (tests).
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
// Whether a notice is shown or waiting.
bool HostNoticeActive();
bool HostNoticeActive(HostNoticeClock::time_point now);
// Forgets every notice, shown or waiting (tests).
void ClearHostNotices();
// Draws the shown notices in their own window, in front of every other; main thread.
void DrawHostNotice();
void DrawHostNotice(HostNoticeClock::time_point now);
// The notice window keeps its top at or below this screen row (the bottom of the settings window's
// header while that window is shown); 0 lets it stand in the corner. Main thread.
void KeepHostNoticeBelow(float top);

}  // namespace Fast::Tavro
