#pragma once

// The diagnostics switches set-up reads from the environment once. Each takes the variable's value,
// null when it is not set.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroA32Window {

// "CORVANE_PARALLEL_PRESENTATION": exactly "1" or "0" decides; anything else leaves the launch option
// in charge.
bool ResolveWorkerPresentation(const char* parallelPresentation, bool launchParallelPresentation);

// "CORVANE_PACING_TRACE": on exactly for "1".
bool PacingTraceEnabled(const char* pacingTrace);

// "CORVANE_WATCH_GUEST_RANGE" as "<start hex>:<size hex>".
struct GuestRangeWatchRequest {
    int parsed = 0;  // fields read
    unsigned long long start = 0;
    unsigned long long size = 0;
    // The half-open guest range to watch; none when a field is missing, the size is 0 or the 32-bit
    // end would wrap below the start.
    std::optional<TavroNativeGame::NativeA32Memory::WatchRange> range;
    bool wraps = false;
};

GuestRangeWatchRequest ParseGuestRangeWatch(const char* raw);

// Reports the request on `err`, installs its range on the memory when there is one and reports the
// memory's watch. True when a range was installed.
bool InstallGuestRangeWatch(const char* raw, TavroNativeGame::NativeA32Memory& memory,
                            std::vector<TavroNativeGame::NativeA32Memory::WatchRange>& watchList, std::FILE* err);

}  // namespace TavroA32Window
