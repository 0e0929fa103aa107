#pragma once

// One run of the title: a session made on the caller's stack from the launch record, run and torn
// down on return and on every exception.

struct TavroNativeGameLaunch;

// Returns at the end of a completed run; throws std::runtime_error for every fatal error.
void RunTavroNativeA32Window(const TavroNativeGameLaunch& launch);
