#pragma once

#include <chrono>
#include <string>

namespace Fast::Tavro {

// One short notice for the player in the corner of the screen, replaced by the next: an error stays
// 8 seconds, any other 3. The overloads with a time take "now" from the caller (tests).
using HostNoticeClock = std::chrono::steady_clock;

void PostHostNotice(std::string text, bool isError);
void PostHostNotice(std::string text, bool isError, HostNoticeClock::time_point now);
bool HostNoticeActive();
bool HostNoticeActive(HostNoticeClock::time_point now);
// Draws the notice in its own window while it is active; main thread.
void DrawHostNotice();
void DrawHostNotice(HostNoticeClock::time_point now);

}  // namespace Fast::Tavro
