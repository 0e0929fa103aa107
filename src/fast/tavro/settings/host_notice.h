#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Fast::Tavro {

// Short notices for the player: an error stays 8 seconds, any other 3, counted from when it was
// posted, so none is shown long after what it says. Notices of one kind (the same text before its
// first ": ") fold into one that shows the latest text and how many came. At most four kinds are kept,
// all shown together, oldest first; a fifth takes the place of the oldest one that is no error (of the
// oldest error when all are). The overloads with a time take "now" from the caller (tests).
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

// At most this many notices are kept, and all of them show.
inline constexpr std::size_t kHostNoticesKept = 4;

void PostHostNotice(std::string text, bool isError);
void PostHostNotice(std::string text, bool isError, HostNoticeClock::time_point now);
// Whether a notice is shown.
bool HostNoticeActive();
bool HostNoticeActive(HostNoticeClock::time_point now);
// Forgets every notice (tests).
void ClearHostNotices();

// One shown notice as it reads: a folded one ends its first line with the count.
struct HostNoticeLine {
    std::string text;
    bool isError = false;
};
// The notices shown now, oldest first.
std::vector<HostNoticeLine> ShownHostNotices();
std::vector<HostNoticeLine> ShownHostNotices(HostNoticeClock::time_point now);

// The notices' window at most `maxWidth` wide (its text wraps inside) and `maxHeight` high (what is
// taller is cut at its bottom edge): its size in the current font, 0 by 0 for none. Main thread,
// inside a frame.
struct HostNoticeSize {
    float width = 0.0f;
    float height = 0.0f;
};
inline constexpr float kHostNoticesUnbounded = 1e30f;
HostNoticeSize MeasureHostNotices(const std::vector<HostNoticeLine>& notices, float maxWidth,
                                  float maxHeight = kHostNoticesUnbounded);
// The notices a band `maxWidth` wide and `maxHeight` high shows: all of them while they fit, else the
// newest that fit (at least the newest one) after a first line that counts the older ones folded away
// ("+2 earlier notices"). Main thread, inside a frame.
std::vector<HostNoticeLine> FoldHostNotices(const std::vector<HostNoticeLine>& notices, float maxWidth,
                                            float maxHeight);
// Draws `notices` in their own window with its top-left corner at (x, y), as large as
// `MeasureHostNotices` says, in front of every other window in every frame (a click on another window
// does not raise that one over it). Main thread.
void DrawHostNotices(const std::vector<HostNoticeLine>& notices, float x, float y, float maxWidth,
                     float maxHeight = kHostNoticesUnbounded);
// Where `DrawHostNotices` last drew notices and what they read, and in which ImGui frame (main thread);
// none while it has drawn none since `ClearHostNotices`, or its last call had none to draw.
struct DrawnHostNotices {
    int frame = -1;
    float x = 0.0f, y = 0.0f;
    HostNoticeSize size;
    std::vector<HostNoticeLine> notices;
};
const DrawnHostNotices& LastDrawnHostNotices();
// Draws the shown notices in the work area's top-left corner; main thread.
void DrawHostNotice();
void DrawHostNotice(HostNoticeClock::time_point now);

}  // namespace Fast::Tavro
