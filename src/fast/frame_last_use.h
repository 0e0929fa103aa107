#pragma once

// Eviction by last use in frames, shared by the renderer's caches so that a long session does not grow
// them without bound. A cache stamps each entry with the frame that last used it and, at a point where
// the frame fences guarantee the GPU is done with older frames, drops the entries left unused for more
// than a window of frames. With two frames in flight a window of at least 2 never drops an entry a frame
// still in flight uses; the caches' own windows are far longer.

#include <cstdint>
#include <iterator>

namespace Fast {

// Windows below this are raised to it: a shorter one could drop what the other frame slot still reads.
inline constexpr std::uint64_t kMinimumFrameLastUseWindow = 2;

// True when an entry last used at `lastUseFrame` has gone unused for more than `window` frames by
// `frame`. A last use in the future (a counter that wrapped or was reset) counts as recent.
constexpr bool UnusedForMoreThan(std::uint64_t lastUseFrame, std::uint64_t frame, std::uint64_t window) {
    if (window < kMinimumFrameLastUseWindow) window = kMinimumFrameLastUseWindow;
    return lastUseFrame < frame && frame - lastUseFrame > window;
}

// Erases from an associative container every entry `lastUse(entry)` says was unused for more than
// `window` frames at `frame`, after handing it to `retire(entry)` (which moves its GPU objects to the
// retirement lists). Returns the number of entries erased.
template <class Map, class LastUse, class Retire>
std::uint64_t EvictUnusedForMoreThan(Map& map, std::uint64_t frame, std::uint64_t window, LastUse lastUse,
                                     Retire retire) {
    std::uint64_t evicted = 0;
    for (auto entry = map.begin(); entry != map.end();) {
        if (!UnusedForMoreThan(lastUse(*entry), frame, window)) {
            ++entry;
            continue;
        }
        retire(*entry);
        entry = map.erase(entry);
        ++evicted;
    }
    return evicted;
}

}  // namespace Fast
