#pragma once

// The decoded samples of the buffer a voice plays, consumed by cursor.

#include <cstdint>
#include <vector>

#include "tavro_native/audio/audio_types.h"

namespace AudioCore {

struct DecodedSampleQueue {
    std::vector<StereoSample16> samples;
    std::uint64_t cursor = 0;  // pairs already consumed

    std::uint64_t Unread() const { return samples.size() - cursor; }
    bool AtEnd() const { return cursor >= samples.size(); }
    // The pair `k` places past the cursor.
    const StereoSample16& Peek(std::uint64_t k) const { return samples[cursor + k]; }

    // Throws std::out_of_range("decoded audio sample cursor") when fewer than count pairs are unread.
    void Consume(std::uint64_t count);

    // The unread pairs only, with the cursor at 0.
    DecodedSampleQueue Trimmed() const;
};

}  // namespace AudioCore
