#pragma once

// The session's audio counters: every guest DSP frame mixed and every sample of them, whether or not
// the host played it.

#include <cstdint>

namespace TavroA32Window {

struct NativePcmStatistics {
    std::uint64_t framesMixed = 0;       // guest DSP frames
    std::uint64_t framesSuppressed = 0;  // of those, mixed while host output was disabled
    std::uint64_t pcmStereoFrames = 0;
    std::uint64_t pcmNonzeroSamples = 0;             // channel samples, left and right apart
    std::uint64_t pcmHash = 0xcbf29ce484222325ull;  // FNV-1a 64 over the little-endian sample bytes
    std::int32_t pcmPeak = 0;                        // largest magnitude; -32768 counts as 32768
};

}  // namespace TavroA32Window
