/*
 * Turns raw environment values into set-up decisions and, for a guest range watch, into a range on
 * the guest memory. Parsing has no side effects; InstallGuestRangeWatch prints what was parsed,
 * then either refuses or appends the range to the caller's list and hands that whole list to the
 * memory.
 */
#include "tavro_native/session/native_session_environment.h"

#include <cstring>

namespace TavroA32Window {

bool ResolveWorkerPresentation(const char* parallelPresentation, bool launchParallelPresentation) {
    if (parallelPresentation != nullptr) {
        if (std::strcmp(parallelPresentation, "1") == 0) return true;
        if (std::strcmp(parallelPresentation, "0") == 0) return false;
    }
    return launchParallelPresentation;
}

bool PacingTraceEnabled(const char* pacingTrace) {
    return pacingTrace != nullptr && std::strcmp(pacingTrace, "1") == 0;
}

GuestRangeWatchRequest ParseGuestRangeWatch(const char* raw) {
    GuestRangeWatchRequest request;
    if (raw == nullptr) return request;
    const int parsed = std::sscanf(raw, "%llx:%llx", &request.start, &request.size);
    // sscanf returns a negative value when the text ends before the first conversion; that is
    // reported as 0 fields.
    request.parsed = parsed < 0 ? 0 : parsed;
    if (request.parsed != 2 || request.size == 0) return request;
    const auto begin = static_cast<std::uint32_t>(request.start);
    // The end is cut to 32 bits: 100000:20 gives 0x100000 up to 0x100020, while FFFFF000:1000 ends
    // at 0 and is refused.
    const auto end = static_cast<std::uint32_t>(request.start + request.size);
    if (end <= begin) {
        // Installed as it stands, the range would be inverted and watch nothing.
        request.wraps = true;
        return request;
    }
    request.range = TavroNativeGame::NativeA32Memory::WatchRange{begin, end};
    return request;
}

bool InstallGuestRangeWatch(const char* raw, TavroNativeGame::NativeA32Memory& memory,
                            std::vector<TavroNativeGame::NativeA32Memory::WatchRange>& watchList, std::FILE* err) {
    if (raw == nullptr) return false;
    const GuestRangeWatchRequest request = ParseGuestRangeWatch(raw);
    // Printed before any decision, so a refused or incomplete value still shows how far it was
    // parsed.
    std::fprintf(err, "CORVANE_WATCH_GUEST_RANGE raw='%s' parsed=%d start=0x%llX size=0x%llX\n", raw, request.parsed,
                 request.start, request.size);
    if (request.wraps) {
        std::fprintf(err, "CORVANE_WATCH_GUEST_RANGE refused: the range wraps past the end of the 32-bit address space\n");
        return false;
    }
    if (!request.range) return false;
    watchList.push_back(*request.range);
    // Ranges already in the list are passed again together with the new one.
    memory.SetRangeWatch(watchList);
    std::fprintf(err, "CORVANE_WATCH_GUEST_RANGE active=%d ranges=%zu\n", memory.range_watch_active ? 1 : 0,
                 memory.RangeWatchRangeCount());
    return true;
}

}  // namespace TavroA32Window
